/*
 * Keeps the books of an exchange between the local SQLite library and one server library. Whatever
 * has no entry in the server_* tables counts as unsent; the unsent_* methods list it and the
 * sent_* methods record its arrival. The take_* methods store what was fetched and write the same
 * entries, so a fetched item is not offered back. bind_to() ties these entries to one server, and
 * begin() and commit() wrap a batch of fetched items whose summaries are refreshed once at the
 * end.
 */
#include "core/library/sync_outbox.hpp"

#include <random>
#include <set>

#include "core/library/dataset_identity.hpp"
#include "core/library/history_store.hpp"
#include "core/library/sqlite_db.hpp"
#include "core/library/sqlite_library.hpp"

namespace nivaro::library {

namespace {

// These texts are the stored keys in server_marks. With a changed text the old mark is no longer
// found, and fetching would count from 0 again.
constexpr const char* kServerMark = "server library";
constexpr const char* kRowsMark = "fetched rows through";
constexpr const char* kSourcesMark = "fetched sources through";

// Reads only the digits, so a mark that was never set (empty text) gives 0. "120" builds up as 1,
// 12, 120.
std::int64_t number_of(const std::string& text) {
    std::int64_t v = 0;
    for (char c : text)
        if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
    return v;
}

std::size_t count(SqliteDb& db, const char* sql) {
    SqliteStatement s = db.prepare(sql);
    return s.step() ? static_cast<std::size_t>(s.integer(0)) : 0;
}

}  // namespace

// Appends 32 random hex digits to the computer's name: four draws of 32 bits, eight digits each,
// lowest four bits first. A draw of 0x1f becomes "f1000000".
std::string new_row_uid(const std::string& computer) {
    std::random_device random;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string uid = computer + "-";
    for (int i = 0; i < 4; ++i) {
        std::uint32_t bits = random();
        for (int j = 0; j < 8; ++j, bits >>= 4) uid += kHex[bits & 15];
    }
    return uid;
}

// One batch between begin() and commit(). `touched` holds local dataset ids, each once however
// many rows arrive for it.
struct SyncOutbox::Open {
    SqliteTransaction tx;
    std::set<std::int64_t> touched;
};

SyncOutbox::SyncOutbox(const std::string& path) {
    open_sqlite_library(path);  // created or brought up to date; a newer one is refused
    db_ = std::make_unique<SqliteDb>(path, SqliteMode::Write, 10000);
    // SQLite keeps this setting per connection, so it has to be set on this one too.
    db_->exec("PRAGMA foreign_keys = ON");
}

SyncOutbox::~SyncOutbox() {
    // The transaction works on *db_, so it must end before the connection closes.
    open_.reset();
}

// A missing mark reads as an empty string.
std::string SyncOutbox::mark(const char* name) {
    SqliteStatement s = db_->prepare("SELECT value FROM server_marks WHERE name = ?");
    s.bind(1, std::string_view(name));
    return s.step() ? s.text(0) : std::string();
}

void SyncOutbox::set_mark(const char* name, const std::string& value) {
    SqliteStatement s = db_->prepare(
        "INSERT INTO server_marks (name, value) VALUES (?, ?)"
        " ON CONFLICT (name) DO UPDATE SET value = excluded.value");
    s.bind(1, std::string_view(name)).bind(2, value);
    s.run();
}

// A different server knows nothing of what the last one received, so all entries and fetch marks
// are dropped and everything becomes unsent again. history_uids stays, so rows keep their ids from
// server to server.
void SyncOutbox::bind_to(const std::string& library_id) {
    if (mark(kServerMark) == library_id) return;
    SqliteTransaction tx(*db_);
    db_->exec(
        "DELETE FROM server_order; DELETE FROM server_datasets; DELETE FROM server_sources;"
        " DELETE FROM server_marks;",
        "syncing");
    // Must follow the deletes, which empty server_marks too. The shared transaction keeps the old
    // entries from being paired with the new server.
    set_mark(kServerMark, library_id);
    tx.commit();
}

// Rows of history without a dataset are not counted; unsent_rows() leaves them out as well.
Unsent SyncOutbox::unsent() {
    Unsent u;
    u.datasets = count(*db_,
                       "SELECT count(*) FROM datasets WHERE id NOT IN"
                       " (SELECT dataset_id FROM server_datasets)");
    u.sources = count(*db_,
                      "SELECT count(*) FROM sources WHERE id NOT IN"
                      " (SELECT source_id FROM server_sources)");
    u.rows = count(*db_,
                   "SELECT count(*) FROM history WHERE dataset_id IS NOT NULL AND id NOT IN"
                   " (SELECT history_id FROM server_order)");
    return u;
}

std::vector<OutDataset> SyncOutbox::unsent_datasets() {
    SqliteStatement s = db_->prepare(
        "SELECT d.id, d.serial, d.start_time, d.lines_hash, l.lines, d.first_seen"
        " FROM datasets d JOIN dataset_lines l ON l.dataset_id = d.id"
        " WHERE d.id NOT IN (SELECT dataset_id FROM server_datasets) ORDER BY d.id");
    std::vector<OutDataset> out;
    while (s.step())
        out.push_back(
            OutDataset{s.integer(0), {s.text(1), s.text(2), s.text(3)}, s.text(4), s.text(5)});
    return out;
}

// The dataset ids here are local. server_id() gives the server's number, but only once
// sent_dataset() has recorded it, so datasets go before their sources.
std::vector<OutSource> SyncOutbox::unsent_sources() {
    SqliteStatement s = db_->prepare(
        "SELECT id, dataset_id, file, downloaded_at FROM sources"
        " WHERE id NOT IN (SELECT source_id FROM server_sources) ORDER BY id");
    std::vector<OutSource> out;
    while (s.step()) out.push_back(OutSource{s.integer(0), s.integer(1), {s.text(2), s.text(3)}});
    return out;
}

// Also writes: a row without a uid gets one and keeps it, so a row sent again after a failure
// carries the same uid and can be recognised.
std::vector<SharedRow> SyncOutbox::unsent_rows() {
    SqliteTransaction tx(*db_);
    {
        // Each row gets its id once, where it was written: here.
        SqliteStatement s = db_->prepare(
            "SELECT id, computer FROM history WHERE dataset_id IS NOT NULL AND id NOT IN"
            " (SELECT history_id FROM history_uids)");
        // Collected first, because the inserts below change the table this query reads.
        std::vector<std::pair<std::int64_t, std::string>> missing;
        while (s.step()) missing.emplace_back(s.integer(0), s.text(1));
        SqliteStatement add =
            db_->prepare("INSERT INTO history_uids (history_id, uid) VALUES (?, ?)");
        for (const auto& [id, computer] : missing) {
            // SQLite accepts new bindings only after a statement that has run is reset.
            add.reset();
            add.bind(1, id).bind(2, new_row_uid(computer));
            add.run();
        }
    }
    // The join needs a uid for each row, so this runs after the block above.
    SqliteStatement s = db_->prepare(
        "SELECT h.id, u.uid, h.dataset_id, h.changed_at, h.local_offset, h.changed_by,"
        " h.computer, h.reason, h.\"key\", h.\"before\", h.\"after\" FROM history h"
        " JOIN history_uids u ON u.history_id = h.id WHERE h.dataset_id IS NOT NULL"
        " AND h.id NOT IN (SELECT history_id FROM server_order) ORDER BY h.id");
    std::vector<SharedRow> out;
    while (s.step()) {
        SharedRow r;
        r.history_id = s.integer(0);
        r.uid = s.text(1);
        r.dataset_id = s.integer(2);
        r.stamp = ChangeStamp{s.text(3), s.text(4), s.text(5), s.text(6), s.text(7)};
        r.key = s.text(8);
        r.before = s.text(9);
        r.after = s.text(10);
        out.push_back(std::move(r));
    }
    // The uids are stored before the caller sees them.
    tx.commit();
    return out;
}

std::optional<std::int64_t> SyncOutbox::server_id(std::int64_t dataset_id) {
    SqliteStatement s = db_->prepare("SELECT server_id FROM server_datasets WHERE dataset_id = ?");
    s.bind(1, dataset_id);
    if (s.step()) return s.integer(0);
    return std::nullopt;
}

// A repeated call keeps the first pair.
void SyncOutbox::sent_dataset(std::int64_t dataset_id, std::int64_t server_id) {
    SqliteStatement s = db_->prepare(
        "INSERT INTO server_datasets (dataset_id, server_id) VALUES (?, ?)"
        " ON CONFLICT DO NOTHING");
    s.bind(1, dataset_id).bind(2, server_id);
    s.run();
}

void SyncOutbox::sent_source(std::int64_t source_id) {
    SqliteStatement s =
        db_->prepare("INSERT INTO server_sources (source_id) VALUES (?) ON CONFLICT DO NOTHING");
    s.bind(1, source_id);
    s.run();
}

// Unlike the other two, a repeat overwrites: the latest seq from the server wins.
void SyncOutbox::sent_row(std::int64_t history_id, std::int64_t seq) {
    SqliteStatement s = db_->prepare(
        "INSERT INTO server_order (history_id, seq) VALUES (?, ?)"
        " ON CONFLICT (history_id) DO UPDATE SET seq = excluded.seq");
    s.bind(1, history_id).bind(2, seq);
    s.run();
}

std::int64_t SyncOutbox::fetched_rows_through() {
    return number_of(mark(kRowsMark));
}
std::int64_t SyncOutbox::fetched_sources_through() {
    return number_of(mark(kSourcesMark));
}

std::optional<std::int64_t> SyncOutbox::local_id(std::int64_t server_id) {
    SqliteStatement s = db_->prepare("SELECT dataset_id FROM server_datasets WHERE server_id = ?");
    s.bind(1, server_id);
    if (s.step()) return s.integer(0);
    return std::nullopt;
}

// The hash is checked before anything is written. A dataset is known by serial, start time and
// hash together; a known one is only linked to its server id. d.id is not used.
Recorded SyncOutbox::take_dataset(std::int64_t server_id, const OutDataset& d) {
    if (lines_hash(d.lines) != d.key.lines_hash)
        throw LibraryError("the lab-library server's dataset " + std::to_string(server_id) +
                           " does not match its hash: it was changed outside the program");
    // 0 means not found, as SQLite's automatic ids start at 1.
    std::int64_t id = 0;
    {
        SqliteStatement find = db_->prepare(
            "SELECT id FROM datasets WHERE serial = ? AND start_time = ? AND lines_hash = ?");
        find.bind(1, d.key.serial).bind(2, d.key.start_time).bind(3, d.key.lines_hash);
        if (find.step()) id = find.integer(0);
    }
    const bool is_new = id == 0;
    if (is_new) {
        Entry e;
        // The summary is worked out from the lines themselves.
        fill_summary(e, dataset_from_lines(d.lines).header);
        SqliteStatement insert = db_->prepare(
            "INSERT INTO datasets (serial, start_time, lines_hash, first_seen, start_key,"
            " label, type, calibration, fluo_detection, abs_detection, ecoli_count, tc_count,"
            " entero_count, count_value, count_floor)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        insert.bind(1, d.key.serial).bind(2, d.key.start_time).bind(3, d.key.lines_hash);
        insert.bind(4, d.first_seen);
        if (e.start_key.empty())
            insert.bind_null(5);
        else
            insert.bind(5, e.start_key);
        // Fills the parameters from 6 on, so the column order above must match bind_summary().
        bind_summary(insert, 6, e);
        insert.run();
        // Read before the next insert, which would replace it.
        id = db_->last_insert_id();
        SqliteStatement lines =
            db_->prepare("INSERT INTO dataset_lines (dataset_id, lines) VALUES (?, ?)");
        lines.bind(1, id).bind(2, d.lines);
        lines.run();
    }
    sent_dataset(id, server_id);
    if (open_) open_->touched.insert(id);
    return Recorded{id, is_new};
}

bool SyncOutbox::take_source(std::int64_t dataset_id, const Source& src) {
    SqliteStatement add = db_->prepare(
        "INSERT INTO sources (dataset_id, file, downloaded_at) VALUES (?, ?, ?)"
        " ON CONFLICT DO NOTHING");
    add.bind(1, dataset_id).bind(2, src.file).bind(3, src.downloaded_at);
    add.run();
    // Read before sent_source() runs another insert; 0 means the source was already here.
    const bool added = db_->changes() > 0;
    // Looked up by value, since a skipped insert yields no new id.
    SqliteStatement id = db_->prepare(
        "SELECT id FROM sources WHERE dataset_id = ? AND file = ? AND downloaded_at = ?");
    id.bind(1, dataset_id).bind(2, src.file).bind(3, src.downloaded_at);
    if (id.step()) sent_source(id.integer(0));
    // The dataset's first source, as recording it keeps it.
    SqliteStatement first = db_->prepare(
        "UPDATE datasets SET source_file = ?, downloaded_at = ? WHERE id = ?"
        " AND source_file = '' AND (? <> '' OR downloaded_at = '')");
    // The file is bound twice, the second time for the test. With a date but no file stored,
    // "a.csv" replaces both, while a source without a file name changes nothing.
    first.bind(1, src.file).bind(2, src.downloaded_at).bind(3, dataset_id).bind(4, src.file);
    first.run();
    return added;
}

// row.dataset_id must be the local id, as from local_id(). A row whose uid is already here, such
// as one this library sent, is not added again; only its seq is updated.
bool SyncOutbox::take_row(const SharedRow& row) {
    std::optional<std::int64_t> known;
    {
        SqliteStatement s = db_->prepare("SELECT history_id FROM history_uids WHERE uid = ?");
        s.bind(1, row.uid);
        if (s.step()) known = s.integer(0);
    }
    const std::int64_t id = known ? *known
                                  : append_history(*db_, row.dataset_id, row.stamp, row.key,
                                                   row.before, row.after, row.uid);
    sent_row(id, row.seq);
    if (open_) open_->touched.insert(row.dataset_id);
    return !known;
}

// Called inside a batch, the marks are committed together with the rows they cover, so they cannot
// run ahead of them.
void SyncOutbox::set_fetched_through(std::int64_t rows, std::int64_t sources) {
    set_mark(kRowsMark, std::to_string(rows));
    set_mark(kSourcesMark, std::to_string(sources));
}

void SyncOutbox::begin() {
    // Ends a batch left open before the next transaction starts; the line below alone would start
    // the new one first.
    open_.reset();
    open_.reset(new Open{SqliteTransaction(*db_), {}});
}

void SyncOutbox::commit() {
    if (!open_) return;
    // Refreshed before the commit, so rows and summaries become visible together.
    for (std::int64_t id : open_->touched) refresh_summary(*db_, id);
    open_->tx.commit();
    open_.reset();
}

}  // namespace nivaro::library
