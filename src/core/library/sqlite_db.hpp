// A thin RAII layer over SQLite's C API: a connection and prepared statements whose values are
// always bound parameters, never pasted into SQL text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/library/library.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace nivaro::library {

class SqliteStatement;

// A failed call: the sentence for the user, and SQLite's result code to tell failures apart.
class SqliteError : public LibraryError {
  public:
    SqliteError(const std::string& what, int code) : LibraryError(what), code_(code) {}
    int code() const { return code_; }  // the primary code (SQLITE_BUSY, SQLITE_CANTOPEN, ...)

  private:
    int code_;
};

enum class SqliteMode {
    Write,     // read and write, the file created when missing
    ReadOnly,  // read only; a file without its write-ahead log is read as it stands, so a
               // folder where SQLite cannot make its side files does not stop reading
};

// A connection is used by one thread at a time; threads that share a library open their own.
class SqliteDb {
  public:
    // Opens the database at `path`; a writer waits up to `busy_timeout_ms` for another one.
    // Throws SqliteError.
    SqliteDb(const std::string& path, SqliteMode mode, int busy_timeout_ms);
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;
    ~SqliteDb();

    // Runs SQL without parameters (schema, pragmas); `doing` names it in a failure. Throws
    // SqliteError.
    void exec(const char* sql, std::string_view doing = "setting up");
    // As exec, for a statement that needs the whole file to itself (the switch to a write-ahead
    // log): SQLite refuses it at once, without waiting, while another connection reads, so it
    // is tried again for as long as a writer would wait.
    void exec_when_free(const char* sql, std::string_view doing = "setting up");
    SqliteStatement prepare(std::string_view sql);
    std::int64_t last_insert_id() const;
    int changes() const;
    // Throws LibraryError for a failed call, with a message the user can act on.
    [[noreturn]] void fail(int code, std::string_view doing) const;
    const std::string& path() const { return path_; }
    sqlite3* handle() const { return db_; }

  private:
    friend class SqliteTransaction;
    sqlite3* db_ = nullptr;
    std::string path_;
    int busy_timeout_ms_ = 0;
    int open_transactions_ = 0;
};

class SqliteStatement {
  public:
    SqliteStatement(SqliteDb& db, sqlite3_stmt* stmt) : db_(&db), stmt_(stmt) {}
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // Parameters from 1.
    SqliteStatement& bind(int i, std::string_view text);
    SqliteStatement& bind(int i, std::int64_t value);
    SqliteStatement& bind(int i, double value);
    SqliteStatement& bind_null(int i);
    // True while a row is there; false at the end.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    void reset();

    std::string text(int column) const;
    std::int64_t integer(int column) const;
    double real(int column) const;  // NaN for NULL
    bool is_null(int column) const;

  private:
    SqliteDb* db_;
    sqlite3_stmt* stmt_;
};

// A transaction: BEGIN IMMEDIATE (the write lock at once, so two writers wait on the busy
// timeout instead of failing halfway), rolled back unless commit() was called. Inside another
// one it is a savepoint: its changes are committed with the outer transaction.
class SqliteTransaction {
  public:
    explicit SqliteTransaction(SqliteDb& db);
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    ~SqliteTransaction();
    void commit();

  private:
    SqliteDb& db_;
    bool nested_ = false;
    bool done_ = false;
};

}  // namespace nivaro::library
