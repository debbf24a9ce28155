// A thin RAII layer over libpq: one connection to the lab-library server, statements whose
// values are always bound parameters (PQexecParams), never pasted into SQL text, and failures
// told in one line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/library/library.hpp"

struct pg_conn;
struct pg_result;

namespace nivaro::labserver {

// A failed call: one sentence for the user, and the server's SQLSTATE ("" when none).
class PgError : public library::LibraryError {
  public:
    PgError(const std::string& what, std::string sqlstate)
        : LibraryError(what), sqlstate_(std::move(sqlstate)) {}
    const std::string& sqlstate() const { return sqlstate_; }

  private:
    std::string sqlstate_;
};

// What a write by an account that may only read is told.
inline constexpr const char* kMayNotWrite = "your account may not change the lab library";

class PgResult {
  public:
    explicit PgResult(pg_result* r) : r_(r) {}
    PgResult(PgResult&& other) noexcept : r_(other.r_) { other.r_ = nullptr; }
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;
    ~PgResult();

    int rows() const;
    std::string text(int row, int column) const;
    std::int64_t integer(int row, int column) const;
    bool is_null(int row, int column) const;

  private:
    pg_result* r_;
};

using PgParams = std::vector<std::optional<std::string>>;

class PgConnection {
  public:
    // `target` is a "postgresql://..." URI or "service=NAME"; passwords come from libpq's own
    // places (~/.pgpass, the service file, PGPASSWORD). Throws PgError.
    explicit PgConnection(const std::string& target);
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;
    ~PgConnection();

    // Runs SQL of this program without parameters (the schema, BEGIN, COMMIT).
    void exec(const std::string& sql);
    // Runs one statement with its values bound as $1, $2, ... (NULL for an empty optional).
    PgResult query(const std::string& sql, const PgParams& params = {});

  private:
    [[noreturn]] void fail(pg_result* r);
    pg_conn* conn_ = nullptr;
};

// A transaction on the server, rolled back unless commit() was called.
class PgTransaction {
  public:
    PgTransaction(PgConnection& c, const char* begin = "BEGIN") : c_(c) { c_.exec(begin); }
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;
    ~PgTransaction();
    void commit();

  private:
    PgConnection& c_;
    bool done_ = false;
};

// Whether `target` names a server the way this program takes it.
bool is_server_target(const std::string& target);

// A number as the server reads it back.
std::string number_text(std::int64_t v);

}  // namespace nivaro::labserver
