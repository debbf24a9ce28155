// The history's rows in a library file: appending one to the chain, the value in effect of each
// key, and the summary the list shows, which follows those values. Shared by the library and
// the lab-library server's sync, which appends the rows other computers wrote.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/library/library.hpp"
#include "core/library/sqlite_db.hpp"

namespace nivaro::library {

// The keys an edit may have, in the order they are applied.
inline constexpr std::string_view kEditKeys[] = {key::kLabel, key::kCalibrationEdit,
                                                 key::kFluoManual, key::kAbsManual};
// The key among kEditKeys named `name`; empty when it is none of them.
std::string_view edit_key_named(std::string_view name);

// The columns read_history_row reads, in its order.
inline constexpr const char* kHistoryColumns =
    "id, dataset_id, changed_at, local_offset, changed_by, computer, \"key\", \"before\","
    " \"after\", reason, hash";
HistoryRow read_history_row(const SqliteStatement& s);

// The order of a dataset's rows that decides the value in effect: the rows the lab-library
// server holds in its order (server_order), then the rows not yet sent, as written here. With
// no server it is the order the rows were written. `h` is the history, `o` server_order.
inline constexpr const char* kEffectOrder = "(o.seq IS NULL), o.seq, h.id";
// The same order reversed: the row in effect first.
inline constexpr const char* kEffectOrderLastFirst = "(o.seq IS NULL) DESC, o.seq DESC, h.id DESC";

// Appends rows to the history, each chained to the one before. Inside a write transaction: the
// last row read at the first append is still the last one when the rows are written, so it is
// read once for the many rows of an import.
class HistoryAppender {
  public:
    explicit HistoryAppender(SqliteDb& db);

    // Appends a row and returns its id. `uid`, when given, is the row's id on every computer (a
    // row written on another one keeps its own).
    std::int64_t append(std::optional<std::int64_t> dataset_id, const ChangeStamp& stamp,
                        std::string_view key, const std::string& before, const std::string& after,
                        const std::string& uid = {});

  private:
    SqliteDb& db_;
    SqliteStatement insert_;
    bool tail_read_ = false;
    std::int64_t last_id_ = 0;
    std::string last_hash_;
};

// Appends one row to the history, as HistoryAppender does, and returns its id.
std::int64_t append_history(SqliteDb& db, std::optional<std::int64_t> dataset_id,
                            const ChangeStamp& stamp, std::string_view key,
                            const std::string& before, const std::string& after,
                            const std::string& uid = {});

// The saved edits of a dataset in effect, to apply in kEditKeys' order.
std::vector<UserEdit> edits_in_effect(SqliteDb& db, std::int64_t id);
// The value of `key` in effect for the dataset; "" when none.
std::string value_in_effect(SqliteDb& db, std::int64_t id, std::string_view key);

// What the list shows of a dataset (label, figures, edited mark) made to follow its lines and
// the edits in effect. Throws LibraryError when there is no such dataset.
void refresh_summary(SqliteDb& db, std::int64_t id);
// The summary's columns bound from `first` on: label, type, calibration, detections, counts,
// count value and floor (ten values).
void bind_summary(SqliteStatement& s, int first, const Entry& e);

}  // namespace nivaro::library
