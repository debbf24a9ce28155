// One sync of a local library with the lab-library server: send what the server lacks
// (datasets with their lines, sources, history rows), then fetch what other computers sent.
// Both are idempotent: a dataset is known by its serial, start and lines hash, a row by the id
// it was given where it was written, so a retry after a failure halfway makes no copy.
#pragma once

#include <cstddef>
#include <string>

#include "core/labserver/pg_connection.hpp"
#include "core/library/sync_outbox.hpp"

namespace nivaro::labserver {

struct SyncCounts {
    std::size_t datasets = 0;
    std::size_t sources = 0;
    std::size_t rows = 0;
};

struct SyncReport {
    SyncCounts sent;
    SyncCounts fetched;  // new to this library
};

// Sends, then fetches. Throws library::LibraryError (PgError for the server) when either
// fails; what was done before stays done, and the next sync goes on from there. An account
// that may not write fetches before its refusal is thrown.
SyncReport sync_library(library::SyncOutbox& local, PgConnection& server);

// How many rows of the server this library has not fetched yet.
std::size_t rows_to_fetch(library::SyncOutbox& local, PgConnection& server);

}  // namespace nivaro::labserver
