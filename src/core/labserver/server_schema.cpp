/*
 * Finds out which schema version the server holds and runs the migrations it lacks.
 * ensure_server_schema compares versions without the lock first, so an up-to-date server needs no
 * write and an account that may only read gets through. If something is missing, it compares again
 * under the lock and migrates in one transaction.
 */
#include "core/labserver/server_schema.hpp"

#include <iterator>

namespace nivaro::labserver {

namespace {

// The files of sql/, in order: migration i brings the server from version i to i + 1.
const char* const kMigrations[] = {
#include "server_migrations.inc"
};

std::string newer_message(int version) {
    return "the lab-library server was set up by a newer NIVARO Downloader (schema " +
           number_text(version) + "; this one knows up to " + number_text(server_schema_version()) +
           "): it is left as it is";
}

}  // namespace

int server_schema_version() {
    return static_cast<int>(std::size(kMigrations));
}

int server_version(PgConnection& c) {
    // to_regclass gives NULL for a missing table where a plain SELECT would fail; "t" is true in
    // the server's text format.
    if (c.query("SELECT to_regclass('nivaro.schema_version') IS NULL").text(0, 0) == "t") return 0;
    const PgResult r = c.query("SELECT version FROM nivaro.schema_version");
    return r.rows() ? static_cast<int>(r.integer(0, 0)) : 0;
}

std::string ensure_server_schema(PgConnection& c) {
    int version = server_version(c);
    if (version > server_schema_version()) throw PgError(newer_message(version), "");
    if (version < server_schema_version()) {
        PgTransaction tx(c);
        c.exec(kServerLock);
        version = server_version(c);  // another program may have done it meanwhile
        if (version > server_schema_version()) throw PgError(newer_message(version), "");
        // From version 1 to 3 this runs kMigrations[1] and kMigrations[2], storing 2 and then 3. A
        // failure on the way rolls all of it back, the stored version included.
        for (int v = version; v < server_schema_version(); ++v) {
            c.exec(kMigrations[v]);
            c.query("UPDATE nivaro.schema_version SET version = $1", {number_text(v + 1)});
        }
        tx.commit();
    }
    return c.query("SELECT library_id FROM nivaro.schema_version").text(0, 0);
}

}  // namespace nivaro::labserver
