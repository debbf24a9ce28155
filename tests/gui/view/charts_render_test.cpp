// Rendering the charts off the screen: PNG screenshots of a real download for people to look
// at, and vector PDF output that leaves the on-screen charts as they were.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPdfWriter>

#include <fstream>
#include <iterator>

#include "charts_fixture.hpp"
#include "core/link/capture.hpp"
#include "core/link/dataset_store.hpp"
#include "core/model/summary.hpp"

namespace nivaro::test {
namespace {

// Paints both charts onto images and a PDF page through render_main and render_adv, and writes
// pictures for people to the screenshots folder of the build directory. The real datasets come
// from a capture file, read whole in binary mode so that its bytes reach replay_capture unchanged;
// a file that cannot be opened gives empty bytes, not an error at that point. The other tests draw
// ecoli_header(). The figure size in inches is state kept by the charts: it is set before
// rendering and stays until it is set again.
std::vector<Dataset> load_download() {
    std::ifstream in(std::string(NIVARO_TEST_DATA) + "/download-4-datasets.txt", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DownloadState state;
    replay_capture(state, bytes);
    return to_datasets(std::move(state));
}

// A chart painter on `device` as the PDF report starts it: vector mode.
struct VectorPainter : QCPPainter {
    explicit VectorPainter(QPaintDevice* device) : QCPPainter(device) {
        setMode(QCPPainter::pmVectorized);
    }
};

QImage render(view::DatasetCharts& charts, bool main_chart, QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage has undefined pixels. The white fill also gives the ink count below a known
    // background.
    image.fill(Qt::white);
    VectorPainter painter(&image);
    const QRectF target(QPointF(0, 0), QSizeF(size));
    if (main_chart)
        charts.render_main(painter, target);
    else
        charts.render_adv(painter, target);
    return image;
}

using ChartsRender = ChartsTest;

TEST_F(ChartsRender, ScreenshotsOfARealDownload) {
    const std::vector<Dataset> store = load_download();
    ASSERT_EQ(store.size(), 4u);
    const QString dir = QStringLiteral(NIVARO_BUILD_DIR) + QStringLiteral("/screenshots");
    // Saving an image does not create folders, so the path must exist first; mkpath also succeeds
    // when it is already there.
    ASSERT_TRUE(QDir().mkpath(dir));
    for (std::size_t i = 0; i < store.size(); ++i) {
        const Header& h = store[i].header;
        draw(h, derive_series(h, store[i].rows), count_floor_of(h));
        const QString stem = dir + QStringLiteral("/charts-dataset%1").arg(i + 1);
        // What the window shows, and what a 6 x 3 inch report page gets (at 2x).
        EXPECT_TRUE(main()->grab().save(stem + QStringLiteral("-main-screen.png")));
        EXPECT_TRUE(adv()->grab().save(stem + QStringLiteral("-adv-screen.png")));
        charts->set_figure_size_inches(QSizeF(6, 3));
        // 6 x 3 inches on 1200 x 600 pixels is 200 pixels per inch, twice the 100 used for the
        // screen.
        const QImage main_image = render(*charts, true, QSize(1200, 600));
        const QImage adv_image = render(*charts, false, QSize(1200, 600));
        EXPECT_TRUE(main_image.save(stem + QStringLiteral("-main-6x3.png")));
        EXPECT_TRUE(adv_image.save(stem + QStringLiteral("-adv-6x3.png")));
        // Goes back to the window's own size at 100 pixels per inch, so that the next dataset is
        // not drawn and grabbed with the 6 x 3 inch setting.
        charts->set_figure_size_inches(QSizeF(main()->width() / 100.0, main()->height() / 100.0));
        // Something was drawn: not a blank page.
        int inked = 0;
        // Looking at one pixel in four each way gives 300 * 150 = 45000 samples, of which a little
        // over 2 % must not be white.
        for (int y = 0; y < main_image.height(); y += 4)
            for (int x = 0; x < main_image.width(); x += 4)
                if (main_image.pixel(x, y) != qRgb(255, 255, 255)) ++inked;
        EXPECT_GT(inked, 1000);
    }
}

TEST_F(ChartsRender, FigureSizeAppliesToRenderingOnly) {
    draw(ecoli_header());
    const QSize screen = main()->size();
    EXPECT_EQ(charts->figure_size_inches(),
              QSizeF(screen.width() / 100.0, screen.height() / 100.0));
    // Rendering lays the chart out for another size, so the plotting area is noted here and must
    // be the same again afterwards.
    const QRect area_before = main()->axisRect()->rect();

    charts->set_figure_size_inches(QSizeF(6, 3));
    EXPECT_EQ(charts->figure_size_inches(), QSizeF(6, 3));
    QImage image = render(*charts, true, QSize(600, 300));
    EXPECT_EQ(main()->size(), screen);
    settle();
    EXPECT_EQ(main()->axisRect()->rect(), area_before);

    charts->set_figure_size_inches(QSizeF(screen.width() / 100.0, screen.height() / 100.0));
    EXPECT_EQ(charts->figure_size_inches(),
              QSizeF(screen.width() / 100.0, screen.height() / 100.0));
}

TEST_F(ChartsRender, RenderingDoesNotDependOnTheDeviceResolution) {
    draw(ecoli_header());
    charts->set_figure_size_inches(QSizeF(6, 3));
    QImage at_96(QSize(600, 300), QImage::Format_ARGB32);
    QImage at_72(QSize(600, 300), QImage::Format_ARGB32);
    // QImage stores its resolution in dots per metre: 96 dpi becomes 3780 and 72 dpi becomes 2835.
    // Fonts sized in points would come out differently on the two images if the rendering followed
    // the device.
    at_96.setDotsPerMeterX(qRound(96 / 0.0254));
    at_96.setDotsPerMeterY(qRound(96 / 0.0254));
    at_72.setDotsPerMeterX(qRound(72 / 0.0254));
    at_72.setDotsPerMeterY(qRound(72 / 0.0254));
    for (QImage* image : {&at_96, &at_72}) {
        image->fill(Qt::white);
        VectorPainter painter(image);
        charts->render_main(painter, QRectF(0, 0, 600, 300));
    }
    // Image comparison looks at size, format and pixels, not at the stored resolution, so the two
    // settings alone cannot make it fail.
    EXPECT_EQ(at_96, at_72);
}

TEST_F(ChartsRender, PdfOutputKeepsTextAsText) {
    draw(ecoli_header());
    charts->set_figure_size_inches(QSizeF(6, 3));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter first and then the writer, which completes the PDF
        // before the buffer is read.
        QPdfWriter writer(&buffer);
        // At 72 dpi one unit is one point, so the 432 x 216 targets below are exactly 6 x 3
        // inches. With zero margins, coordinates start at the page corner.
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        VectorPainter painter(&writer);
        charts->render_main(painter, QRectF(28, 300, 432, 216));
        charts->render_adv(painter, QRectF(28, 30, 432, 216));
    }
    const QByteArray pdf = buffer.data();
    QFile out(QStringLiteral(NIVARO_BUILD_DIR) + QStringLiteral("/screenshots/charts-render.pdf"));
    // The copy on disk is only for viewing: failing to write it does not fail the test, as the
    // checks use the bytes in memory.
    if (QDir().mkpath(QStringLiteral(NIVARO_BUILD_DIR) + QStringLiteral("/screenshots")) &&
        out.open(QIODevice::WriteOnly))
        out.write(pdf);
    // Texts are set in an embedded font, nothing is turned into pixels.
    EXPECT_TRUE(pdf.contains("/FontFile"));
    EXPECT_FALSE(pdf.contains("/Subtype /Image"));
}

}  // namespace
}  // namespace nivaro::test
