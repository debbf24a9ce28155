/*
 * Exchanges datasets, sources and history rows between the local outbox and the server, over one
 * connection. sync_library first brings the schema up to date, then runs send and fetch, each in a
 * server transaction of its own. Both sides number datasets themselves, so each direction
 * translates ids: send from local to server, fetch from server to local. What is already fetched
 * is remembered as two marks, the highest seq of the history rows and the highest id of the
 * sources, and fetch asks only for what lies beyond them.
 */
#include "core/labserver/library_sync.hpp"

#include "core/labserver/server_schema.hpp"

namespace nivaro::labserver {

namespace {

using library::OutDataset;
using library::SharedRow;
using library::SyncOutbox;

// Each statement adds what the server lacks and gives the server's id either way.
constexpr const char* kAddDataset =
    "WITH added AS (INSERT INTO nivaro.datasets (serial, start_time, lines_hash, lines,"
    " first_seen) VALUES ($1, $2, $3, $4, $5) ON CONFLICT DO NOTHING RETURNING id)"
    " SELECT id FROM added UNION ALL SELECT id FROM nivaro.datasets"
    " WHERE serial = $1 AND start_time = $2 AND lines_hash = $3";
// Returns no id, unlike the other two: send marks a source as sent by its local id alone.
constexpr const char* kAddSource =
    "INSERT INTO nivaro.sources (dataset_id, file, downloaded_at) VALUES ($1, $2, $3)"
    " ON CONFLICT DO NOTHING";
// The SELECT on the table sees the state from before the INSERT of the same statement. A new row
// therefore comes only from `added`, and one that was there already only from the table, so the
// caller can read row 0 in both cases. kAddDataset works the same way.
constexpr const char* kAddRow =
    "WITH added AS (INSERT INTO nivaro.history (uid, dataset_id, changed_at, local_offset,"
    " changed_by, computer, key, before, after, reason)"
    " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) ON CONFLICT DO NOTHING RETURNING seq)"
    " SELECT seq FROM added UNION ALL SELECT seq FROM nivaro.history WHERE uid = $1";

std::string n(std::int64_t v) {
    return number_text(v);
}

// Sends everything the server lacks in one transaction, and marks it sent once committed. A
// failure before the commit leaves the server as it was; one after it sends again, and the
// server keeps one of each.
SyncCounts send(SyncOutbox& local, PgConnection& server) {
    SyncCounts sent;
    const auto datasets = local.unsent_datasets();
    const auto sources = local.unsent_sources();
    const auto rows = local.unsent_rows();
    // With nothing to send, neither a transaction nor the server-wide lock is taken.
    if (datasets.empty() && sources.empty() && rows.empty()) return sent;
    std::vector<std::pair<std::int64_t, std::int64_t>> dataset_ids, row_seqs;
    PgTransaction tx(server);
    // Taken before the first insert, so that seq and id values are handed out in commit order.
    // Otherwise a reader could move its mark past a row not yet committed and never fetch it.
    server.exec(kServerLock);
    for (const OutDataset& d : datasets) {
        const PgResult r = server.query(
            kAddDataset, {d.key.serial, d.key.start_time, d.key.lines_hash, d.lines, d.first_seen});
        dataset_ids.emplace_back(d.id, r.integer(0, 0));
    }
    // Gives the server's id for a local dataset id: first from the datasets sent in this
    // transaction, which the local library does not know as sent yet, then from those sent or
    // fetched earlier. Throws when neither has it, which rolls the server transaction back.
    auto server_dataset = [&](std::int64_t id) -> std::int64_t {
        for (const auto& [local_id, server_id] : dataset_ids)
            if (local_id == id) return server_id;
        if (auto held = local.server_id(id)) return *held;
        throw library::LibraryError("the library's dataset " + n(id) + " was not sent");
    };
    for (const auto& s : sources)
        server.query(kAddSource,
                     {n(server_dataset(s.dataset_id)), s.source.file, s.source.downloaded_at});
    for (const SharedRow& r : rows) {
        const PgResult seq =
            server.query(kAddRow, {r.uid, n(server_dataset(r.dataset_id)), r.stamp.changed_at,
                                   r.stamp.local_offset, r.stamp.changed_by, r.stamp.computer,
                                   r.key, r.before, r.after, r.stamp.reason});
        row_seqs.emplace_back(r.history_id, seq.integer(0, 0));
    }
    tx.commit();
    // Only after the server's commit: marking earlier could leave changes marked as sent that the
    // server rolled back, and they would not be sent again.
    local.begin();
    for (const auto& [id, server_id] : dataset_ids) local.sent_dataset(id, server_id);
    for (const auto& s : sources) local.sent_source(s.id);
    for (const auto& [id, seq] : row_seqs) local.sent_row(id, seq);
    local.commit();
    sent.datasets = datasets.size();
    sent.sources = sources.size();
    sent.rows = rows.size();
    return sent;
}

// Takes in what the server holds beyond what was fetched before, from one snapshot of it, in
// one local transaction.
SyncCounts fetch(SyncOutbox& local, PgConnection& server) {
    SyncCounts fetched;
    PgTransaction tx(server, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    // Rows and sources are read by separate statements, and datasets by more of them below; the
    // REPEATABLE READ snapshot makes them all see the same state, so a row's dataset is not missed
    // because of a concurrent sender.
    const PgResult rows = server.query(
        "SELECT seq, uid, dataset_id, changed_at, local_offset, changed_by, computer, reason,"
        " key, before, after FROM nivaro.history WHERE seq > $1 ORDER BY seq",
        {n(local.fetched_rows_through())});
    const PgResult sources = server.query(
        "SELECT id, dataset_id, file, downloaded_at FROM nivaro.sources WHERE id > $1"
        " ORDER BY id",
        {n(local.fetched_sources_through())});
    // Start from the old marks, so they stay put when nothing new came. With a mark of 40 and rows
    // 41 and 43 the new mark is 43; gaps do no harm, since the queries ask for greater values and
    // not for the next one.
    std::int64_t rows_through = local.fetched_rows_through();
    std::int64_t sources_through = local.fetched_sources_through();
    local.begin();
    // Gives the local id for a server dataset id. The dataset and its lines are requested only
    // when the library has no local id for it, and it is counted only when take_dataset reports it
    // as new.
    auto dataset = [&](std::int64_t server_id) {
        if (auto id = local.local_id(server_id)) return *id;
        const PgResult d = server.query(
            "SELECT serial, start_time, lines_hash, lines, first_seen FROM nivaro.datasets"
            " WHERE id = $1",
            {n(server_id)});
        if (d.rows() == 0)
            throw PgError("the lab-library server lacks its dataset " + n(server_id), "");
        const library::Recorded taken = local.take_dataset(
            server_id,
            OutDataset{0, {d.text(0, 0), d.text(0, 1), d.text(0, 2)}, d.text(0, 3), d.text(0, 4)});
        if (taken.is_new) ++fetched.datasets;
        return taken.id;
    };
    for (int i = 0; i < rows.rows(); ++i) {
        SharedRow r;
        r.seq = rows.integer(i, 0);
        r.uid = rows.text(i, 1);
        r.dataset_id = dataset(rows.integer(i, 2));
        r.stamp = library::ChangeStamp{rows.text(i, 3), rows.text(i, 4), rows.text(i, 5),
                                       rows.text(i, 6), rows.text(i, 7)};
        r.key = rows.text(i, 8);
        r.before = rows.text(i, 9);
        r.after = rows.text(i, 10);
        if (local.take_row(r)) ++fetched.rows;
        // Moves on also for a row that take_row did not count, so known rows are not requested
        // again. ORDER BY seq makes the last value the highest.
        rows_through = r.seq;
    }
    for (int i = 0; i < sources.rows(); ++i) {
        if (local.take_source(dataset(sources.integer(i, 1)),
                              {sources.text(i, 2), sources.text(i, 3)}))
            ++fetched.sources;
        sources_through = sources.integer(i, 0);
    }
    // Stored in the same local transaction as the rows: a failure before the commit must not leave
    // marks that are ahead of the data.
    local.set_fetched_through(rows_through, sources_through);
    local.commit();
    tx.commit();
    return fetched;
}

}  // namespace

SyncReport sync_library(SyncOutbox& local, PgConnection& server) {
    // Has to come first: the statements of send and fetch need the tables, and the local library
    // is given the server's library id before anything is exchanged.
    local.bind_to(ensure_server_schema(server));
    SyncReport report;
    try {
        report.sent = send(local, server);
    } catch (const PgError& e) {
        // An account that may only read still gets what the others sent.
        if (e.sqlstate() != "42501") throw;
        // The exception has already left send, whose transaction was rolled back on the way, so
        // fetch can begin its own on the same connection. The counts are dropped because the
        // refusal is thrown on.
        fetch(local, server);
        throw;
    }
    report.fetched = fetch(local, server);
    return report;
}

// Counts history rows only, not sources, and leaves the mark where it is.
std::size_t rows_to_fetch(SyncOutbox& local, PgConnection& server) {
    const PgResult r = server.query("SELECT count(*) FROM nivaro.history WHERE seq > $1",
                                    {n(local.fetched_rows_through())});
    return static_cast<std::size_t>(r.integer(0, 0));
}

}  // namespace nivaro::labserver
