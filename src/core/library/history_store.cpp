/*
 * Writes rows to the history chain and works out from them which edits hold for a dataset. Nothing
 * here updates a history row: a new value is a further row, and the last one in kEffectOrder wins.
 * edits_in_effect and value_in_effect read that order, and refresh_summary rebuilds the list's
 * figures from the stored lines plus those edits. Appending does not refresh the summary, so a
 * caller that adds an edit row has to call refresh_summary afterwards for the list to follow.
 */
#include "core/library/history_store.hpp"

#include <map>

#include "core/library/dataset_identity.hpp"
#include "core/library/history_chain.hpp"

namespace nivaro::library {

// Returns the view from kEditKeys, not `name`, so the result stays valid after the caller's text
// is gone; edits_in_effect relies on this.
std::string_view edit_key_named(std::string_view name) {
    for (std::string_view k : kEditKeys)
        if (k == name) return k;
    return {};
}

// The positions follow kHistoryColumns, where the reason comes after the values: it is column 9,
// though it belongs to the stamp.
HistoryRow read_history_row(const SqliteStatement& s) {
    HistoryRow r;
    r.id = s.integer(0);
    if (!s.is_null(1)) r.dataset_id = s.integer(1);
    r.stamp = ChangeStamp{s.text(2), s.text(3), s.text(4), s.text(5), s.text(9)};
    r.key = s.text(6);
    r.before = s.text(7);
    r.after = s.text(8);
    r.hash = s.text(10);
    return r;
}

HistoryAppender::HistoryAppender(SqliteDb& db)
    : db_(db),
      insert_(db.prepare(
          "INSERT INTO history (id, dataset_id, changed_at, local_offset, changed_by, computer,"
          " \"key\", \"before\", \"after\", reason, hash)"
          " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")) {}

std::int64_t HistoryAppender::append(std::optional<std::int64_t> dataset_id,
                                     const ChangeStamp& stamp, std::string_view key,
                                     const std::string& before, const std::string& after,
                                     const std::string& uid) {
    // With an empty history the members keep their defaults, so the first row gets id 1 and is
    // chained to "". While an appender is in use nothing else may append, or its remembered id and
    // hash fall behind the table.
    if (!tail_read_) {
        SqliteStatement last = db_.prepare("SELECT id, hash FROM history ORDER BY id DESC LIMIT 1");
        if (last.step()) {
            last_id_ = last.integer(0);
            last_hash_ = last.text(1);
        }
        tail_read_ = true;
    }
    HistoryRow r;
    r.id = last_id_ + 1;
    r.dataset_id = dataset_id;
    r.stamp = stamp;
    r.key = std::string(key);
    r.before = before;
    r.after = after;
    // The hash covers the id, so the id is chosen here and not left to the database. After a last
    // row 41, the new row is 42 and its hash takes in the hash of row 41.
    r.hash = history_hash(last_hash_, r);
    // The statement is prepared once and used for each row, so it has to be reset before it is
    // bound again.
    insert_.reset();
    insert_.bind(1, r.id);
    if (dataset_id)
        insert_.bind(2, *dataset_id);
    else
        insert_.bind_null(2);
    insert_.bind(3, r.stamp.changed_at)
        .bind(4, r.stamp.local_offset)
        .bind(5, r.stamp.changed_by)
        .bind(6, r.stamp.computer)
        .bind(7, r.key)
        .bind(8, r.before)
        .bind(9, r.after)
        .bind(10, r.stamp.reason)
        .bind(11, r.hash);
    insert_.run();
    if (!uid.empty()) {
        SqliteStatement u = db_.prepare("INSERT INTO history_uids (history_id, uid) VALUES (?, ?)");
        u.bind(1, r.id).bind(2, uid);
        u.run();
    }
    // Moved on only after the inserts went through: if one throws, the appender still names the
    // previous row as the last.
    last_id_ = r.id;
    last_hash_ = std::move(r.hash);
    return r.id;
}

std::int64_t append_history(SqliteDb& db, std::optional<std::int64_t> dataset_id,
                            const ChangeStamp& stamp, std::string_view key,
                            const std::string& before, const std::string& after,
                            const std::string& uid) {
    // Reads the last row and prepares the insert at each call; for many rows keep one
    // HistoryAppender.
    return HistoryAppender(db).append(dataset_id, stamp, key, before, after, uid);
}

std::vector<UserEdit> edits_in_effect(SqliteDb& db, std::int64_t id) {
    // The last row of each key in the deciding order; a key put back to none has no edit.
    SqliteStatement s = db.prepare(std::string("SELECT h.\"key\", h.\"after\" FROM history h"
                                               " LEFT JOIN server_order o ON o.history_id = h.id"
                                               " WHERE h.dataset_id = ? ORDER BY ") +
                                   kEffectOrder);
    s.bind(1, id);
    std::map<std::string_view, std::string> last;
    while (s.step()) {
        const std::string_view k = edit_key_named(s.text(0));
        // A later row overwrites an earlier one. With row 5 at seq 9, row 6 at seq 8 and row 7 not
        // yet sent, the order is 6, 5, 7 and row 7 decides. Keys that are no edits, such as
        // kReceivedKey, are passed over.
        if (!k.empty()) last[k] = s.text(1);
    }
    std::vector<UserEdit> out;
    // Walks kEditKeys and not the map, whose alphabetical order is not the order edits are applied
    // in.
    for (std::string_view k : kEditKeys)
        if (auto it = last.find(k); it != last.end() && !it->second.empty())
            out.push_back(UserEdit{k, it->second});
    return out;
}

std::string value_in_effect(SqliteDb& db, std::int64_t id, std::string_view key) {
    SqliteStatement s =
        db.prepare(std::string("SELECT h.\"after\" FROM history h"
                               " LEFT JOIN server_order o ON o.history_id = h.id"
                               " WHERE h.dataset_id = ? AND h.\"key\" = ? ORDER BY ") +
                   kEffectOrder);
    s.bind(1, id).bind(2, key);
    std::string value;
    while (s.step()) value = s.text(0);
    return value;
}

// Takes ten parameters in a row, from `first` to `first + 9`; the SQL of each caller must list its
// columns in this order.
void bind_summary(SqliteStatement& s, int first, const Entry& e) {
    s.bind(first, e.label)
        .bind(first + 1, e.type)
        .bind(first + 2, e.calibration)
        .bind(first + 3, e.fluo_detection)
        .bind(first + 4, e.abs_detection)
        .bind(first + 5, e.ecoli_count)
        .bind(first + 6, e.tc_count)
        .bind(first + 7, e.entero_count)
        .bind(first + 8, e.count_value)
        .bind(first + 9, static_cast<std::int64_t>(e.count_floor));
}

void refresh_summary(SqliteDb& db, std::int64_t id) {
    std::optional<Dataset> d;
    {
        SqliteStatement s = db.prepare("SELECT lines FROM dataset_lines WHERE dataset_id = ?");
        s.bind(1, id);
        if (s.step()) d = dataset_from_lines(s.text(0));
    }
    // Reached when dataset_lines has no row for the id, before anything is written.
    if (!d) throw LibraryError("The library holds no dataset " + std::to_string(id));
    const std::vector<UserEdit> edits = edits_in_effect(db, id);
    apply_saved_edits(d->header, edits);
    Entry e;
    fill_summary(e, d->header);
    e.edited = !edits.empty();
    SqliteStatement s = db.prepare(
        "UPDATE datasets SET label = ?, type = ?, calibration = ?, fluo_detection = ?,"
        " abs_detection = ?, ecoli_count = ?, tc_count = ?, entero_count = ?,"
        " count_value = ?, count_floor = ?, edited = ? WHERE id = ?");
    bind_summary(s, 1, e);
    // bind_summary filled parameters 1 to 10, so the edited mark is 11 and the id 12.
    s.bind(11, static_cast<std::int64_t>(e.edited)).bind(12, id);
    s.run();
}

}  // namespace nivaro::library
