#include "gui/reports/pdf_report.hpp"

#include <qcustomplot.h>
#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "core/link/dataset_store.hpp"
#include "core/model/number_format.hpp"
#include "core/model/series.hpp"
#include "core/model/summary.hpp"
#include "gui/reports/pdf_column_layout.hpp"
#include "gui/reports/pdf_merge.hpp"
#include "gui/reports/pdf_touchup.hpp"
#include "gui/reports/report_helper.hpp"
#include "gui/view/dataset_charts.hpp"
#include "nivaro_version.hpp"

namespace nivaro::reports {

namespace {

constexpr double kPointsPerCm = 72.0 / 2.54;
constexpr double kPointsPerInch = 72.0;
constexpr double kLineSpacing = 1.2;  // times the font size
// A column too long for its place is set smaller, down to this size.
constexpr double kSmallestColumnFontPt = 6;
// Fine enough that glyph advances are not visibly rounded. Qt rounds a font's size to whole
// device pixels, so the resolution is a whole multiple of 72: a point is 20 pixels and every
// font size of the page (16, 14, 12 and 11 pt) comes out exact (at 1200 dpi, 16 pt was 16.02).
constexpr int kResolutionDpi = 1440;
static_assert(kResolutionDpi % 72 == 0);
// ISO A4, 210 x 297 mm. Qt writes page sizes in whole points (595 x 842); the page box is set
// to the exact size after writing.
const QSizeF kA4Points(21.0 * kPointsPerCm, 29.7 * kPointsPerCm);

// Positions on the page in centimetres from the bottom-left corner, mapped to the painter's
// device units (y grows downwards there). Qt's PDF engine turns the page over about its height
// in whole points (842 for A4, whatever the exact size), so device y counts down from there:
// the bottom-left corner is the origin of the page box both before and after its exact size is
// set.
struct PageGeometry {
    double units_per_point;
    double page_height_pt;

    explicit PageGeometry(const QPaintDevice& device)
        : units_per_point(device.logicalDpiY() / kPointsPerInch),
          page_height_pt(std::round(device.height() / units_per_point)) {}

    double units(double points) const { return points * units_per_point; }
    // A point given in points from the bottom-left corner.
    QPointF at_pt(double x_pt, double y_pt) const {
        return {units(x_pt), units(page_height_pt - y_pt)};
    }
    QPointF at_cm(double x_cm, double y_cm) const {
        return at_pt(x_cm * kPointsPerCm, y_cm * kPointsPerCm);
    }
};

QFont report_font(bool bold, double size_pt) {
    QFont font(report_font_family());
    font.setPointSizeF(size_pt);
    font.setBold(bold);
    // The standard Helvetica metrics have no kerning; keep glyph positions unhinted.
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

const QColor kBlack(0, 0, 0);
const QColor kGrey = QColor::fromRgbF(0.6f, 0.6f, 0.6f);

void draw_string(QPainter& painter, const PageGeometry& page, double x_cm, double y_cm, bool bold,
                 double size_pt, const QString& text) {
    painter.setFont(report_font(bold, size_pt));
    painter.setPen(kBlack);
    painter.drawText(page.at_cm(x_cm, y_cm), text);
}

// The width of a report text in points, on the page's device.
TextWidth text_width_on(const QPainter& painter, const PageGeometry& page, bool bold) {
    auto metrics = std::make_shared<std::map<double, QFontMetricsF>>();
    QPaintDevice* device = painter.device();
    return [metrics, device, units = page.units_per_point, bold](const std::string& text,
                                                                 double size_pt) {
        auto it = metrics->find(size_pt);
        if (it == metrics->end())
            it = metrics->emplace(size_pt, QFontMetricsF(report_font(bold, size_pt), device)).first;
        return it->second.horizontalAdvance(QString::fromStdString(text)) / units;
    };
}

// The lines of a column at (x_cm, y_cm), fitted into `space` (see layout_column): the first
// baseline at y_cm, each next one 1.2 x size lower, a wrapped line in its line's colour.
void draw_column(QPainter& painter, const PageGeometry& page, double x_cm, double y_cm, bool bold,
                 double size_pt, const std::vector<ColumnLine>& lines, ColumnSpace space) {
    std::vector<std::string> texts;
    texts.reserve(lines.size());
    for (const ColumnLine& line : lines) texts.push_back(line.text);
    space.top_baseline_pt = y_cm * kPointsPerCm;
    const ColumnLayout layout = layout_column(texts, space, size_pt, kSmallestColumnFontPt,
                                              text_width_on(painter, page, bold));
    painter.setFont(report_font(bold, layout.size_pt));
    const double x_pt = x_cm * kPointsPerCm;
    for (const PlacedLine& placed : layout.lines) {
        painter.setPen(lines[placed.source].grey ? kGrey : kBlack);
        painter.drawText(page.at_pt(x_pt, placed.baseline_pt), QString::fromStdString(placed.text));
    }
}

// "page N of M" at the page's foot, right-aligned on the right margin, beside the advanced
// chart.
void draw_page_number(QPainter& painter, int number, int total) {
    const PageGeometry page(*painter.device());
    constexpr double kSizePt = 10;
    const QString text = QStringLiteral("page %1 of %2").arg(number).arg(total);
    const QFont font = report_font(false, kSizePt);
    const double width_pt =
        QFontMetricsF(font, painter.device()).horizontalAdvance(text) / page.units_per_point;
    const double right_pt = (21.0 - PAGE_MARGIN_CM) * kPointsPerCm;
    // The baseline leaves the descenders above the bottom margin.
    const double baseline_pt = PAGE_MARGIN_CM * kPointsPerCm + 0.3 * kSizePt;
    painter.setFont(font);
    painter.setPen(kBlack);
    painter.drawText(page.at_pt(right_pt - width_pt, baseline_pt), text);
}

// Where the three columns may go. The left column runs up to the "Detection:" heading while it
// is beside the right-hand columns (down to the results box), below them up to the right edge
// of the results box, and ends above the "Data Graph" heading. The right column ends a line
// above the results, which stay inside their box.
constexpr double kRightEdgeCm = 20.0;
constexpr double kResultsBoxBottomCm = 21.4;
ColumnSpace left_column_space() {
    ColumnSpace space;
    space.lowest_baseline_pt = 20.4 * kPointsPerCm;
    space.width_at = [](double baseline_pt, double size_pt) {
        const bool beside_results =
            baseline_pt + 0.75 * size_pt > kResultsBoxBottomCm * kPointsPerCm;
        return ((beside_results ? 11.0 : kRightEdgeCm) - 2.0) * kPointsPerCm;
    };
    return space;
}
ColumnSpace right_column_space() {
    ColumnSpace space;
    space.lowest_baseline_pt = 22.1 * kPointsPerCm + kLineSpacing * 11;
    space.width_at = [](double, double) { return (kRightEdgeCm - 12.0) * kPointsPerCm; };
    return space;
}
ColumnSpace result_column_space() {
    ColumnSpace space;
    space.lowest_baseline_pt = kResultsBoxBottomCm * kPointsPerCm + 0.25 * 11;
    space.width_at = [](double, double) { return (kRightEdgeCm - 12.0) * kPointsPerCm; };
    return space;
}

// The judgement under the results box, in the warning colour when a level is reached: the
// space between the box and the charts, as wide as the box.
const QColor kWarning(176, 0, 32);
void draw_judgement(QPainter& painter, const PageGeometry& page, const DatasetJudgement& judged) {
    const std::string text = judgement_text(judged);
    if (text.empty()) return;
    ColumnSpace space;
    space.top_baseline_pt = 20.8 * kPointsPerCm;
    space.lowest_baseline_pt = 19.9 * kPointsPerCm;
    space.width_at = [](double, double) { return (kRightEdgeCm - 11.2) * kPointsPerCm; };
    constexpr double kSizePt = 11;
    const ColumnLayout layout = layout_column({text}, space, kSizePt, kSmallestColumnFontPt,
                                              text_width_on(painter, page, true));
    painter.setFont(report_font(true, layout.size_pt));
    painter.setPen(judged.worst > Judgement::Within ? kWarning : kBlack);
    for (const PlacedLine& placed : layout.lines)
        painter.drawText(page.at_pt(11.2 * kPointsPerCm, placed.baseline_pt),
                         QString::fromStdString(placed.text));
}

// The chart area whose lower-left corner is at (x_cm, y_cm), in device units.
QRectF chart_target(const PageGeometry& page, double x_cm, double y_cm) {
    const double w_pt = CHART_WIDTH_INCH * kPointsPerInch;
    const double h_pt = CHART_HEIGHT_INCH * kPointsPerInch;
    return QRectF(page.at_pt(x_cm * kPointsPerCm, y_cm * kPointsPerCm + h_pt),
                  QSizeF(page.units(w_pt), page.units(h_pt)));
}

// The main or the advanced chart of `charts` into `target` on the page, as vectors.
void place_chart(view::DatasetCharts& charts, bool main, QCPPainter& painter,
                 const QRectF& target) {
    if (charts.figure_size_inches().isEmpty())
        throw std::logic_error("the charts have no figure to draw");
    if (main)
        charts.render_main(painter, target);
    else
        charts.render_adv(painter, target);
}

// The console notes drawing a dataset gives in the window too.
void print_series_notes(const SampleSeries& series, Notes& notes) {
    if (series.firmware_missing) notes.note(kNoteFirmwareMissing);
    notes.note_times(kNoteAbsMissing, series.abs_failures);
}

// Puts the figures back to the size they had when the report started.
class ChartSizeGuard {
  public:
    explicit ChartSizeGuard(view::DatasetCharts& charts)
        : charts_(charts), size_(charts.figure_size_inches()) {}
    ~ChartSizeGuard() { charts_.set_figure_size_inches(size_); }
    ChartSizeGuard(const ChartSizeGuard&) = delete;
    ChartSizeGuard& operator=(const ChartSizeGuard&) = delete;

  private:
    view::DatasetCharts& charts_;
    QSizeF size_;
};

}  // namespace

ReportPage snapshot_page(const DatasetStore& store, std::size_t index) {
    std::optional<Dataset> page = store.dataset(index);
    if (!page) throw std::out_of_range("no dataset " + std::to_string(index + 1));
    return std::move(*page);
}

std::vector<ReportPage> snapshot_pages(const DatasetStore& store) {
    return store.datasets();
}

PageColumns split_summary(const std::vector<SummaryLine>& lines) {
    PageColumns columns;
    bool detection_started = false;
    for (const SummaryLine& line : lines) {
        if (line.column == ReportColumn::Left) {
            columns.left.push_back({line.text, line.report_grey});
            continue;
        }
        // The right column starts with a blank line level with "Detection:".
        if (!detection_started) columns.right.push_back({});
        detection_started = true;
        if (line.column == ReportColumn::Result)
            columns.result.push_back({line.text, false});
        else
            columns.right.push_back({line.text, line.report_grey});
    }
    return columns;
}

QString report_font_family() {
    static const QString family = [] {
        // Installed under several foundries, the database lists "Nimbus Sans [urw]" and so on.
        const QStringList installed = QFontDatabase::families();
        for (const QString& candidate :
             {QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans")})
            for (const QString& family : installed)
                if (family == candidate || family.startsWith(candidate + QStringLiteral(" [")))
                    return candidate;
        return QString::fromLatin1(FONT);
    }();
    return family;
}

void fill_pdf(const ReportPage& page, QCPPainter& pdf_canvas, view::DatasetCharts& charts,
              Notes& notes, const std::vector<Limit>& limits) {
    QPaintDevice* device = pdf_canvas.device();
    if (!device) throw std::logic_error("fill_pdf needs an active painter");
    const PageGeometry geometry(*device);
    const int count_floor = count_floor_of(page.header);

    // 1. Title, subtitle (the time is read once, now) and the first heading.
    const QString now =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    draw_string(pdf_canvas, geometry, 7.8, 27, true, 16, QString::fromLatin1(kReportTitle));
    draw_string(pdf_canvas, geometry, 5.3, 26.5, false, 12,
                QStringLiteral("Generated at ") + now + QStringLiteral(" with Downloader ") +
                    QString::fromStdString(format_fixed2(NIVARO_APP_DOWNLOADER_VERSION)));
    draw_string(pdf_canvas, geometry, 1.5, 25.5, true, 14, QStringLiteral("General Information"));

    // 2-3. The summary lines in their three columns, the results box and "Detection:".
    const Summary summary = format_dataset_header(page.header, count_floor);
    const PageColumns columns = split_summary(summary.lines);
    draw_column(pdf_canvas, geometry, 2, 24.7, false, 11, columns.left, left_column_space());
    draw_column(pdf_canvas, geometry, 12, 24.7, false, 11, columns.right, right_column_space());
    draw_column(pdf_canvas, geometry, 12, 22.1, true, 11, columns.result, result_column_space());
    pdf_canvas.setPen(QPen(kBlack, geometry.units(1.0)));
    pdf_canvas.setBrush(Qt::NoBrush);
    pdf_canvas.drawRect(
        QRectF(geometry.at_cm(11.2, 21.4 + 1.2),
               QSizeF(geometry.units(9 * kPointsPerCm), geometry.units(1.2 * kPointsPerCm))));
    draw_string(pdf_canvas, geometry, 11.2, 24.7, false, 11, QStringLiteral("Detection:"));
    if (!limits.empty())
        draw_judgement(pdf_canvas, geometry, judge_dataset(page.header, count_floor, limits));

    // 4-8. Both charts of this dataset at the report size, as vectors.
    draw_string(pdf_canvas, geometry, 1.5, 19.7, true, 14, QStringLiteral("Data Graph"));
    charts.set_figure_size_inches(QSizeF(CHART_WIDTH_INCH, CHART_HEIGHT_INCH));
    SampleSeries series = derive_series(page.header, page.rows);
    print_series_notes(series, notes);
    charts.plot(page.header, std::move(series), count_floor);
    place_chart(charts, true, pdf_canvas, chart_target(geometry, LEFT_PADDING_CHART_CM, 10));
    draw_string(pdf_canvas, geometry, 1.5, 9.7, true, 14, QStringLiteral("Advanced Data"));
    place_chart(charts, false, pdf_canvas,
                chart_target(geometry, LEFT_PADDING_CHART_CM, ADV_CHART_BOTTOM_CM));
}

namespace {

// `count` pages from `page_list` as one document: the report's pages first + 1 to first + count
// of `total`.
QByteArray render_pages(const ReportPage* page_list, int count, int first, int total,
                        view::DatasetCharts& charts, Notes& notes, const ReportProgress& progress,
                        bool number_pages, const std::vector<Limit>& limits) {
    ChartSizeGuard restore_size(charts);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(QString::fromLatin1(kReportTitle));
        writer.setCreator(QStringLiteral("NIVARO Downloader ") + QString::fromLatin1(kVersionText));
        writer.setResolution(kResolutionDpi);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        // A QCPPainter so that the charts can draw straight into the page.
        QCPPainter painter;
        if (!painter.begin(&writer)) throw std::runtime_error("cannot start the PDF document");
        painter.setMode(QCPPainter::pmVectorized);
        for (int i = first; i < first + count; ++i) {
            if (progress && !progress(i, total)) return {};
            if (i > first && !writer.newPage()) throw std::runtime_error("cannot add a PDF page");
            fill_pdf(page_list[i - first], painter, charts, notes, limits);
            if (number_pages) draw_page_number(painter, i + 1, total);
        }
        if (!painter.end()) throw std::runtime_error("cannot finish the PDF document");
    }
    return touch_up_pdf(std::move(buffer.buffer()), kA4Points);
}

// How many of the last pages a helper process draws: half of what is left once its start-up
// (about as long as six pages) is taken off, or none when the report is too short for it.
int helper_share(int total) {
    constexpr int kStartUpPages = 6;
    if (total < report_helper_from_pages() || !can_merge_pdfs()) return 0;
    return std::max(0, (total - kStartUpPages) / 2);
}

}  // namespace

QByteArray render_report(const std::vector<ReportPage>& pages, view::DatasetCharts& charts,
                         Notes& notes, const ReportProgress& progress, bool number_pages,
                         const std::vector<Limit>& limits) {
    if (pages.empty()) return {};
    const int total = static_cast<int>(pages.size());
    int later = helper_share(total);
    ReportHelper helper;
    if (later > 0 && !helper.start(pages, total - later, later, total, number_pages, limits))
        later = 0;
    const int own = total - later;

    QElapsedTimer own_time;
    own_time.start();
    QByteArray document =
        render_pages(pages.data(), own, 0, total, charts, notes, progress, number_pages, limits);
    if (document.isEmpty()) return {};  // cancelled
    if (later > 0) {
        // The helper has fewer pages than this process drew: it is waited for as long as they
        // took (at least a few seconds for its start), then they are drawn here.
        const int wait_ms =
            static_cast<int>(std::max<qint64>(own_time.elapsed(), report_helper_least_wait_ms()));
        std::vector<std::string> helper_notes;
        const QByteArray rest = helper.finish(
            helper_notes, [&] { return !progress || progress(own, total); }, wait_ms);
        if (helper.cancelled()) return {};
        std::optional<QByteArray> merged;
        if (!rest.isEmpty()) {
            try {
                merged = merge_pdfs(document, rest, later);
                for (const std::string& line : helper_notes) notes.note(line);
            } catch (const std::runtime_error&) {
                // Not a document of its pages: they are drawn here instead.
            }
        }
        if (!merged) {
            // The helper failed: the same pages (and their notes), drawn here.
            const QByteArray own_rest = render_pages(pages.data() + own, later, own, total, charts,
                                                     notes, progress, number_pages, limits);
            if (own_rest.isEmpty()) return {};
            merged = merge_pdfs(document, own_rest, later);
        }
        document = std::move(*merged);
    }
    if (progress && !progress(total, total)) return {};
    return document;
}

QByteArray render_report_part(const std::vector<ReportPage>& pages, int first_number, int total,
                              bool number_pages, view::DatasetCharts& charts, Notes& notes,
                              const std::vector<Limit>& limits) {
    if (pages.empty() || first_number < 1 ||
        first_number - 1 + static_cast<int>(pages.size()) > total)
        throw std::invalid_argument("pages outside the report");
    return render_pages(pages.data(), static_cast<int>(pages.size()), first_number - 1, total,
                        charts, notes, {}, number_pages, limits);
}

}  // namespace nivaro::reports
