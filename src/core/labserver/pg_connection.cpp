/*
 * Wraps libpq's connection, results and errors so that the rest of the program deals in C++ values
 * and PgError. PgConnection runs statements and hands each failed result to fail(), which frees it
 * and throws; a good result is freed by exec or passes into a PgResult that owns it. PgTransaction
 * sends its BEGIN, COMMIT and ROLLBACK through the same connection, so one connection carries one
 * transaction at a time.
 */
#include "core/labserver/pg_connection.hpp"

#include <libpq-fe.h>

#include <charconv>

namespace nivaro::labserver {

namespace {

// The first line of libpq's message, without its severity word.
std::string first_line(const char* message) {
    std::string m = message ? message : "";
    if (const auto nl = m.find('\n'); nl != std::string::npos) m.resize(nl);
    for (const char* prefix : {"FATAL:  ", "ERROR:  "})
        if (m.rfind(prefix, 0) == 0) m.erase(0, std::char_traits<char>::length(prefix));
    return m.empty() ? "no answer" : m;
}

}  // namespace

// "service=" has 8 characters, so a longer text has a name after it. Blanks, quotes and
// backslashes are refused because libpq would read "service=lab host=x" as two settings.
bool is_server_target(const std::string& target) {
    return target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0 ||
           (target.rfind("service=", 0) == 0 && target.size() > 8 &&
            target.find_first_of(" \t'\\") == std::string::npos);
}

std::string number_text(std::int64_t v) {
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

PgResult::~PgResult() {
    if (r_) PQclear(r_);
}

int PgResult::rows() const {
    return PQntuples(r_);
}

// An SQL NULL gives an empty text, just as an empty value does; is_null tells them apart.
std::string PgResult::text(int row, int column) const {
    return std::string(PQgetvalue(r_, row, column),
                       static_cast<std::size_t>(PQgetlength(r_, row, column)));
}

// Stays 0 when the text does not start with a number, as for NULL.
std::int64_t PgResult::integer(int row, int column) const {
    const std::string t = text(row, column);
    std::int64_t v = 0;
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
}

bool PgResult::is_null(int row, int column) const {
    return PQgetisnull(r_, row, column) != 0;
}

PgConnection::PgConnection(const std::string& target) {
    if (!is_server_target(target))
        throw PgError("the lab-library server must be named by a postgresql:// URI or service=NAME",
                      "");
    // The program's own values first: the target's own come after and win.
    const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"10", "nivaro", target.c_str(), nullptr};
    // The final 1 lets libpq expand dbname as a whole connection string; with 0 the URI would be
    // taken for a database's name.
    conn_ = PQconnectdbParams(keys, values, 1);
    if (!conn_) throw PgError("cannot connect to the lab-library server: out of memory", "");
    if (PQstatus(conn_) != CONNECTION_OK) {
        // Copied before PQfinish, which frees the message. The connection must be finished here
        // even though it failed, because the destructor does not run when the constructor throws.
        const std::string why = first_line(PQerrorMessage(conn_));
        PQfinish(conn_);
        conn_ = nullptr;
        throw PgError("cannot connect to the lab-library server: " + why, "");
    }
    // libpq prints notices to stderr by default, where they would mix with the program's own
    // messages.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
}

PgConnection::~PgConnection() {
    if (conn_) PQfinish(conn_);
}

// Takes over `r`, which may be null. The SQLSTATE and the message are copied first, since both
// point into the result that PQclear frees.
void PgConnection::fail(pg_result* r) {
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const std::string sqlstate = state ? state : "";
    std::string why = first_line(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_));
    if (r) PQclear(r);
    if (sqlstate == "42501") throw PgError(kMayNotWrite, sqlstate);
    if (PQstatus(conn_) != CONNECTION_OK)
        throw PgError("the connection to the lab-library server was lost: " + why, sqlstate);
    throw PgError("the lab-library server refused: " + why, sqlstate);
}

// PQexec takes several statements in one text, which PQexecParams does not. Rows are accepted as
// well, since the lock is taken with a SELECT.
void PgConnection::exec(const std::string& sql) {
    pg_result* r = PQexec(conn_, sql.c_str());
    if (!r || (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK))
        fail(r);
    PQclear(r);
}

PgResult PgConnection::query(const std::string& sql, const PgParams& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    // Pointers into `params`, which outlives the call; a null pointer is sent as NULL.
    for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
    pg_result* r = PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                values.data(), nullptr, nullptr, 0);
    if (!r || (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK))
        fail(r);
    return PgResult(r);
}

// Runs during unwinding too, so a failed ROLLBACK must not throw: that would end the program.
PgTransaction::~PgTransaction() {
    if (done_) return;
    try {
        c_.exec("ROLLBACK");
    } catch (const PgError&) {
    }
}

void PgTransaction::commit() {
    c_.exec("COMMIT");
    // Set only once COMMIT went through; if it throws, the destructor still tries a ROLLBACK.
    done_ = true;
}

}  // namespace nivaro::labserver
