/*
 * Turns a dataset into plain lines and back, and derives from it an identity, a sortable start
 * time and the summary cells of a library entry. The lines leave out the user's keys, so the hash
 * in key_of stays the same whatever the user edits. To rebuild a summary, dataset_from_lines
 * replays the lines, apply_saved_edits puts the edits into the header, and fill_summary then reads
 * the figures from it; that order matters, because fill_summary sees only what the header holds.
 */
#include "core/library/dataset_identity.hpp"

#include <cmath>
#include <limits>

#include "core/link/capture.hpp"
#include "core/link/stream_parser.hpp"
#include "core/model/calendar.hpp"
#include "core/model/number_format.hpp"
#include "core/model/summary.hpp"
#include "core/reports/results_table.hpp"

namespace nivaro::library {

namespace {

bool is_user_key(std::string_view k) {
    return k == key::kLabel || k == key::kCalibrationEdit || k == key::kFluoManual ||
           k == key::kAbsManual;
}

bool digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A count text of the summary as a number: "≤ 12" reads 12, "1.20e+07" reads 1.2e7.
double count_number(std::string_view text) {
    constexpr std::string_view at_most = "\u2264 ";
    if (text.substr(0, at_most.size()) == at_most) text.remove_prefix(at_most.size());
    double v = 0;
    // Text that is empty or does not parse gives NaN below, so a missing count cannot pass for a
    // count of 0.
    if (!text.empty() && parse_decimal(text, v)) return v;
    return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

// This text is what key_of hashes: any change to the separators, the order or the keys left out
// gives a dataset already held another hash, and so another identity.
std::string dataset_lines(const Dataset& d) {
    std::string out;
    for (const auto& [k, v] : d.header) {
        if (is_user_key(k)) continue;
        out.append(k).append(":").append(v).append("\n");
    }
    for (const Row& r : d.rows) {
        for (std::size_t i = 0; i < Row::kFields; ++i) {
            if (i) out += ',';
            out.append(r[i]);
        }
        out += ";\n";
    }
    return out;
}

DatasetKey key_of(const Dataset& d) {
    return {std::string(text_or_empty(d.header, key::kSerial)),
            std::string(text_or_empty(d.header, key::kTimeStart)), lines_hash(dataset_lines(d))};
}

Dataset dataset_from_lines(std::string_view lines) {
    DownloadState state;
    std::string closed(lines);
    closed += kSilenceLine;  // the delimiter that closes it, whatever the end of bytes does
    closed += '\n';
    replay_capture(state, closed);
    // A dataset without rows leaves no dataflag: the delimiter closes nothing. Keep its header.
    if (state.size() == 0) {
        state.header_current.erase(std::string(key::kDataSet));  // the delimiter added above
        return Dataset{state.header_current, {}};
    }
    // Only the first dataset is returned: the lines are expected to hold a single one, as
    // dataset_lines writes them.
    std::vector<Dataset> all = to_datasets(std::move(state));
    return std::move(all.front());
}

std::string lines_hash(std::string_view lines) {
    std::uint64_t h = 1469598103934665603ull;
    // Read as unsigned, so that a byte above 127 is not sign-extended and hashes alike where char
    // is signed and where it is not.
    for (unsigned char c : lines) {
        h ^= c;
        h *= 1099511628211ull;
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string out(16, '0');
    // Filled from the last digit back, four bits at a time, so a small hash keeps its leading
    // zeros and the text is always 16 digits.
    for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<std::size_t>(i)] = hex[h & 15];
    return out;
}

std::string start_key(std::string_view t) {
    // "YYYY/MM/DD HH:MM:SS" with "/" or "-" between the date's parts; seconds optional.
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    if (t.size() < 10) return {};
    const std::string_view y = t.substr(0, 4), m = t.substr(5, 2), d = t.substr(8, 2);
    const char s1 = t[4], s2 = t[7];
    if (!digits(y) || !digits(m) || !digits(d) || s1 != s2 || (s1 != '/' && s1 != '-')) return {};
    std::string key = std::string(y) + "-" + std::string(m) + "-" + std::string(d);
    std::string_view rest = t.substr(10);
    // The shortest time accepted is " 15:59", six characters, which gives "15:59:00"; a rest that
    // does not fit counts as midnight. The fixed width makes keys sort as text in time order.
    if (rest.size() >= 6 && (rest[0] == ' ' || rest[0] == 'T') && digits(rest.substr(1, 2)) &&
        rest[3] == ':' && digits(rest.substr(4, 2))) {
        key += " " + std::string(rest.substr(1, 5));
        key += rest.size() >= 9 && rest[6] == ':' && digits(rest.substr(7, 2))
                   ? ":" + std::string(rest.substr(7, 2))
                   : ":00";
    } else {
        key += " 00:00:00";
    }
    return key;
}

void fill_summary(Entry& e, const Header& h) {
    // The results table's cells are exactly what the summary shows.
    const std::vector<std::string> c = results_table_row(1, h);
    // The numbers are column positions in results_table_row: a column added or moved there must be
    // followed here.
    e.serial = c[1];
    e.start_time = c[2];
    e.label = c[3];
    e.type = c[4];
    e.calibration = c[9];
    e.fluo_detection = c[13];
    e.abs_detection = c[15];
    e.ecoli_count = c[17];
    e.tc_count = c[19];
    e.entero_count = c[21];
    e.count_floor = count_floor_of(h);
    // The same precedence as first_count. With all three empty this is the empty coliform text,
    // and count_value becomes NaN.
    const std::string& first = !e.ecoli_count.empty()    ? e.ecoli_count
                               : !e.entero_count.empty() ? e.entero_count
                                                         : e.tc_count;
    e.count_value = count_number(first);
    e.start_key = start_key(e.start_time);
}

bool is_revert(const UserEdit& edit) {
    if (edit.key == key::kCalibrationEdit) return edit.value.empty();
    if (edit.key == key::kFluoManual || edit.key == key::kAbsManual) {
        double v = 0;
        // Written as !(v > 0) so that NaN counts as a revert too, along with 0, negative times and
        // text that is no number.
        return !parse_decimal(edit.value, v) || !(v > 0);
    }
    return false;
}

std::string utc_text(std::int64_t t) {
    return calendar::utc_text(t);
}

void apply_saved_edits(Header& h, const std::vector<UserEdit>& edits) {
    for (const UserEdit& e : edits) {
        // Caught for each edit, so one that is refused does not keep those after it from being
        // applied.
        try {
            apply_edit(h, e);
        } catch (const std::invalid_argument&) {
            // A key this version does not know: skipped, kept in the library.
        }
    }
}

}  // namespace nivaro::library
