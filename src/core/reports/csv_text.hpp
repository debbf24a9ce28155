// The text of a CSV export.
#pragma once

#include <string>
#include <vector>

#include "core/model/dataset.hpp"
#include "core/model/series.hpp"
#include "core/model/summary.hpp"

namespace nivaro {

inline constexpr const char* kNoteNoTiltColumn = "Export csv without tilted field (not available)";

// The tilt column is present when "Firmware Version" reads as 1.28 or more.
inline bool csv_has_tilt_column(const Header& h) {
    return has_tilt_firmware(h);
}

// Summary lines, an empty line, the column line and one line per sample; LF line ends and no
// line break at the end.
std::string csv_text(const std::vector<SummaryLine>& summary_lines, const SampleSeries& series,
                     bool tilt_column);

}  // namespace nivaro
