// The PDF report: one A4 page per dataset with its summary lines and both charts as vectors.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/model/dataset.hpp"
#include "core/model/limits.hpp"
#include "core/model/notes.hpp"
#include "core/model/summary.hpp"

class QCPPainter;

namespace nivaro {
class DatasetStore;
}
namespace nivaro::view {
class DatasetCharts;
}

namespace nivaro::reports {

inline constexpr double LEFT_PADDING_CHART_CM = 1;
// Printers clip about 4-5 mm at the paper's edges: nothing is drawn closer than this.
inline constexpr double PAGE_MARGIN_CM = 0.5;
// The advanced chart's lower edge, on the margin (the chart's own axis title lies above it).
inline constexpr double ADV_CHART_BOTTOM_CM = PAGE_MARGIN_CM;
inline constexpr double CHART_WIDTH_INCH = 6;
inline constexpr double CHART_HEIGHT_INCH = 3;
// The standard PDF faces the page asks for; drawn with an embedded metric-compatible face.
inline constexpr const char* FONT = "Helvetica";
inline constexpr const char* FONT_BOLD = "Helvetica-Bold";

inline constexpr const char* kReportTitle = "Measurement Result";

// What one page needs of a dataset, copied out of the store so that drawing needs no lock.
using ReportPage = Dataset;

// Copies out of the store. snapshot_page throws std::out_of_range for a bad index.
ReportPage snapshot_page(const DatasetStore& store, std::size_t index);
std::vector<ReportPage> snapshot_pages(const DatasetStore& store);

struct ColumnLine {
    std::string text;
    bool grey = false;  // superseded by the user's calibration or manual detection time
};

// The three text columns of a page.
struct PageColumns {
    std::vector<ColumnLine> left;    // general lines
    std::vector<ColumnLine> right;   // a blank line level with "Detection:", then detection lines
    std::vector<ColumnLine> result;  // count lines, inside the results box
};

// Hands the summary lines out to the columns, in order.
PageColumns split_summary(const std::vector<SummaryLine>& lines);

// The face drawn for FONT / FONT_BOLD: "Nimbus Sans", else "Liberation Sans", else whatever
// the font configuration substitutes for "Helvetica".
QString report_font_family();

// Lays out the page of `page` on the current page of the document `pdf_canvas` paints on
// (A4 without margins). Counts and marker texts use the page's own count floor. Neither
// starts nor ends a page; leaves the charts at the report size showing this dataset. The
// painter is a QCPPainter so that the charts draw straight into the page as vectors. When one
// of `limits` applies to the dataset, its judgement stands under the results box; a page that
// no limit applies to is drawn as without limits.
void fill_pdf(const ReportPage& page, QCPPainter& pdf_canvas, view::DatasetCharts& charts,
              Notes& notes, const std::vector<Limit>& limits = {});

// Called before each page (done = pages laid out so far) and once at the end; false cancels.
using ReportProgress = std::function<bool(int done, int total)>;

// The whole document, one page per entry, built in memory; with `number_pages` (the report of
// all datasets) each page's foot says "page N of M". Empty when `pages` is empty or the
// progress callback cancelled. The charts get their former size back on every path (also when
// a page throws, which propagates).
QByteArray render_report(const std::vector<ReportPage>& pages, view::DatasetCharts& charts,
                         Notes& notes, const ReportProgress& progress = {},
                         bool number_pages = false, const std::vector<Limit>& limits = {});

// The pages of a helper process (see report_helper.hpp): `pages` drawn as pages first_number
// to first_number + size - 1 of a report of `total`, as a document of their own.
QByteArray render_report_part(const std::vector<ReportPage>& pages, int first_number, int total,
                              bool number_pages, view::DatasetCharts& charts, Notes& notes,
                              const std::vector<Limit>& limits = {});

}  // namespace nivaro::reports
