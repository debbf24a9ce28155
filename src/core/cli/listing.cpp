/*
 * Formats text for output: json_string quotes one value, print_text_table lays rows out in
 * columns. The table takes two passes, widths first and lines second, over cells already made
 * printable, so the widths match what is shown.
 */
#include "core/cli/listing.hpp"

#include <algorithm>
#include <ostream>

#include "core/cli/printable.hpp"

namespace nivaro::cli {

namespace {

// Width on a terminal: code points (the "≤" of a count is one column).
std::size_t columns_of(std::string_view s) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: "≤" is E2 89 A4 and counts
    // once.
    for (unsigned char c : s)
        if ((c & 0xc0) != 0x80) ++n;
    return n;
}

}  // namespace

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            static constexpr char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void print_text_table(const std::vector<std::vector<std::string>>& cells, std::ostream& out) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& r : cells) {
        rows.push_back({});
        for (const std::string& c : r) rows.back().push_back(printable(c));
    }
    std::vector<std::size_t> width;
    for (const auto& r : rows) {
        // Rows may differ in length; the widths grow to the longest.
        width.resize(std::max(width.size(), r.size()), 0);
        for (std::size_t i = 0; i < r.size(); ++i) width[i] = std::max(width[i], columns_of(r[i]));
    }
    for (const auto& r : rows) {
        std::string line;
        for (std::size_t i = 0; i < r.size(); ++i) {
            line += r[i];
            // Two blanks part the columns: a cell of 3 in a width of 5 gets 4.
            if (i + 1 < r.size()) line += std::string(width[i] - columns_of(r[i]) + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << '\n';
    }
}

}  // namespace nivaro::cli
