/*
 * Wraps an SQLite connection, its prepared statements and its transactions, with fail() turning
 * result codes into SqliteError. SqliteDb opens the file and hands out statements through
 * prepare(); a caller binds the parameters, steps through the rows, reads the columns and calls
 * reset() before binding again. Statements and transactions point back to their SqliteDb, so it
 * must outlive their use. Transactions count themselves in its open_transactions_, which decides
 * whether the next one is real or a savepoint.
 */
#include "core/library/sqlite_db.hpp"

#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "core/platform/file_system.hpp"

namespace nivaro::library {

namespace {

// `path` as an SQLite URI that reads the file as it stands ("immutable"): no lock, no side
// files, which a read-only folder does not let SQLite make.
std::string immutable_uri(const std::string& path) {
    std::string uri = "file:";
#ifdef _WIN32
    if (path.size() > 1 && path[1] == ':') uri += '/';  // file:/C:/...
#endif
    static constexpr char hex[] = "0123456789ABCDEF";
    // Bytes are taken unsigned, so that those above 127 give valid indexes into `hex`. A space
    // (0x20) becomes %20, and a '?' becomes %3F, which would otherwise begin the URI's query part.
    for (unsigned char c : path) {
#ifdef _WIN32
        if (c == '\\') c = '/';
#endif
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~' ||
            c == ':') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri + "?immutable=1";
}

// Whatever is not reported as Missing counts as there, and the constructor then opens the file
// without "immutable".
bool exists(const std::string& path) {
    int err = 0;
    return platform::path_kind(path, true, err) != platform::PathKind::Missing;
}

}  // namespace

SqliteDb::SqliteDb(const std::string& path, SqliteMode mode, int busy_timeout_ms)
    : path_(path), busy_timeout_ms_(busy_timeout_ms) {
    // One thread at a time uses a connection (each thread opens its own), so SQLite need not
    // lock on every call: reading a column costs a mutex round trip otherwise.
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    std::string name = path;
    if (mode == SqliteMode::Write) {
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    } else {
        flags |= SQLITE_OPEN_READONLY;
        // With a write-ahead log beside it, the file alone is not the whole library.
        if (!exists(path + "-wal")) {
            flags |= SQLITE_OPEN_URI;
            name = immutable_uri(path);
        }
    }
    const int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite owns the message and frees it with the connection, so it is copied before the
        // close. The destructor does not run when a constructor throws, hence the close here.
        const std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError("The library " + path + " cannot be opened: " + why, rc & 0xff);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busy_timeout_ms);
}

SqliteDb::~SqliteDb() {
    // Unlike sqlite3_close, this accepts statements that are not finalized yet: the connection
    // lives on until the last of them is gone.
    sqlite3_close_v2(db_);
}

void SqliteDb::fail(int code, std::string_view doing) const {
    // An extended code carries the primary one in its low byte: 526 (SQLITE_CANTOPEN_ISDIR) & 0xff
    // gives 14, SQLITE_CANTOPEN.
    const int primary = code & 0xff;
    std::string why;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
        why =
            "it is damaged or not a library (it is left as it is; move it away to start a new "
            "one)";
    else if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        why = "another program holds it for too long";
    else if (primary == SQLITE_FULL)
        why = "the disk is full";
    else if (primary == SQLITE_READONLY || primary == SQLITE_PERM || primary == SQLITE_CANTOPEN)
        why = "it cannot be written";
    else
        why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    throw SqliteError(
        "The library " + path_ + " cannot be used (" + std::string(doing) + "): " + why, primary);
}

void SqliteDb::exec(const char* sql, std::string_view doing) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(rc, doing);
}

void SqliteDb::exec_when_free(const char* sql, std::string_view doing) {
    using Clock = std::chrono::steady_clock;
    // A steady clock, so setting the system time neither shortens nor stretches the wait.
    const auto give_up = Clock::now() + std::chrono::milliseconds(busy_timeout_ms_);
    for (;;) {
        const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) return;
        const int primary = rc & 0xff;
        // Only a lock is worth waiting for. The deadline is checked after an attempt, so the
        // statement runs at least once even with a timeout of 0.
        if ((primary != SQLITE_BUSY && primary != SQLITE_LOCKED) || Clock::now() >= give_up)
            fail(rc, doing);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The length is passed along, so `sql` need not end in a zero byte. Only its first statement is
// compiled; SQLite ignores what follows.
SqliteStatement SqliteDb::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    const int rc =
        sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) fail(rc, "reading");
    return SqliteStatement(*this, stmt);
}

std::int64_t SqliteDb::last_insert_id() const {
    return sqlite3_last_insert_rowid(db_);
}
int SqliteDb::changes() const {
    return sqlite3_changes(db_);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_) {
    // Finalizing a null statement does nothing, so the moved-from object cannot finalize this one
    // a second time.
    other.stmt_ = nullptr;
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

SqliteStatement& SqliteStatement::bind(int i, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text during the call, so a temporary string may be
    // bound.
    const int rc =
        sqlite3_bind_text64(stmt_, i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK) db_->fail(rc, "binding");
    return *this;
}

SqliteStatement& SqliteStatement::bind(int i, std::int64_t value) {
    const int rc = sqlite3_bind_int64(stmt_, i, value);
    if (rc != SQLITE_OK) db_->fail(rc, "binding");
    return *this;
}

SqliteStatement& SqliteStatement::bind(int i, double value) {
    // NaN is stored as NULL, which real() turns back into NaN.
    const int rc =
        std::isnan(value) ? sqlite3_bind_null(stmt_, i) : sqlite3_bind_double(stmt_, i, value);
    if (rc != SQLITE_OK) db_->fail(rc, "binding");
    return *this;
}

SqliteStatement& SqliteStatement::bind_null(int i) {
    const int rc = sqlite3_bind_null(stmt_, i);
    if (rc != SQLITE_OK) db_->fail(rc, "binding");
    return *this;
}

bool SqliteStatement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    db_->fail(rc, "reading or writing");
}

void SqliteStatement::run() {
    while (step()) {
    }
}

// The result of sqlite3_reset is ignored because it repeats the error of the last step, which
// step() has thrown already. SQLite keeps bindings across a reset; clearing them makes a parameter
// left unbound NULL instead of the previous run's value.
void SqliteStatement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::string SqliteStatement::text(int column) const {
    // The text is asked for before its size: the conversion to UTF-8 can change the number of
    // bytes. NULL reads as an empty string, so only is_null() tells the two apart.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (!p) return {};
    return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::int64_t SqliteStatement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

double SqliteStatement::real(int column) const {
    // The type is checked before the value is read, as SQLite gives 0.0 for NULL.
    if (is_null(column)) return std::numeric_limits<double>::quiet_NaN();
    return sqlite3_column_double(stmt_, column);
}

bool SqliteStatement::is_null(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

SqliteTransaction::SqliteTransaction(SqliteDb& db) : db_(db), nested_(db.open_transactions_ > 0) {
    db_.exec(nested_ ? "SAVEPOINT nested" : "BEGIN IMMEDIATE", "writing");
    // Counted only once the statement above succeeded: when it throws, no destructor runs to count
    // down again.
    ++db_.open_transactions_;
}

SqliteTransaction::~SqliteTransaction() {
    --db_.open_transactions_;
    if (done_) return;
    // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE must follow. Nested
    // savepoints share one name, and SQLite picks the innermost. Errors are ignored, since a
    // destructor must not throw.
    if (nested_)
        sqlite3_exec(db_.handle(), "ROLLBACK TO nested; RELEASE nested", nullptr, nullptr, nullptr);
    else
        sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit() {
    db_.exec(nested_ ? "RELEASE nested" : "COMMIT", "writing");
    // Set after the statement, so that a COMMIT that throws is still rolled back by the
    // destructor.
    done_ = true;
}

}  // namespace nivaro::library
