// Tilt bars of the advanced chart by firmware version.
#include <QTest>

#include "charts_fixture.hpp"

namespace nivaro::test {
namespace {

QCPBars* tilt_bars(QCustomPlot* chart) {
    return chart->findChild<QCPBars*>(QStringLiteral("tilt_bars"));
}

QCPLayer* overlay(QCustomPlot* chart) {
    return chart->layer(QStringLiteral("ax3"));
}

using ChartsTilt = ChartsTest;

TEST_F(ChartsTilt, Firmware128DrawsTiltBars) {
    draw(ecoli_header());
    QCPBars* bars = tilt_bars(adv());
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(legend_names(adv()), QStringList({"Temperature", "Heater Duty Cycle", "Tilted"}));
    EXPECT_DOUBLE_EQ(bars->width(), 0.08);
    EXPECT_EQ(bars->brush().color().rgb(), QColor(255, 0, 0).rgb());
    EXPECT_NEAR(bars->brush().color().alphaF(), 0.1, 1e-3);
    // One bar of height 1 per tilted sample (samples 10 to 14), centred on its hour.
    ASSERT_EQ(bars->dataCount(), 5);
    EXPECT_DOUBLE_EQ(bars->data()->at(0)->key, 0.5);
    EXPECT_DOUBLE_EQ(bars->data()->at(0)->value, 1.0);
    EXPECT_EQ(bars->valueAxis()->range(), QCPRange(0, 1));
    EXPECT_FALSE(bars->valueAxis()->visible());
    EXPECT_GT(bars->layer()->index(), adv()->graph(1)->layer()->index());
    EXPECT_TRUE(overlay(adv())->visible());
    EXPECT_EQ(notes.text(), "");
}

TEST_F(ChartsTilt, Firmware127DrawsNoBarsButKeepsTheOverlay) {
    Header h = ecoli_header();
    h["Firmware Version"] = "1.27";
    draw(h);
    EXPECT_EQ(tilt_bars(adv()), nullptr);
    EXPECT_EQ(legend_names(adv()), QStringList({"Temperature", "Heater Duty Cycle"}));
    EXPECT_TRUE(adv()->legend->visible());
    EXPECT_TRUE(overlay(adv())->visible());
    EXPECT_EQ(notes.text(), "");
    // The rubber band shows on this chart.
    QTest::mousePress(adv(), Qt::LeftButton, {}, at(adv(), 2.0));
    QTest::mouseMove(adv(), at(adv(), 3.0));
    auto* band = adv()->findChild<QCPItemRect*>(QStringLiteral("rubber_band"));
    ASSERT_NE(band, nullptr);
    EXPECT_TRUE(band->realVisibility());
    QTest::mouseRelease(adv(), Qt::LeftButton, {}, at(adv(), 3.0));
}

TEST_F(ChartsTilt, NoFirmwareKeyHidesTheTiltOverlay) {
    Header h = ecoli_header();
    h.erase("Firmware Version");
    draw(h);
    EXPECT_EQ(notes.text(), "Version lower than 1.28. No tilt info\n");
    EXPECT_EQ(tilt_bars(adv()), nullptr);
    EXPECT_FALSE(overlay(adv())->visible());
    EXPECT_FALSE(adv()->legend->visible());
    EXPECT_TRUE(main()->legend->visible());

    // No rubber band on the advanced chart, but zooming works as usual.
    QTest::mousePress(adv(), Qt::LeftButton, {}, at(adv(), 2.0));
    QTest::mouseMove(adv(), at(adv(), 3.0));
    auto* band = adv()->findChild<QCPItemRect*>(QStringLiteral("rubber_band"));
    ASSERT_NE(band, nullptr);
    EXPECT_FALSE(band->realVisibility());
    QTest::mouseRelease(adv(), Qt::LeftButton, {}, at(adv(), 3.0));
    EXPECT_EQ(charts->x_range(), qMakePair(2.0, 3.0));

    // The next dataset with a firmware version shows the overlay again.
    draw(ecoli_header());
    EXPECT_TRUE(overlay(adv())->visible());
    EXPECT_TRUE(adv()->legend->visible());
}

}  // namespace
}  // namespace nivaro::test
