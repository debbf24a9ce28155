// The lab-library server's schema: created and brought up to date by the program from the
// files of sql/ (built into it), versioned like the local library; a newer one is refused.
#pragma once

#include <string>

#include "core/labserver/pg_connection.hpp"

namespace nivaro::labserver {

// Taken by every program that migrates the schema or sends rows, for the length of its
// transaction: so migrations are done once, and rows get the server's order in the order they
// are committed (a reader never sees a later row without the earlier ones).
inline constexpr const char* kServerLock = "SELECT pg_advisory_xact_lock(7236110)";

// The server schema version this program writes (the number of files in sql/).
int server_schema_version();

// The schema version on the server: 0 when it holds no lab library.
int server_version(PgConnection& c);

// Brings the server's schema up to date (one program at a time, in one transaction) and
// returns the lab library's id there. Throws PgError for a server of a newer version, or when
// the account may not change the schema.
std::string ensure_server_schema(PgConnection& c);

}  // namespace nivaro::labserver
