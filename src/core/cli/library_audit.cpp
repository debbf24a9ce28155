/*
 * Prints, checks and changes the audit trail of an open library. One list of columns and one
 * function that cuts a row into cells feed both the CSV and the JSON form, while the table for
 * reading picks its own columns. A change first gets its reason from change_reason, and the stamp
 * made from that reason is saved with it. The history file takes two steps: check_history_file
 * prepares the folder and looks for a refusal, then write_history_file picks the datasets, builds
 * the text and commits it. The run functions return 0 when the output stream is still good at the
 * end, 1 on a failure and 2 for bad usage.
 */
#include "core/cli/library_audit.hpp"

#include <ostream>

#include "core/cli/convert.hpp"
#include "core/cli/listing.hpp"
#include "core/cli/output_plan.hpp"
#include "core/cli/printable.hpp"
#include "core/model/dataset_edits.hpp"
#include "core/platform/path_text.hpp"
#include "core/reports/batch_writer.hpp"
#include "core/reports/file_writer.hpp"
#include "core/reports/results_table.hpp"

namespace nivaro::cli {

namespace {

using library::HistoryRow;

// run_edit compares these header fields and no others, so a new kind of edit needs its key here,
// or its change is neither saved nor shown.
constexpr std::string_view kUserKeys[] = {key::kLabel, key::kCalibrationEdit, key::kFluoManual,
                                          key::kAbsManual};
constexpr const char* kHistoryFile = "Nivaro_history.csv";

// The order is that of history_cells: heads and cells are matched by position, in the CSV and in
// the JSON.
const std::vector<std::string>& history_columns() {
    static const std::vector<std::string> c = {
        "Row",    "Dataset", "Changed At (UTC)", "Local Offset", "Changed By", "Computer", "What",
        "Before", "After",   "Reason",           "Hash"};
    return c;
}

// Row and Dataset must stay first and second, since run_history writes those two positions as JSON
// numbers. A row that belongs to no dataset gets an empty second cell.
std::vector<std::string> history_cells(const HistoryRow& r) {
    return {std::to_string(r.id),
            r.dataset_id ? std::to_string(*r.dataset_id) : std::string(),
            r.stamp.changed_at,
            r.stamp.local_offset,
            r.stamp.changed_by,
            r.stamp.computer,
            r.key,
            r.before,
            r.after,
            r.stamp.reason,
            r.hash};
}

// Counts UTF-8 characters, not bytes: a byte of the form 10xxxxxx continues a character and is
// skipped. "é" is C3 A9; C3 is counted, A9 is not, so the result is 1.
std::size_t code_points(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xc0) != 0x80) ++n;
    return n;
}

// The reason given, cleaned as a label is; blanks alone are no reason.
std::string reason_text(const std::optional<std::string>& given) {
    if (!given) return {};
    std::string r = label_text(*given);
    const std::size_t first = r.find_first_not_of(' ');
    // Must come before the substr, which throws when its start is npos.
    if (first == std::string::npos) return {};
    // For "  new lamp " the first non-blank is at 2 and the last at 9, so 9 - 2 + 1 = 8 characters
    // are kept: "new lamp".
    return r.substr(first, r.find_last_not_of(' ') - first + 1);
}

std::string shown_value(const std::string& v) {
    return v.empty() ? "(none)" : v;
}

// The check and the write both take the path from here, so the file that was checked is the file
// that gets written.
std::string history_path(const LibraryOptions& o) {
    return platform::text_of(platform::path_of(o.exports.out_dir) / kHistoryFile);
}

// A new field of the filter must be tested here too, or write_history_file would take an export
// filtered by it alone for an unfiltered one and write the whole history.
bool filters_nothing(const library::Filter& f) {
    return f.label.empty() && f.serial.empty() && f.text.empty() && f.type.empty() &&
           f.since.empty() && f.until.empty() && f.ids.empty();
}

}  // namespace

std::string history_csv(const std::vector<HistoryRow>& rows) {
    std::string out;
    const auto& head = history_columns();
    for (std::size_t i = 0; i < head.size(); ++i) out += (i ? ";" : "") + head[i];
    out += '\n';
    for (const HistoryRow& r : rows) {
        const auto cells = history_cells(r);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i) out += ';';
            out += results_table_field(label_text(cells[i]));
        }
        out += '\n';
    }
    return out;
}

int run_history(const LibraryOptions& o, library::Library& lib, std::ostream& out) {
    // Without ids this is the whole history, not an empty one.
    const std::vector<HistoryRow> rows = lib.history(o.ids);
    if (o.format == ListFormat::Csv) {
        out << history_csv(rows);
    } else if (o.format == ListFormat::Json) {
        const auto& head = history_columns();
        out << "[";
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const auto cells = history_cells(rows[r]);
            out << (r ? ",\n " : "\n ") << "{";
            for (std::size_t i = 0; i < cells.size(); ++i) {
                out << (i ? ", " : "") << json_string(head[i]) << ": ";
                // The row number goes out bare, as does the dataset number when there is one; an
                // empty dataset cell becomes null, because nothing after the colon would not be
                // valid JSON.
                if (i == 0 || (i == 1 && !cells[i].empty()))
                    out << cells[i];
                else if (i == 1)
                    out << "null";
                else
                    out << json_string(cells[i]);
            }
            out << "}";
        }
        // Without rows the output is "[]" on one line; otherwise the closing bracket gets a line
        // of its own.
        out << (rows.empty() ? "]\n" : "\n]\n");
    } else {
        std::vector<std::vector<std::string>> table = {{"Changed At (UTC)", "Dataset", "Changed By",
                                                        "Computer", "What", "Before → After",
                                                        "Reason"}};
        for (const HistoryRow& r : rows)
            table.push_back({r.stamp.changed_at + (r.stamp.local_offset.empty()
                                                       ? std::string()
                                                       : " (" + r.stamp.local_offset + ")"),
                             r.dataset_id ? std::to_string(*r.dataset_id) : std::string("-"),
                             r.stamp.changed_by, r.stamp.computer, r.key,
                             shown_value(r.before) + " → " + shown_value(r.after), r.stamp.reason});
        print_text_table(table, out);
    }
    // Buffered text may fail only when it is written out, so the flush comes before the stream's
    // state decides the exit status.
    out.flush();
    return out ? 0 : 1;
}

int run_verify(library::Library& lib, std::ostream& out, std::ostream& err) {
    const library::Verification v = lib.verify();
    if (!v.problem.empty()) {
        err << "nivaro-cli library verify: " << printable(v.problem) << '\n';
        return 1;
    }
    out << "library verified: " << v.history_rows << " history rows and " << v.datasets
        << " datasets as the program wrote them\n";
    out.flush();
    return out ? 0 : 1;
}

// An empty text is a valid result: no reason was given and none is needed. Callers must test the
// optional itself and not the text.
std::optional<std::string> change_reason(const std::optional<std::string>& given,
                                         library::Library& lib, std::string_view me,
                                         std::ostream& err) {
    std::string reason = reason_text(given);
    // Measured after cleaning and trimming, in characters, so blanks around the reason and the
    // extra bytes of accented letters don't count against the limit.
    if (code_points(reason) > kMaxLabelLength) {
        err << me << "a reason has at most " << kMaxLabelLength << " characters\n";
        return std::nullopt;
    }
    if (reason.empty() && lib.ask_for_reason()) {
        err << me << "this library asks for a reason with every change: add --reason TEXT\n";
        return std::nullopt;
    }
    return reason;
}

int run_edit(const LibraryOptions& o, library::Library& lib, std::ostream& out, std::ostream& err) {
    constexpr const char* me = "nivaro-cli library edit: ";
    const std::optional<std::string> checked = change_reason(o.reason, lib, me, err);
    if (!checked) return 2;
    const std::string& reason = *checked;
    const std::optional<Dataset> current = lib.dataset(o.edit_id);
    if (!current) {
        err << me << "the library holds no dataset " << o.edit_id << '\n';
        return 1;
    }
    // The window's rules, on the dataset as it stands with its saved edits.
    Dataset edited = *current;
    // Works on a copy of each edit, since its dataset number is set here. The edits build on each
    // other in the order given, and the first refusal returns before anything is saved.
    for (Edit e : o.edits) {
        e.dataset = static_cast<std::size_t>(o.edit_id);
        if (std::string why = apply_edit_to(edited, e); !why.empty()) {
            err << me << printable(why) << '\n';
            return 2;
        }
    }
    // The end result is compared with the stored dataset, not edit by edit: a label taken from A
    // to B and back to A in one command leaves nothing to save.
    std::vector<UserEdit> changes;
    for (std::string_view k : kUserKeys) {
        const std::string_view after = text_or_empty(edited.header, k);
        // A missing field and an empty one count as equal here.
        if (text_or_empty(current->header, k) != after) changes.push_back({k, std::string(after)});
    }
    // One stamp for the whole command, so its changes share the same time and reason in the
    // history.
    const library::ChangeStamp stamp = library::stamp_now(reason);
    lib.write_together([&] {
        for (const UserEdit& c : changes) lib.save_edit(o.edit_id, c, stamp);
    });
    if (changes.empty()) out << "dataset " << o.edit_id << ": nothing changed\n";
    // `current` was read before the save, so it still holds the old values for the left side of
    // the arrow.
    for (const UserEdit& c : changes)
        out << "dataset " << o.edit_id << ": " << c.key << " "
            << printable(shown_value(std::string(text_or_empty(current->header, c.key)))) << " → "
            << printable(shown_value(c.value)) << '\n';
    out.flush();
    return out ? 0 : 1;
}

int run_settings(const LibraryOptions& o, library::Library& lib, std::ostream& out,
                 std::ostream& err) {
    // Asks whether the setting was given at all, not whether it is yes: turning it off comes
    // through here too.
    if (o.ask_for_reason) {
        // Judged by the setting as it stands before the change, so switching the rule off needs a
        // reason while the rule is on.
        const std::optional<std::string> reason =
            change_reason(o.reason, lib, "nivaro-cli library settings: ", err);
        if (!reason) return 2;
        lib.set_ask_for_reason(*o.ask_for_reason, library::stamp_now(*reason));
    } else if (o.reason) {
        err << "nivaro-cli library settings: --reason goes with a change of a setting\n";
        return 2;
    }
    // Read back from the library, so the line shows the state after a change as well as without
    // one.
    out << "ask-for-reason: " << (lib.ask_for_reason() ? "yes" : "no") << '\n';
    out.flush();
    return out ? 0 : 1;
}

std::string check_history_file(const LibraryOptions& o) {
    // The folder is created before the plan is checked, so it may remain even if the file is then
    // refused. The message carries its own line end.
    if (std::string why = ensure_directory(o.exports.out_dir); !why.empty())
        return "cannot create the folder " + printable(o.exports.out_dir) + ": " + why + '\n';
    return check_plan({PlannedFile{PlannedFile::Kind::ResultsTable, std::nullopt, history_path(o)}},
                      o.exports.force);
}

int write_history_file(const LibraryOptions& o, library::Library& lib, std::ostream& out,
                       std::ostream& err) {
    std::vector<std::int64_t> ids;
    if (!filters_nothing(o.filter)) {
        for (const library::Entry& e : lib.list(o.filter)) ids.push_back(e.id);
        // Has to stop here: an empty list of ids would ask the library for the whole history, the
        // opposite of a filter that matches nothing.
        if (ids.empty()) {
            err << "nivaro-cli library export: no dataset of the library matches\n";
            return 1;
        }
    }
    const std::string path = history_path(o);
    BatchWriter writer(o.exports.out_dir, o.exports.force, 1);
    WriteResult w = writer.add(path, history_csv(lib.history(ids)));
    // The commit runs only if the add succeeded, and its result replaces that of the add, so the
    // one test below covers a failure of either step.
    if (w.written()) w = writer.commit([&](const std::string& p) { out << printable(p) << '\n'; });
    if (!w.written()) {
        err << "nivaro-cli library export: cannot write " << printable(path) << ": " << w.reason
            << '\n';
        return 1;
    }
    out.flush();
    return out ? 0 : 1;
}

}  // namespace nivaro::cli
