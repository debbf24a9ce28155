/*
 * Runs the library actions that involve the lab-library server and turns their outcome into an
 * exit code. The target is settled first, then the local library is opened, then the server is
 * connected. Status only reads and reports; copy and sync both end in sync(), copy after one more
 * check. Results go to `out` and complaints to `err`, the latter prefixed with the command's name.
 * The exit code is 0 for success, 1 for a failure or for changes still unsent, and 2 when no
 * server was named.
 */
#include <cstdlib>
#include <ostream>

#include "core/cli/lab_server_command.hpp"
#include "core/cli/printable.hpp"
#include "core/labserver/library_sync.hpp"
#include "core/labserver/server_schema.hpp"

namespace nivaro::cli {

namespace {

using labserver::PgConnection;
using labserver::SyncCounts;

std::string counts_text(const SyncCounts& c) {
    return std::to_string(c.datasets) + " datasets, " + std::to_string(c.sources) + " sources, " +
           std::to_string(c.rows) + " changes";
}

std::string unsent_text(const library::Unsent& u) {
    return counts_text(SyncCounts{u.datasets, u.sources, u.rows});
}

int sync(library::SyncOutbox& local, PgConnection& server, std::string_view me, std::ostream& out,
         std::ostream& err) {
    const labserver::SyncReport r = labserver::sync_library(local, server);
    out << "sent " << counts_text(r.sent) << "; fetched " << counts_text(r.fetched) << '\n';
    // Counted again after the sync, so a change still unsent at this point makes the command fail
    // although the sync itself threw nothing.
    const library::Unsent left = local.unsent();
    if (left.any()) {
        err << me << "still waiting to be sent: " << unsent_text(left) << '\n';
        return 1;
    }
    // Flushed before the test, so that a write error held back by buffering (a full disk, say)
    // reaches the stream's state and the exit code.
    out.flush();
    return out ? 0 : 1;
}

}  // namespace

int run_lab_server(const LibraryOptions& o, const std::string& library_path, std::ostream& out,
                   std::ostream& err) {
    const std::string me = o.action == LibraryAction::Copy     ? "nivaro-cli library copy: "
                           : o.action == LibraryAction::Status ? "nivaro-cli library status: "
                                                               : "nivaro-cli library sync: ";
    // The option wins over the environment variable, which is read only when the option is empty.
    std::string target = o.server;
    if (target.empty())
        if (const char* named = std::getenv("NIVARO_LIBRARY")) target = named;
    // Status may go on without a server: it then tells only what waits locally.
    if (target.empty() && o.action != LibraryAction::Status) {
        err << me << "name the lab-library server with --library URI or NIVARO_LIBRARY\n";
        return 2;
    }
    try {
        library::SyncOutbox local(library_path);
        if (o.action == LibraryAction::Status) {
            const library::Unsent u = local.unsent();
            // Written before connecting, so the local count is told even when the server cannot be
            // reached.
            out << "waiting to be sent: " << unsent_text(u) << '\n';
            if (!target.empty()) {
                PgConnection server(target);
                // Without a schema there is no nivaro.history table, and the query in
                // rows_to_fetch would fail. Status creates nothing on the server.
                if (labserver::server_version(server) == 0) {
                    out << "the server holds no lab library yet\n";
                } else {
                    out << "on the server, not yet fetched: "
                        << labserver::rows_to_fetch(local, server) << " changes\n";
                }
            }
            out.flush();
            return out ? 0 : 1;
        }
        PgConnection server(target);
        // Must be tested before sync(), which creates the schema: afterwards the version would no
        // longer be 0.
        if (o.action == LibraryAction::Copy && labserver::server_version(server) != 0) {
            err << me
                << "the server holds a lab library already: use nivaro-cli library sync "
                   "--library URI\n";
            return 1;
        }
        return sync(local, server, me, out, err);
    } catch (const library::LibraryError& e) {
        // One line: what waits is kept in the library for the next sync (status tells it).
        err << me << printable(e.what()) << '\n';
        return 1;
    }
}

}  // namespace nivaro::cli
