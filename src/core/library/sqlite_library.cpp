#include "core/library/sqlite_library.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <set>
#include <tuple>
#include <unordered_map>

#include "core/library/dataset_identity.hpp"
#include "core/library/entry_judgement.hpp"
#include "core/library/history_chain.hpp"
#include "core/library/history_store.hpp"
#include "core/library/sqlite_db.hpp"
#include "core/link/capture_files.hpp"
#include "core/platform/file_system.hpp"
#include "core/platform/path_text.hpp"

namespace nivaro::library {

namespace {

// Migration i brings a library from version i to version i + 1. Plain SQL a server database
// reads too, except where SQLite needs its own words.
const char* const kMigrations[] = {
    // 0 -> 1: datasets with what their summary shows, their sources, the user's edits.
    "CREATE TABLE datasets ("
    "  id INTEGER PRIMARY KEY,"
    "  serial TEXT NOT NULL,"
    "  start_time TEXT NOT NULL,"
    "  lines_hash TEXT NOT NULL,"
    "  first_seen TEXT NOT NULL,"
    "  start_key TEXT,"
    "  label TEXT NOT NULL DEFAULT '',"
    "  type TEXT NOT NULL DEFAULT '',"
    "  calibration TEXT NOT NULL DEFAULT '',"
    "  fluo_detection TEXT NOT NULL DEFAULT '',"
    "  abs_detection TEXT NOT NULL DEFAULT '',"
    "  ecoli_count TEXT NOT NULL DEFAULT '',"
    "  tc_count TEXT NOT NULL DEFAULT '',"
    "  entero_count TEXT NOT NULL DEFAULT '',"
    "  count_value REAL,"
    "  count_floor INTEGER NOT NULL DEFAULT 0,"
    "  edited INTEGER NOT NULL DEFAULT 0,"
    "  UNIQUE (serial, start_time, lines_hash));"
    "CREATE INDEX datasets_by_start ON datasets (start_key);"
    // The lines apart: lists and filters scan the small rows above, not the samples.
    "CREATE TABLE dataset_lines ("
    "  dataset_id INTEGER PRIMARY KEY REFERENCES datasets (id) ON DELETE CASCADE,"
    "  lines TEXT NOT NULL);"
    "CREATE INDEX datasets_by_serial ON datasets (serial, start_key);"
    "CREATE INDEX datasets_by_label ON datasets (label, start_key);"
    "CREATE TABLE sources ("
    "  id INTEGER PRIMARY KEY,"
    "  dataset_id INTEGER NOT NULL REFERENCES datasets (id) ON DELETE CASCADE,"
    "  file TEXT NOT NULL,"
    "  downloaded_at TEXT NOT NULL,"
    "  UNIQUE (dataset_id, file, downloaded_at));"
    "CREATE TABLE edits ("
    "  dataset_id INTEGER NOT NULL REFERENCES datasets (id) ON DELETE CASCADE,"
    "  edit_key TEXT NOT NULL,"
    "  value TEXT NOT NULL,"
    "  changed_at TEXT NOT NULL,"
    "  PRIMARY KEY (dataset_id, edit_key));",
    // 1 -> 2: the first source kept on the dataset's row and an index in list order, so that
    // listing the whole library is one scan with no lookups per row.
    "ALTER TABLE datasets ADD COLUMN source_file TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE datasets ADD COLUMN downloaded_at TEXT NOT NULL DEFAULT '';"
    "UPDATE datasets SET"
    " source_file = COALESCE((SELECT s.file FROM sources s WHERE s.dataset_id = datasets.id"
    "  ORDER BY s.file = '', s.id LIMIT 1), ''),"
    " downloaded_at = COALESCE((SELECT s.downloaded_at FROM sources s"
    "  WHERE s.dataset_id = datasets.id ORDER BY s.file = '', s.id LIMIT 1), '');"
    "DROP INDEX datasets_by_start;"
    "CREATE INDEX datasets_in_order ON datasets (start_key, serial, id);",
    // 2 -> 3: a narrow index of the texts a filter searches, scanned instead of the rows (the
    // label index it replaces lacked the serial), and one in the Library view's first order.
    "DROP INDEX datasets_by_label;"
    "CREATE INDEX datasets_by_text ON datasets (label, serial, id);"
    "CREATE INDEX datasets_in_view_order ON datasets ((COALESCE(start_key, start_time)), serial, "
    "id);",
    // 3 -> 4: marks of what was done once. A library of an earlier version that holds datasets
    // had its first start already (or was filled by hand).
    "CREATE TABLE marks (name TEXT PRIMARY KEY);"
    "INSERT INTO marks (name) SELECT 'saved downloads imported'"
    " WHERE EXISTS (SELECT 1 FROM datasets);",
    // 4 -> 5: the lab's limits, per 100 mL, in the order they were first set (the first that
    // applies to a dataset judges it).
    "CREATE TABLE limits ("
    "  id INTEGER PRIMARY KEY,"
    "  name TEXT NOT NULL UNIQUE,"
    "  type TEXT NOT NULL,"
    "  label_prefix TEXT NOT NULL DEFAULT '',"
    "  ecoli_action REAL, ecoli_limit REAL,"
    "  coliforms_action REAL, coliforms_limit REAL,"
    "  enterococci_action REAL, enterococci_limit REAL);",
    // 5 -> 6: the edits as a history that only grows: every change a row with when, who, the
    // value before and after and why; the last row of a key is its value in effect. The rows
    // of what was there come first: each dataset's receipt, then the edits in effect, by whom
    // is not known. Their hashes are added right after (seal_history).
    "CREATE TABLE history ("
    "  id INTEGER PRIMARY KEY,"
    "  dataset_id INTEGER REFERENCES datasets (id),"
    "  changed_at TEXT NOT NULL,"
    "  local_offset TEXT NOT NULL,"
    "  changed_by TEXT NOT NULL,"
    "  computer TEXT NOT NULL,"
    "  \"key\" TEXT NOT NULL,"
    "  \"before\" TEXT NOT NULL,"
    "  \"after\" TEXT NOT NULL,"
    "  reason TEXT NOT NULL,"
    "  hash TEXT NOT NULL);"
    "CREATE INDEX history_by_dataset ON history (dataset_id, \"key\", id);"
    "INSERT INTO history (dataset_id, changed_at, local_offset, changed_by, computer, \"key\","
    " \"before\", \"after\", reason, hash)"
    " SELECT id, first_seen, '', 'unknown', 'unknown', 'Received', '', source_file, '', ''"
    " FROM datasets ORDER BY first_seen, id;"
    "INSERT INTO history (dataset_id, changed_at, local_offset, changed_by, computer, \"key\","
    " \"before\", \"after\", reason, hash)"
    " SELECT dataset_id, changed_at, '', 'unknown', 'unknown', edit_key, '', value, '', ''"
    " FROM edits ORDER BY changed_at, dataset_id, edit_key;"
    "DROP TABLE edits;",
    // 6 -> 7: the texts a filter searches in an index of their three-character pieces (SQLite's
    // FTS5, its own words), kept in step with the rows by triggers: a filter of three
    // characters or more reads the matching ids from it instead of scanning every label.
    "CREATE VIRTUAL TABLE datasets_text USING fts5 (label, serial, content = 'datasets',"
    " content_rowid = 'id', tokenize = 'trigram');"
    "INSERT INTO datasets_text (datasets_text) VALUES ('rebuild');"
    "CREATE TRIGGER datasets_text_insert AFTER INSERT ON datasets BEGIN"
    " INSERT INTO datasets_text (rowid, label, serial) VALUES (new.id, new.label, new.serial);"
    " END;"
    "CREATE TRIGGER datasets_text_delete AFTER DELETE ON datasets BEGIN"
    " INSERT INTO datasets_text (datasets_text, rowid, label, serial)"
    " VALUES ('delete', old.id, old.label, old.serial);"
    " END;"
    "CREATE TRIGGER datasets_text_update AFTER UPDATE OF label, serial ON datasets"
    " WHEN old.label IS NOT new.label OR old.serial IS NOT new.serial BEGIN"
    " INSERT INTO datasets_text (datasets_text, rowid, label, serial)"
    " VALUES ('delete', old.id, old.label, old.serial);"
    " INSERT INTO datasets_text (rowid, label, serial) VALUES (new.id, new.label, new.serial);"
    " END;",
    // 7 -> 8: what the lab-library server holds, beside the history (whose rows stay as they
    // were written): each row's id on every computer (given when it is first sent, or the one
    // it was written with elsewhere), its place in the server's order, which decides the value
    // in effect, and the server's ids of the datasets and the sources sent.
    "CREATE TABLE history_uids ("
    "  history_id INTEGER PRIMARY KEY REFERENCES history (id),"
    "  uid TEXT NOT NULL UNIQUE);"
    "CREATE TABLE server_order ("
    "  history_id INTEGER PRIMARY KEY REFERENCES history (id),"
    "  seq INTEGER NOT NULL UNIQUE);"
    "CREATE TABLE server_datasets ("
    "  dataset_id INTEGER PRIMARY KEY REFERENCES datasets (id),"
    "  server_id INTEGER NOT NULL UNIQUE);"
    "CREATE TABLE server_sources ("
    "  source_id INTEGER PRIMARY KEY REFERENCES sources (id));"
    "CREATE TABLE server_marks (name TEXT PRIMARY KEY, value TEXT NOT NULL);",
};
static_assert(std::size(kMigrations) == kSchemaVersion);

constexpr const char* kImportedMark = "saved downloads imported";
constexpr const char* kAskReasonMark = "ask for a reason";
// A saved download imported, until the whole folder is: this, its size, modification time
// and path.
constexpr const char* kImportedFileMark = "saved download imported: ";

std::string file_mark(const SavedDownloadMark& f) {
    return kImportedFileMark + std::to_string(f.size) + " " + f.modified + " " + f.path;
}

// The schema version whose migration starts the history.
constexpr int kHistoryVersion = 6;

// A filter's text as one phrase of the text index: matched as a substring, case-insensitive.
std::string text_phrase(std::string_view part) {
    std::string p = "\"";
    for (char c : part) {
        if (c == '"') p += '"';
        p += c;
    }
    return p + "\"";
}

// The index holds pieces of three characters: a shorter text is looked for by a scan.
bool indexed_text(std::string_view part) {
    std::size_t characters = 0;
    for (char c : part) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return characters >= 3;
}

std::string like_pattern(std::string_view part) {
    std::string p = "%";
    for (char c : part) {
        if (c == '%' || c == '_' || c == '\\') p += '\\';
        p += c;
    }
    return p + "%";
}

constexpr const char* kEntryColumns =
    "id, serial, start_time, COALESCE(start_key, ''), label, type, calibration, fluo_detection,"
    " abs_detection, ecoli_count, tc_count, entero_count, count_value, count_floor, edited,"
    " source_file, downloaded_at";

Entry read_entry(const SqliteStatement& s) {
    Entry e;
    e.id = s.integer(0);
    e.serial = s.text(1);
    e.start_time = s.text(2);
    e.start_key = s.text(3);
    e.label = s.text(4);
    e.type = s.text(5);
    e.calibration = s.text(6);
    e.fluo_detection = s.text(7);
    e.abs_detection = s.text(8);
    e.ecoli_count = s.text(9);
    e.tc_count = s.text(10);
    e.entero_count = s.text(11);
    e.count_value = s.real(12);
    e.count_floor = static_cast<int>(s.integer(13));
    e.edited = s.integer(14) != 0;
    e.source_file = s.text(15);
    e.downloaded_at = s.text(16);
    return e;
}

// A WHERE clause of bound parameters and the values to bind, in order.
struct Where {
    std::string sql;
    std::vector<std::string> texts;
    std::vector<std::int64_t> ids;

    void add(const std::string& condition) {
        sql += (sql.empty() ? " WHERE " : " AND ") + condition;
    }
    int bind(SqliteStatement& s) const {
        int i = 1;
        for (const std::string& t : texts) s.bind(i++, t);
        for (std::int64_t id : ids) s.bind(i++, id);
        return i;
    }
};

Where where_of(const Filter& f, const std::vector<std::int64_t>& ids) {
    Where w;
    // Text searches pick ids from the text index (a superset: it folds more than ASCII's case)
    // and LIKE keeps what matches; a text too short for it scans the narrow index of texts.
    // The rows are read for the matches only.
    if (!f.label.empty()) {
        if (indexed_text(f.label)) {
            w.add(
                "id IN (SELECT rowid FROM datasets_text WHERE datasets_text MATCH ?)"
                " AND label LIKE ? ESCAPE '\\'");
            w.texts.push_back("label : " + text_phrase(f.label));
            w.texts.push_back(like_pattern(f.label));
        } else {
            w.add("id IN (SELECT id FROM datasets WHERE label LIKE ? ESCAPE '\\')");
            w.texts.push_back(like_pattern(f.label));
        }
    }
    if (!f.serial.empty()) {
        w.add("serial = ?");
        w.texts.push_back(f.serial);
    }
    if (!f.text.empty()) {
        if (indexed_text(f.text)) {
            w.add(
                "id IN (SELECT rowid FROM datasets_text WHERE datasets_text MATCH ?)"
                " AND (label LIKE ? ESCAPE '\\' OR serial LIKE ? ESCAPE '\\')");
            w.texts.push_back(text_phrase(f.text));
        } else {
            w.add(
                "id IN (SELECT id FROM datasets"
                " WHERE label LIKE ? ESCAPE '\\' OR serial LIKE ? ESCAPE '\\')");
        }
        w.texts.push_back(like_pattern(f.text));
        w.texts.push_back(like_pattern(f.text));
    }
    if (!f.type.empty()) {
        w.add("type = ?");
        w.texts.push_back(f.type);
    }
    if (!f.since.empty()) {
        w.add("start_key >= ?");
        w.texts.push_back(f.since);
    }
    if (!f.until.empty()) {
        w.add("start_key <= ?");
        w.texts.push_back(f.until + " 99:99:99");  // the whole day
    }
    if (!ids.empty()) {
        std::string in = "id IN (";
        for (std::size_t i = 0; i < ids.size(); ++i) in += i ? ",?" : "?";
        w.add(in + ")");
        w.ids = ids;
    }
    return w;
}

// Runs `fn(where)` over the filter, in slices of ids when it names many (SQLite takes a
// limited number of parameters).
template <class Fn>
void for_each_slice(const Filter& f, Fn&& fn) {
    constexpr std::size_t kSlice = 500;
    if (f.ids.empty()) {
        fn(where_of(f, {}));
        return;
    }
    const std::set<std::int64_t> unique(f.ids.begin(), f.ids.end());
    std::vector<std::int64_t> all(unique.begin(), unique.end());
    for (std::size_t i = 0; i < all.size(); i += kSlice) {
        std::vector<std::int64_t> slice(
            all.begin() + static_cast<std::ptrdiff_t>(i),
            all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), i + kSlice)));
        fn(where_of(f, slice));
    }
}

// ORDER BY of a list of ids; the words come from this table, never from the caller.
std::string order_by(const ListOrder& o) {
    constexpr const char* kStart = "COALESCE(start_key, start_time)";
    std::vector<const char*> keys;
    switch (o.column) {
        case SortColumn::Serial:
            keys = {"serial", kStart};
            break;
        case SortColumn::Start:
            keys = {kStart, "serial"};
            break;
        case SortColumn::Label:
            keys = {"label"};
            break;
        case SortColumn::Type:
            keys = {"type"};
            break;
        case SortColumn::Calibration:
            keys = {"calibration"};
            break;
        case SortColumn::FluoDetection:
            keys = {"fluo_detection"};
            break;
        case SortColumn::AbsDetection:
            keys = {"abs_detection"};
            break;
        case SortColumn::Count:
            keys = {"count_value IS NULL", "count_value"};
            break;
        case SortColumn::Edited:
            keys = {"edited"};
            break;
        case SortColumn::Source:
            keys = {"source_file"};
            break;
    }
    if (o.column != SortColumn::Serial && o.column != SortColumn::Start) {
        keys.push_back(kStart);
        keys.push_back("serial");
    }
    keys.push_back("id");
    std::string sql;
    for (const char* k : keys) {
        sql += sql.empty() ? " ORDER BY " : ", ";
        sql += k;
        if (o.descending) sql += " DESC";
    }
    return sql;
}

// Failures that mean "this program may not write here", not "this is no library".
bool cannot_write(const SqliteError& e) {
    return e.code() == SQLITE_CANTOPEN || e.code() == SQLITE_READONLY || e.code() == SQLITE_PERM;
}

class SqliteLibrary final : public Library {
  public:
    SqliteLibrary(const std::string& path, const OpenOptions& options) {
        try {
            db_ = std::make_unique<SqliteDb>(path, SqliteMode::Write, options.busy_timeout_ms);
            open_for_writing();
        } catch (const SqliteError& e) {
            int err = 0;
            if (!cannot_write(e) ||
                platform::path_kind(path, true, err) != platform::PathKind::File)
                throw;
            db_ = std::make_unique<SqliteDb>(path, SqliteMode::ReadOnly, options.busy_timeout_ms);
            open_for_reading();
        }
    }

    using Library::record;
    using Library::save_edit;

    std::vector<Recorded> record(const std::vector<Dataset>& datasets, const Source& source,
                                 const ChangeStamp& stamp) override {
        std::vector<Recorded> out;
        out.reserve(datasets.size());
        SqliteTransaction tx(*db_);
        SqliteStatement find = db_->prepare(
            "SELECT id FROM datasets WHERE serial = ? AND start_time = ? AND lines_hash = ?");
        SqliteStatement insert = db_->prepare(
            "INSERT INTO datasets (serial, start_time, lines_hash, first_seen, start_key,"
            " label, type, calibration, fluo_detection, abs_detection, ecoli_count, tc_count,"
            " entero_count, count_value, count_floor)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        SqliteStatement insert_lines =
            db_->prepare("INSERT INTO dataset_lines (dataset_id, lines) VALUES (?, ?)");
        SqliteStatement add_source = db_->prepare(
            "INSERT INTO sources (dataset_id, file, downloaded_at) VALUES (?, ?, ?)"
            " ON CONFLICT DO NOTHING");
        // The dataset's first source: the first one with a file, else the first one.
        SqliteStatement first_source = db_->prepare(
            "UPDATE datasets SET source_file = ?, downloaded_at = ? WHERE id = ?"
            " AND source_file = '' AND (? <> '' OR downloaded_at = '')");
        HistoryAppender history(*db_);
        const std::string& now = stamp.changed_at;
        const std::string downloaded = source.downloaded_at.empty() ? now : source.downloaded_at;
        for (const Dataset& d : datasets) {
            const std::string lines = dataset_lines(d);
            const std::string hash = lines_hash(lines);
            const std::string serial(text_or_empty(d.header, key::kSerial));
            const std::string start(text_or_empty(d.header, key::kTimeStart));
            Recorded r;
            find.reset();
            find.bind(1, serial).bind(2, start).bind(3, hash);
            if (find.step()) {
                r.id = find.integer(0);
            } else {
                Header received = d.header;
                for (std::string_view k : kEditKeys) received.erase(std::string(k));
                Entry e;
                fill_summary(e, received);
                insert.reset();
                insert.bind(1, serial).bind(2, start).bind(3, hash).bind(4, now);
                if (e.start_key.empty())
                    insert.bind_null(5);
                else
                    insert.bind(5, e.start_key);
                bind_summary(insert, 6, e);
                insert.run();
                r.id = db_->last_insert_id();
                insert_lines.reset();
                insert_lines.bind(1, r.id).bind(2, lines);
                insert_lines.run();
                history.append(r.id, stamp, kReceivedKey, "", source.file);
                if (d.flaws.any())
                    history.append(r.id, stamp, kDamagedKey, "", flaws_text(d.flaws));
                r.is_new = true;
            }
            find.reset();
            // A known dataset shown again from the library itself gains no empty source.
            if (!r.is_new && source.file.empty()) {
                out.push_back(r);
                continue;
            }
            add_source.reset();
            add_source.bind(1, r.id).bind(2, source.file).bind(3, downloaded);
            add_source.run();
            first_source.reset();
            first_source.bind(1, source.file)
                .bind(2, downloaded)
                .bind(3, r.id)
                .bind(4, source.file);
            first_source.run();
            out.push_back(r);
        }
        tx.commit();
        return out;
    }

    std::optional<std::int64_t> find(const Dataset& d) override { return find(key_of(d)); }

    std::optional<std::int64_t> find(const DatasetKey& k) override {
        SqliteStatement s = db_->prepare(
            "SELECT id FROM datasets WHERE serial = ? AND start_time = ? AND lines_hash = ?");
        s.bind(1, k.serial).bind(2, k.start_time).bind(3, k.lines_hash);
        if (s.step()) return s.integer(0);
        return std::nullopt;
    }

    std::vector<UserEdit> edits(std::int64_t id) override { return edits_in_effect(*db_, id); }

    void save_edit(std::int64_t id, const UserEdit& edit, const ChangeStamp& stamp) override {
        const std::string_view k = edit_key_named(edit.key);
        if (k.empty())
            throw std::invalid_argument("not a key the user sets: " + std::string(edit.key));
        const std::string after = is_revert(edit) ? std::string() : edit.value;
        SqliteTransaction tx(*db_);
        if (!dataset_exists(id))
            throw LibraryError("The library holds no dataset " + std::to_string(id));
        const std::string before = value_in_effect(*db_, id, k);
        if (before == after) return;  // nothing changes: no row
        append_history(*db_, id, stamp, k, before, after);
        refresh_summary(*db_, id);
        tx.commit();
    }

    std::vector<HistoryRow> history(const std::vector<std::int64_t>& ids) override {
        std::vector<HistoryRow> out;
        if (ids.empty()) {
            SqliteStatement s = db_->prepare(std::string("SELECT ") + kHistoryColumns +
                                             " FROM history ORDER BY id");
            while (s.step()) out.push_back(read_history_row(s));
            return out;
        }
        SqliteStatement s = db_->prepare(std::string("SELECT ") + kHistoryColumns +
                                         " FROM history WHERE dataset_id = ? ORDER BY id");
        for (std::int64_t id : std::set<std::int64_t>(ids.begin(), ids.end())) {
            s.reset();
            s.bind(1, id);
            while (s.step()) out.push_back(read_history_row(s));
        }
        std::sort(out.begin(), out.end(),
                  [](const HistoryRow& a, const HistoryRow& b) { return a.id < b.id; });
        return out;
    }

    Verification verify() override {
        Verification v;
        // One snapshot for the whole walk: a change another program commits meanwhile is
        // either all in it or not at all.
        db_->exec("BEGIN", "verifying");
        struct End {
            SqliteDb& db;
            ~End() {
                try {
                    db.exec("COMMIT", "verifying");
                } catch (const LibraryError&) {
                }
            }
        } end{*db_};
        {
            SqliteStatement s = db_->prepare(std::string("SELECT ") + kHistoryColumns +
                                             " FROM history ORDER BY id");
            std::string previous;
            while (s.step()) {
                const HistoryRow r = read_history_row(s);
                ++v.history_rows;
                if (history_hash(previous, r) != r.hash) {
                    v.problem = "history row " + std::to_string(r.id) +
                                (r.dataset_id ? " (dataset " + std::to_string(*r.dataset_id) + ", "
                                              : std::string(" (")) +
                                r.key + ") was changed, removed or added outside the program";
                    return v;
                }
                previous = r.hash;
            }
        }
        // The label and edited mark each dataset's history gives, read in one pass.
        struct InEffect {
            std::string label;
            bool edited = false;
        };
        std::unordered_map<std::int64_t, InEffect> in_effect;
        {
            // The last row of each dataset's key in the order that decides the value.
            SqliteStatement e = db_->prepare(
                std::string("SELECT dataset_id, \"key\", \"after\" FROM (SELECT h.dataset_id,"
                            " h.\"key\", h.\"after\", row_number() OVER (PARTITION BY"
                            " h.dataset_id, h.\"key\" ORDER BY ") +
                kEffectOrderLastFirst +
                ") AS n FROM history h LEFT JOIN server_order o ON o.history_id = h.id"
                " WHERE h.dataset_id IS NOT NULL) WHERE n = 1");
            while (e.step()) {
                const std::string_view k = edit_key_named(e.text(1));
                const std::string after = e.text(2);
                if (k.empty() || after.empty()) continue;
                InEffect& d = in_effect[e.integer(0)];
                d.edited = true;
                if (k == key::kLabel) {
                    Header h;
                    apply_edit(h, UserEdit{k, after});
                    Entry listed;
                    fill_summary(listed, h);
                    d.label = listed.label;
                }
            }
        }
        SqliteStatement s = db_->prepare(
            "SELECT d.id, d.lines_hash, l.lines, EXISTS (SELECT 1 FROM history h"
            " WHERE h.dataset_id = d.id AND h.\"key\" = ?), d.label, d.edited FROM datasets d"
            " LEFT JOIN dataset_lines l ON l.dataset_id = d.id ORDER BY d.id");
        s.bind(1, kReceivedKey);
        while (s.step()) {
            ++v.datasets;
            const std::string id = std::to_string(s.integer(0));
            if (s.is_null(2) || lines_hash(s.text(2)) != s.text(1)) {
                v.problem = "dataset " + id + ": its lines were changed outside the program";
                return v;
            }
            if (s.integer(3) == 0) {
                v.problem =
                    "dataset " + id + " was added outside the program (no receipt in the history)";
                return v;
            }
            // The label and the edited mark the list shows are those of the history. (The
            // other figures follow from the lines, whose hash is checked, by rules a newer
            // program may refine.)
            const auto found = in_effect.find(s.integer(0));
            const InEffect want = found == in_effect.end() ? InEffect{} : found->second;
            if (s.text(4) != want.label || (s.integer(5) != 0) != want.edited) {
                v.problem = "dataset " + id +
                            ": the label or edited mark the library lists was changed outside the "
                            "program";
                return v;
            }
        }
        return v;
    }

    bool ask_for_reason() override {
        SqliteStatement s = db_->prepare("SELECT 1 FROM marks WHERE name = ?");
        s.bind(1, std::string_view(kAskReasonMark));
        return s.step();
    }

    void set_ask_for_reason(bool ask, const ChangeStamp& stamp) override {
        SqliteTransaction tx(*db_);
        if (ask == ask_for_reason()) return;
        SqliteStatement s = db_->prepare(ask ? "INSERT INTO marks (name) VALUES (?)"
                                             : "DELETE FROM marks WHERE name = ?");
        s.bind(1, std::string_view(kAskReasonMark));
        s.run();
        append_history(*db_, std::nullopt, stamp, kAskReasonKey, ask ? "" : "yes",
                       ask ? "yes" : "");
        tx.commit();
    }

    std::vector<Entry> list(const Filter& filter) override {
        std::vector<Entry> out;
        for_each_slice(filter, [&](const Where& w) {
            SqliteStatement s =
                db_->prepare(std::string("SELECT ") + kEntryColumns + " FROM datasets" + w.sql +
                             " ORDER BY start_key, serial, id");
            w.bind(s);
            while (s.step()) out.push_back(read_entry(s));
        });
        if (filter.ids.size() > 1)
            std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
                return std::tie(a.start_key, a.serial, a.id) <
                       std::tie(b.start_key, b.serial, b.id);
            });
        return out;
    }

    std::vector<std::int64_t> list_ids(const Filter& filter, const ListOrder& order) override {
        if (!filter.ids.empty()) throw std::invalid_argument("list_ids takes no ids");
        const Where w = where_of(filter, {});
        SqliteStatement s = db_->prepare("SELECT id FROM datasets" + w.sql + order_by(order));
        w.bind(s);
        std::vector<std::int64_t> out;
        while (s.step()) out.push_back(s.integer(0));
        return out;
    }

    std::optional<Dataset> dataset(std::int64_t id) override {
        SqliteStatement s = db_->prepare("SELECT lines FROM dataset_lines WHERE dataset_id = ?");
        s.bind(1, id);
        if (!s.step()) return std::nullopt;
        Dataset d = dataset_from_lines(s.text(0));
        apply_saved_edits(d.header, edits(id));
        return d;
    }

    std::vector<TrendPoint> trend(const Filter& filter) override {
        std::vector<TrendPoint> out;
        for_each_slice(filter, [&](const Where& w) {
            SqliteStatement s = db_->prepare(
                "SELECT id, label, start_key, count_value, count_floor, type, ecoli_count,"
                " tc_count, entero_count FROM datasets" +
                w.sql + (w.sql.empty() ? " WHERE" : " AND") +
                " count_value IS NOT NULL AND start_key IS NOT NULL ORDER BY start_key, id");
            w.bind(s);
            while (s.step())
                out.push_back(TrendPoint{s.integer(0), s.text(1), s.text(2), s.real(3),
                                         static_cast<int>(s.integer(4)), s.text(5),
                                         first_count(s.text(6), s.text(7), s.text(8))});
        });
        if (filter.ids.size() > 1)
            std::stable_sort(out.begin(), out.end(), [](const TrendPoint& a, const TrendPoint& b) {
                return std::tie(a.start_key, a.id) < std::tie(b.start_key, b.id);
            });
        return out;
    }

    void move_source(const std::string& from, const std::string& to) override {
        SqliteTransaction tx(*db_);
        // A dataset that names both keeps one source of each download.
        SqliteStatement sources =
            db_->prepare("UPDATE OR IGNORE sources SET file = ? WHERE file = ?");
        sources.bind(1, to).bind(2, from);
        sources.run();
        SqliteStatement left = db_->prepare("DELETE FROM sources WHERE file = ?");
        left.bind(1, from);
        left.run();
        SqliteStatement first =
            db_->prepare("UPDATE datasets SET source_file = ? WHERE source_file = ?");
        first.bind(1, to).bind(2, from);
        first.run();
        tx.commit();
    }

    void write_together(const std::function<void()>& writes) override {
        SqliteTransaction tx(*db_);
        writes();
        tx.commit();
    }

    bool saved_downloads_imported() override {
        SqliteStatement s = db_->prepare("SELECT 1 FROM marks WHERE name = ?");
        s.bind(1, std::string_view(kImportedMark));
        return s.step();
    }

    void mark_saved_downloads_imported() override {
        SqliteTransaction tx(*db_);
        SqliteStatement s =
            db_->prepare("INSERT INTO marks (name) VALUES (?) ON CONFLICT DO NOTHING");
        s.bind(1, std::string_view(kImportedMark));
        s.run();
        SqliteStatement forget =
            db_->prepare("DELETE FROM marks WHERE substr(name, 1, length(?)) = ?");
        forget.bind(1, std::string_view(kImportedFileMark))
            .bind(2, std::string_view(kImportedFileMark));
        forget.run();
        tx.commit();
    }

    bool saved_download_imported(const SavedDownloadMark& file) override {
        SqliteStatement s = db_->prepare("SELECT 1 FROM marks WHERE name = ?");
        s.bind(1, file_mark(file));
        return s.step();
    }

    void mark_saved_download_imported(const SavedDownloadMark& file) override {
        SqliteTransaction tx(*db_);
        SqliteStatement s =
            db_->prepare("INSERT INTO marks (name) VALUES (?) ON CONFLICT DO NOTHING");
        s.bind(1, file_mark(file));
        s.run();
        tx.commit();
    }

    // The limit of that name as its history shows it; empty when there is none.
    std::string limit_text(const std::string& name) {
        for (const Limit& l : limits())
            if (l.name == name) return describe_limit(l);
        return {};
    }

    std::vector<Limit> limits() override {
        SqliteStatement s = db_->prepare(
            "SELECT name, type, label_prefix, ecoli_action, ecoli_limit, coliforms_action,"
            " coliforms_limit, enterococci_action, enterococci_limit FROM limits ORDER BY id");
        std::vector<Limit> out;
        while (s.step()) {
            Limit& l = out.emplace_back();
            l.name = s.text(0);
            l.type = s.text(1);
            l.label_prefix = s.text(2);
            int column = 3;
            for (CountKind kind : kCountKinds) {
                for (std::optional<double>* level : {&l.of(kind).action, &l.of(kind).limit}) {
                    if (!s.is_null(column)) *level = s.real(column);
                    ++column;
                }
            }
        }
        return out;
    }

    void set_limit(const Limit& limit, const ChangeStamp& stamp) override {
        SqliteTransaction tx(*db_);
        const std::string before = limit_text(limit.name);
        SqliteStatement s = db_->prepare(
            "INSERT INTO limits (name, type, label_prefix, ecoli_action, ecoli_limit,"
            " coliforms_action, coliforms_limit, enterococci_action, enterococci_limit)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (name) DO UPDATE SET"
            " type = excluded.type, label_prefix = excluded.label_prefix,"
            " ecoli_action = excluded.ecoli_action, ecoli_limit = excluded.ecoli_limit,"
            " coliforms_action = excluded.coliforms_action,"
            " coliforms_limit = excluded.coliforms_limit,"
            " enterococci_action = excluded.enterococci_action,"
            " enterococci_limit = excluded.enterococci_limit");
        s.bind(1, std::string_view(limit.name))
            .bind(2, std::string_view(limit.type))
            .bind(3, std::string_view(limit.label_prefix));
        int parameter = 4;
        for (CountKind kind : kCountKinds) {
            for (const std::optional<double>& level :
                 {limit.of(kind).action, limit.of(kind).limit}) {
                if (level)
                    s.bind(parameter, *level);
                else
                    s.bind_null(parameter);
                ++parameter;
            }
        }
        s.run();
        const std::string after = describe_limit(limit);
        if (after != before)
            append_history(*db_, std::nullopt, stamp, std::string(kLimitKeyPrefix) + limit.name,
                           before, after);
        tx.commit();
    }

    bool remove_limit(const std::string& name, const ChangeStamp& stamp) override {
        SqliteTransaction tx(*db_);
        const std::string before = limit_text(name);
        SqliteStatement s = db_->prepare("DELETE FROM limits WHERE name = ?");
        s.bind(1, std::string_view(name));
        s.run();
        const bool removed = db_->changes() > 0;
        if (removed)
            append_history(*db_, std::nullopt, stamp, std::string(kLimitKeyPrefix) + name, before,
                           "");
        tx.commit();
        return removed;
    }

  private:
    // The schema version, read without writing anything: a file that is not a library, or one
    // of a newer program, must stay exactly as it is.
    int checked_version() {
        // One statement, so one snapshot: read apart, another program could create the tables
        // between the version and the count, and a new library would pass for a foreign one.
        int version = 0;
        std::int64_t tables = 0;
        {
            SqliteStatement s = db_->prepare(
                "SELECT (SELECT user_version FROM pragma_user_version), "
                "(SELECT count(*) FROM sqlite_master)");
            if (s.step()) {
                version = static_cast<int>(s.integer(0));
                tables = s.integer(1);
            }
        }
        if (version > kSchemaVersion)
            throw LibraryError("The library " + db_->path() +
                               " was written by a newer NIVARO Downloader (schema " +
                               std::to_string(version) + "; this one reads up to " +
                               std::to_string(kSchemaVersion) + "). It is left as it is.");
        if (version == 0 && tables > 0)
            throw LibraryError("The library " + db_->path() +
                               " is a database of another program. It is left as it is.");
        return version;
    }

    void open_for_writing() {
        const int version = checked_version();
        db_->exec_when_free("PRAGMA journal_mode = WAL");
        db_->exec("PRAGMA synchronous = FULL");  // a committed edit survives a power cut too
        db_->exec("PRAGMA foreign_keys = ON");
        // Pages of the indexes a large import writes stay in memory (SQLite's 2 MB made it
        // read and write them again and again as the library grew): up to 32 MB, as used.
        db_->exec("PRAGMA cache_size = -32768");
        if (version == kSchemaVersion) return;
        // Another program may be creating or migrating the same file: the version is read
        // again under the write lock, and what it did is not done twice.
        SqliteTransaction tx(*db_);
        for (int v = checked_version(); v < kSchemaVersion; ++v) {
            db_->exec(kMigrations[v]);
            if (v + 1 == kHistoryVersion) seal_history();
        }
        db_->exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
        tx.commit();
    }

    void open_for_reading() {
        if (checked_version() < kSchemaVersion)
            throw LibraryError("The library " + db_->path() +
                               " is of an earlier version and cannot be brought up to date: it "
                               "cannot be written.");
    }

    bool dataset_exists(std::int64_t id) {
        SqliteStatement s = db_->prepare("SELECT 1 FROM datasets WHERE id = ?");
        s.bind(1, id);
        return s.step();
    }

    // Hashes the rows the migration to the history wrote, in order.
    void seal_history() {
        std::vector<HistoryRow> rows;
        {
            SqliteStatement s = db_->prepare(std::string("SELECT ") + kHistoryColumns +
                                             " FROM history ORDER BY id");
            while (s.step()) rows.push_back(read_history_row(s));
        }
        SqliteStatement up = db_->prepare("UPDATE history SET hash = ? WHERE id = ?");
        std::string previous;
        for (HistoryRow& r : rows) {
            r.hash = history_hash(previous, r);
            up.reset();
            up.bind(1, r.hash).bind(2, r.id);
            up.run();
            previous = r.hash;
        }
    }

    std::unique_ptr<SqliteDb> db_;
};

}  // namespace

std::unique_ptr<Library> open_sqlite_library(const std::string& path, const OpenOptions& options) {
    return std::make_unique<SqliteLibrary>(path, options);
}

std::unique_ptr<Library> open_user_library() {
    const std::string path = link::library_file();
    std::error_code ec;
    std::filesystem::create_directories(platform::path_of(path).parent_path(), ec);
    return open_sqlite_library(path);
}

}  // namespace nivaro::library
