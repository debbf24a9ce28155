/*
 * Builds the CSV text of one sample series in memory: the summary lines, an empty line, the column
 * header and one row per sample. Two small helpers write a number together with its semicolon, so
 * the last field of a row ends in a separator too.
 */
#include "reports/csv_text.hpp"

#include "model/number_format.hpp"

namespace nivaro {

namespace {

// A missing absorbance is written as a plain 0, whatever v holds, so the row keeps its columns.
void append_abs(std::string& out, double v, bool missing) {
    if (missing)
        out += '0';
    else
        append_repr(out, v);
    out += ';';
}

void append_value(std::string& out, double v) {
    append_repr(out, v);
    out += ';';
}

}  // namespace

std::string csv_text(const std::vector<std::string>& summary_lines, const SampleSeries& s,
                     bool tilt_column) {
    std::string out;
    std::size_t head = 0;
    for (const auto& line : summary_lines) head += line.size() + 1;
    // The reservation only saves reallocations: 128 covers the empty line and the header (119
    // bytes with the tilt column), 80 is an estimate per row.
    out.reserve(head + 128 + s.size() * 80);
    for (const auto& line : summary_lines) {
        out += line;
        out += '\n';
    }
    out += '\n';
    out += "Elapsed(h);Fluorescence;Raw(430nm);Raw(610nm);Absorbance;Abs1(430nm);Abs2(610nm);"
           "Temperature;Heater Duty Cycle;";
    // The tilt flags exist only for firmware 1.28 and later; one test decides header and rows.
    const bool tilt = tilt_column && s.l_tilted.size() == s.size();
    if (tilt) out += "Tilted;";
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The line feed goes before each row, so the text ends without one.
        out += '\n';
        const bool missing = s.l_abs_missing[i] != 0;
        append_value(out, s.l_elapsed_h[i]);
        append_value(out, s.l_fluorescence[i]);
        append_value(out, s.l_raw430[i]);
        append_value(out, s.l_raw610[i]);
        append_abs(out, s.l_absorbance[i], missing);
        append_abs(out, s.l_abs430[i], missing);
        append_abs(out, s.l_abs610[i], missing);
        append_value(out, s.l_temperature[i]);
        append_value(out, s.l_heaterDC[i]);
        if (tilt) {
            out += s.l_tilted[i] ? '1' : '0';
            out += ';';
        }
    }
    return out;
}

}  // namespace nivaro
