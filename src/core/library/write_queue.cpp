#include "core/library/write_queue.hpp"

#include <charconv>
#include <memory>
#include <optional>
#include <string_view>

#include "core/library/dataset_identity.hpp"
#include "core/library/sqlite_db.hpp"
#include "core/platform/file_system.hpp"
#include "core/platform/path_text.hpp"

namespace nivaro::library {

namespace {

// How long a change waits for another program that is writing the queue.
constexpr int kQueueBusyTimeoutMs = 10000;

// One row a change, in order. A dataset to record has a source; an edit has a key. Both carry
// the dataset's lines, and the stamp of when and by whom the change was made (a queue of an
// earlier program has none: NULL there).
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS queued ("
    "  seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  serial TEXT NOT NULL,"
    "  start_time TEXT NOT NULL,"
    "  lines_hash TEXT NOT NULL,"
    "  lines TEXT NOT NULL,"
    "  source_file TEXT,"
    "  downloaded_at TEXT,"
    "  edit_key TEXT,"
    "  value TEXT)";
constexpr const char* kStampColumns[] = {"changed_at", "local_offset", "changed_by", "computer",
                                         "reason"};

bool exists(const std::string& path) {
    int err = 0;
    return platform::path_kind(path, true, err) != platform::PathKind::Missing;
}

// The queue's own failures read as such, not as the library's.
template <class Fn>
auto about_queue(const std::string& path, Fn&& fn) {
    try {
        return fn();
    } catch (const LibraryError& e) {
        throw LibraryError("The queue of changes not yet saved in the library, " + path +
                           ", cannot be used: " + e.what());
    }
}

std::unique_ptr<SqliteDb> open_queue(const std::string& path) {
    auto db = std::make_unique<SqliteDb>(path, SqliteMode::Write, kQueueBusyTimeoutMs);
    db->exec("PRAGMA synchronous = FULL");  // queued means on the disk
    db->exec(kSchema);
    for (const char* column : kStampColumns) {
        SqliteStatement has =
            db->prepare("SELECT 1 FROM pragma_table_info('queued') WHERE name = ?");
        has.bind(1, std::string_view(column));
        if (!has.step())
            db->exec(("ALTER TABLE queued ADD COLUMN " + std::string(column) + " TEXT").c_str());
    }
    return db;
}

// A record keeps its dataset's flaws in `value` (the lines do not hold them): the damaged lines,
// 1 or 0 for a damaged closing, the unbroken lines and their bytes ("2 0 0 0"). NULL in a queue
// of an earlier program.
std::string flaws_value(const DatasetFlaws& f) {
    return std::to_string(f.damaged_lines) + (f.closing_damaged ? " 1 " : " 0 ") +
           std::to_string(f.unbroken_lines) + ' ' + std::to_string(f.unbroken_bytes);
}

DatasetFlaws flaws_of_value(std::string_view value) {
    std::size_t n[4] = {};
    const char* at = value.data();
    const char* const end = value.data() + value.size();
    for (std::size_t& x : n) {
        at = std::from_chars(at, end, x).ptr;
        if (at < end && *at == ' ') ++at;
    }
    return {n[0], n[1] != 0, n[2], n[3]};
}

void insert(SqliteDb& db, const Dataset& d, const Source* source, const UserEdit* edit,
            const ChangeStamp& stamp) {
    const std::string lines = dataset_lines(d);
    const DatasetKey k = key_of(d);
    SqliteStatement s = db.prepare(
        "INSERT INTO queued (serial, start_time, lines_hash, lines, source_file, downloaded_at,"
        " edit_key, value, changed_at, local_offset, changed_by, computer, reason)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    s.bind(1, k.serial).bind(2, k.start_time).bind(3, k.lines_hash).bind(4, lines);
    if (source)
        s.bind(5, source->file)
            .bind(6, source->downloaded_at)
            .bind_null(7)
            .bind(8, flaws_value(d.flaws));
    else
        s.bind_null(5).bind_null(6).bind(7, edit->key).bind(8, edit->value);
    s.bind(9, stamp.changed_at)
        .bind(10, stamp.local_offset)
        .bind(11, stamp.changed_by)
        .bind(12, stamp.computer)
        .bind(13, stamp.reason);
    s.run();
}

}  // namespace

std::string queue_file_of(const std::string& library_path) {
    const std::filesystem::path p = platform::path_of(library_path);
    std::filesystem::path name = p.stem();
    name += "-queue.sqlite3";  // ASCII: the same in every code page
    return platform::text_of(p.parent_path() / name);
}

void WriteQueue::add_record(const std::vector<Dataset>& datasets, const Source& source,
                            const ChangeStamp& stamp) {
    about_queue(path_, [&] {
        const auto db = open_queue(path_);
        SqliteTransaction tx(*db);
        for (const Dataset& d : datasets) insert(*db, d, &source, nullptr, stamp);
        tx.commit();
    });
}

void WriteQueue::add_edit(const Dataset& dataset, const UserEdit& edit, const ChangeStamp& stamp) {
    about_queue(path_, [&] {
        const auto db = open_queue(path_);
        SqliteTransaction tx(*db);
        insert(*db, dataset, nullptr, &edit, stamp);
        tx.commit();
    });
}

QueueCounts WriteQueue::counts() const {
    if (!exists(path_)) return {};
    return about_queue(path_, [&] {
        const auto db = open_queue(path_);
        SqliteStatement s = db->prepare("SELECT count(*), count(edit_key) FROM queued");
        QueueCounts c;
        if (s.step()) {
            c.changes = static_cast<std::size_t>(s.integer(0));
            c.edits = static_cast<std::size_t>(s.integer(1));
        }
        return c;
    });
}

std::vector<QueuedRecord> WriteQueue::write_to(Library& lib) {
    std::vector<QueuedRecord> recorded;
    if (!exists(path_)) return recorded;
    const auto db = about_queue(path_, [&] { return open_queue(path_); });
    // The library's write lock first, then the queue's: a program that queues a change holds
    // no lock of the library meanwhile, so the two never wait for each other. The changes
    // leave the queue only once the library has committed them; a crash between the two
    // commits writes them once more, in the same order, to the same effect.
    std::optional<SqliteTransaction> taken;
    lib.write_together([&] {
        about_queue(path_, [&] { taken.emplace(*db); });
        SqliteStatement s = db->prepare(
            "SELECT serial, start_time, lines_hash, lines, source_file, downloaded_at, edit_key,"
            " value, changed_at, local_offset, changed_by, computer, reason FROM queued"
            " ORDER BY seq");
        while (about_queue(path_, [&] { return s.step(); })) {
            const DatasetKey k{s.text(0), s.text(1), s.text(2)};
            const Dataset d = dataset_from_lines(s.text(3));
            // A change queued by an earlier program has no stamp: the time it is written is
            // the best known, by whom is not known.
            const ChangeStamp stamp =
                s.is_null(8)
                    ? ChangeStamp{stamp_now().changed_at, "", "unknown", "unknown", ""}
                    : ChangeStamp{s.text(8), s.text(9), s.text(10), s.text(11), s.text(12)};
            if (s.is_null(6)) {
                Dataset received = d;
                if (!s.is_null(7)) received.flaws = flaws_of_value(s.text(7));
                const Recorded r = lib.record({received}, {s.text(4), s.text(5)}, stamp).at(0);
                recorded.push_back({k, r});
                continue;
            }
            std::optional<std::int64_t> id = lib.find(k);
            if (!id) id = lib.record({d}, {}, stamp).at(0).id;
            const std::string edit_key = s.text(6);
            lib.save_edit(*id, {edit_key, s.text(7)}, stamp);
        }
        about_queue(path_, [&] { db->exec("DELETE FROM queued"); });
    });
    about_queue(path_, [&] { taken->commit(); });
    return recorded;
}

}  // namespace nivaro::library
