/*
 * Builds the CSV export in one string: the summary lines, an empty line, the column names, then a
 * row per sample. The put_ helpers write a field with its ";" into a row buffer and return the
 * position after it, so the calls chain in column order.
 */
#include "core/reports/csv_text.hpp"

#include "core/model/number_format.hpp"

namespace nivaro {

namespace {

char* put_value(char* p, double v) {
    p = write_repr(p, v);
    *p++ = ';';
    return p;
}

// A missing absorbance is written as "0", whatever value is stored.
char* put_abs(char* p, double v, bool missing) {
    if (missing)
        *p++ = '0';
    else
        p = write_repr(p, v);
    *p++ = ';';
    return p;
}

}  // namespace

std::string csv_text(const std::vector<SummaryLine>& summary_lines, const SampleSeries& s,
                     bool tilt_column) {
    std::string out;
    std::size_t head = 0;
    for (const auto& line : summary_lines) head += line.text.size() + 1;
    // Only an estimate, 80 bytes a row; a longer text still fits by reallocating.
    out.reserve(head + 128 + s.size() * 80);
    for (const auto& line : summary_lines) {
        out += line.text;
        out += '\n';
    }
    out += '\n';
    out +=
        "Elapsed(h);Fluorescence;Raw(430nm);Raw(610nm);Absorbance;Abs1(430nm);Abs2(610nm);"
        "Temperature;Heater Duty Cycle;";
    // The tilt flags exist only for firmware 1.28 and later; one test decides header and rows.
    const bool tilt = tilt_column && s.l_tilted.size() == s.size();
    if (tilt) out += "Tilted;";
    // Each row is put together in a small buffer and appended in one piece.
    char row[12 * (kMaxReprLength + 1)];
    // Each row starts with its line break, which ends the line before it and leaves none after the
    // last row.
    for (std::size_t i = 0; i < s.size(); ++i) {
        char* p = row;
        *p++ = '\n';
        const bool missing = s.l_abs_missing[i] != 0;
        p = put_value(p, s.l_elapsed_h[i]);
        p = put_value(p, s.l_fluorescence[i]);
        p = put_value(p, s.l_raw430[i]);
        p = put_value(p, s.l_raw610[i]);
        p = put_abs(p, s.l_absorbance[i], missing);
        p = put_abs(p, s.l_abs430[i], missing);
        p = put_abs(p, s.l_abs610[i], missing);
        p = put_value(p, s.l_temperature[i]);
        p = put_value(p, s.l_heaterDC[i]);
        if (tilt) {
            *p++ = s.l_tilted[i] ? '1' : '0';
            *p++ = ';';
        }
        out.append(row, static_cast<std::size_t>(p - row));
    }
    return out;
}

}  // namespace nivaro
