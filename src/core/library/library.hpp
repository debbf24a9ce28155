// The lab library: every dataset the program received or was given, kept once, with the
// user's edits. A small interface, so that a shared server database can stand behind it later;
// open_library (sqlite_library.hpp) gives the one kept in a local file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/dataset.hpp"
#include "core/model/dataset_edits.hpp"
#include "core/model/limits.hpp"

namespace nivaro::library {

// A library that cannot be used: damaged, written by a newer program, locked for too long, a
// full disk. `what()` is a sentence for the user.
class LibraryError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Where a dataset came from: a capture file and when it was downloaded.
struct Source {
    std::string file;           // the capture file; empty when there is none
    std::string downloaded_at;  // UTC, "YYYY-MM-DDTHH:MM:SSZ"
};

// What identifies a dataset as received: its instrument, its start and a hash of its lines.
struct DatasetKey {
    std::string serial;
    std::string start_time;
    std::string lines_hash;
};

// When, by whom and why a change was made: taken when the user makes it, and kept with it while
// it waits in the queue.
struct ChangeStamp {
    std::string changed_at;    // UTC, "YYYY-MM-DDTHH:MM:SSZ"
    std::string local_offset;  // the computer's offset from UTC then, "+01:00"; empty: unknown
    std::string changed_by;    // the system's user name
    std::string computer;      // the computer's name
    std::string reason;        // the user's words; may be empty
};

// Now, by this user on this computer (platform::current_identity).
ChangeStamp stamp_now(std::string reason = {});

// The history's key of a dataset's first receipt; its value after is the source file.
inline constexpr std::string_view kReceivedKey = "Received";
// The history's key of what was damaged on the way in when a dataset first came, written
// right after its receipt when there was damage: "1 damaged line dropped" (flaws_text).
inline constexpr std::string_view kDamagedKey = "Damaged lines";
// The history's key of the setting "Ask for a reason with every change" ("yes" or "").
inline constexpr std::string_view kAskReasonKey = "Ask for a reason";
// The history's key of a change to the lab's limit NAME: "Limit NAME".
inline constexpr std::string_view kLimitKeyPrefix = "Limit ";

// One row of the history: a change of one key of a dataset (no dataset for a setting), never
// changed or removed once written. A value "" is none (no override, no manual time).
struct HistoryRow {
    std::int64_t id = 0;
    std::optional<std::int64_t> dataset_id;
    ChangeStamp stamp;
    std::string key;
    std::string before;
    std::string after;
    std::string hash;  // over this row and the row before it (history_chain.hpp)
};

// What `verify` found: empty `problem` when the history and every dataset are as the program
// wrote them, else the first one changed outside it.
struct Verification {
    std::string problem;
    std::size_t history_rows = 0;
    std::size_t datasets = 0;
};

// What recording one dataset did.
struct Recorded {
    std::int64_t id = 0;
    bool is_new = false;  // the library did not hold it before
};

// A saved download as the first-start import saw it: a changed file is another one.
struct SavedDownloadMark {
    std::string path;
    std::uint64_t size = 0;
    std::string modified;  // UTC, "YYYY-MM-DDTHH:MM:SSZ"
};

// One dataset as the library lists it: what its summary shows, with the edits in effect.
struct Entry {
    std::int64_t id = 0;
    std::string serial;
    std::string start_time;  // as the instrument wrote it
    std::string start_key;   // "YYYY-MM-DD HH:MM:SS" when the start time reads as a date
    std::string label;
    std::string type;         // measurement type of the calibration in effect
    std::string calibration;  // the calibration code in effect
    std::string fluo_detection;
    std::string abs_detection;
    std::string ecoli_count;
    std::string tc_count;
    std::string entero_count;
    double count_value = 0;  // the type's first count as a number (NaN when none)
    int count_floor = 0;
    bool edited = false;
    std::string source_file;  // the first source
    std::string downloaded_at;
};

// Which datasets to list. Empty fields do not filter.
struct Filter {
    std::string label;              // part of the label (case-insensitive for ASCII)
    std::string serial;             // the whole serial
    std::string text;               // part of the label or the serial
    std::string type;               // the whole measurement type
    std::string since;              // "YYYY-MM-DD": started that day or later
    std::string until;              // "YYYY-MM-DD": started that day or earlier
    std::vector<std::int64_t> ids;  // only these
};

// The column a list of ids is ordered by. Rows that tie follow the library's order: the start
// (the start time as written when it reads as no date), the instrument, the id.
enum class SortColumn {
    Serial,
    Start,
    Label,
    Type,
    Calibration,
    FluoDetection,
    AbsDetection,
    Count,  // the type's first count; datasets without one come after every count
    Edited,
    Source
};

struct ListOrder {
    SortColumn column = SortColumn::Start;
    bool descending = false;  // the whole order reversed, ties included
};

// One point of a trend: a dataset's count at its start time.
struct TrendPoint {
    std::int64_t id = 0;
    std::string label;
    std::string start_key;
    double count = 0;
    int count_floor = 0;
    // What the point is judged by: the measurement type in effect, and the count as the
    // summary shows it ("≤ 1" for a non-detect).
    std::string type;
    std::optional<ShownCount> shown;
};

class Library {
  public:
    virtual ~Library() = default;

    // Records the datasets of one download or file, as received (the user's keys in their
    // headers are ignored), in one transaction. A dataset held already gains the source only.
    // A new dataset gains a "Received" row in the history with `stamp`, and a "Damaged lines"
    // row when lines of it were damaged on the way in (its flaws).
    virtual std::vector<Recorded> record(const std::vector<Dataset>& datasets, const Source& source,
                                         const ChangeStamp& stamp) = 0;
    std::vector<Recorded> record(const std::vector<Dataset>& datasets, const Source& source) {
        return record(datasets, source, stamp_now());
    }
    // The program moved the capture file `from` to `to`: the sources that name it name the new
    // file (the history keeps what was written when each dataset came).
    virtual void move_source(const std::string& from, const std::string& to) = 0;
    // The library's id of a dataset as received, when it holds it.
    virtual std::optional<std::int64_t> find(const Dataset& dataset) = 0;
    virtual std::optional<std::int64_t> find(const DatasetKey& key) = 0;
    // The saved edits of a dataset, to apply in this order.
    virtual std::vector<UserEdit> edits(std::int64_t id) = 0;
    // Saves one edit with its history row in one transaction; an edit back to "none" (no
    // calibration override, a manual time of 0) ends the saved one. An edit that changes
    // nothing writes nothing.
    virtual void save_edit(std::int64_t id, const UserEdit& edit, const ChangeStamp& stamp) = 0;
    void save_edit(std::int64_t id, const UserEdit& edit) { save_edit(id, edit, stamp_now()); }
    // The history of the datasets `ids` (every row, settings too, when empty), oldest first.
    virtual std::vector<HistoryRow> history(const std::vector<std::int64_t>& ids) = 0;
    // Walks the history's chain of hashes and every dataset's lines and summary.
    virtual Verification verify() = 0;
    // The setting "Ask for a reason with every change", kept in the library so that every
    // program sees it; a change of it is a row of the history.
    virtual bool ask_for_reason() = 0;
    virtual void set_ask_for_reason(bool ask, const ChangeStamp& stamp) = 0;
    virtual std::vector<Entry> list(const Filter& filter) = 0;
    // The ids of the filtered datasets in `order`: what a table reads first, before the rows it
    // shows. `filter.ids` must be empty (std::invalid_argument otherwise).
    virtual std::vector<std::int64_t> list_ids(const Filter& filter, const ListOrder& order) = 0;
    // The dataset as received, with its saved edits applied.
    virtual std::optional<Dataset> dataset(std::int64_t id) = 0;
    // Counts over time of the filtered datasets that have one, oldest first.
    virtual std::vector<TrendPoint> trend(const Filter& filter) = 0;
    // Runs `writes` (records and edits through this library) holding the write lock, and
    // commits what they changed together: all of it, or nothing when one throws.
    virtual void write_together(const std::function<void()>& writes) = 0;
    // Whether the window's first start imported the saved downloads into this library, and
    // marking that it did.
    virtual bool saved_downloads_imported() = 0;
    // Marking it also forgets the saved downloads marked one by one below.
    virtual void mark_saved_downloads_imported() = 0;
    // Whether that import took in this saved download as it is now, and marking that it did:
    // an import stopped by a Quit or a crash goes on where it stopped at the next start.
    virtual bool saved_download_imported(const SavedDownloadMark& file) = 0;
    virtual void mark_saved_download_imported(const SavedDownloadMark& file) = 0;
    // The lab's limits in the order they were first set. Setting one of an existing name
    // replaces its levels in place; removing says whether there was one of that name. Each
    // change is a history row of no dataset ("Limit <name>", the limit before and after).
    virtual std::vector<Limit> limits() = 0;
    virtual void set_limit(const Limit& limit, const ChangeStamp& stamp) = 0;
    virtual bool remove_limit(const std::string& name, const ChangeStamp& stamp) = 0;
};

// `t` (seconds since 1970) as UTC "YYYY-MM-DDTHH:MM:SSZ", the same on every system.
std::string utc_text(std::int64_t t);

// Applies saved edits to a header; edits that no longer fit are skipped.
void apply_saved_edits(Header& h, const std::vector<UserEdit>& edits);

}  // namespace nivaro::library
