/*
 * Checks how header fields become chart markers and where their text goes. A header map goes
 * through ec_marker or tc_marker, which gives either nothing or a position, text and colour. One
 * header is changed step by step in the first test, so its later checks depend on the earlier
 * assignments.
 */
#include "core/model/markers.hpp"

#include "core/model/summary.hpp"

#include <gtest/gtest.h>

#include "core/model/number_format.hpp"

namespace nivaro {
namespace {

TEST(Markers, DeviceTimeManualTimeAndNone) {
    Header h{{"Calibration", "1.6.40"},
             {"Detection E.Coli", "7.76"},
             {"Detection T.C.", "N/A"},
             {"E.Coli/100mL", "2006"},
             {"T.C./100mL", "1"}};
    auto ec = ec_marker(h, 2);
    ASSERT_TRUE(ec);
    EXPECT_EQ(ec->position, 7.76);
    EXPECT_EQ(ec->text, "7.76h\nE.Coli/100mL:2006");
    EXPECT_EQ(ec->color, "m");
    EXPECT_FALSE(tc_marker(h, 2));  // "N/A"

    h["Detection T.C."] = "about N/A";  // any text holding N/A: no marker
    EXPECT_FALSE(tc_marker(h, 2));
    h["Detection T.C."] = "6.5";
    auto tc = tc_marker(h, 2);
    ASSERT_TRUE(tc);
    EXPECT_EQ(tc->text, "6.5h\nTotal Coliform/100mL: 1");
    EXPECT_EQ(tc->color, "orange");

    // The manual time wins over the device's 7.76, which is still in the header.
    h["Fluorescence Detection(Manual)"] = repr(5.0);
    EXPECT_EQ(ec_marker(h, 2)->text.substr(0, 5), "5.0h\n");
    h["Fluorescence Detection(Manual)"] = repr(5.2468);
    // Position and label use the time rounded to 5.25, but the count is computed from the
    // unrounded 5.2468.
    ec = ec_marker(h, 2);
    EXPECT_EQ(ec->position, 5.25);
    EXPECT_EQ(ec->text, "5.25h\nE.Coli/100mL: " + format_count(get_ec_count(h, 5.2468), 2));
}

TEST(Markers, EditedCalibrationShowsRecomputedCount) {
    Header h{{"Calibration", "1.6.35"},
             {"Calibration Edit", "1.6.36"},
             {"Detection E.Coli", "8.0"},
             {"E.Coli/100mL", "3.7e+06"}};
    EXPECT_EQ(ec_marker(h, 2)->text, "8.0h\nE.Coli/100mL:" + format_count(get_ec_count(h, 8.0), 2));
}

TEST(Markers, EnterococciFluorescenceMarkerHasEmptyUnit) {
    Header h{{"Calibration", "1.6.43"}, {"Detection E.Coli", "4.0"}, {"E.Coli/100mL", "0"}};
    auto ec = ec_marker(h, 12);
    ASSERT_TRUE(ec);
    EXPECT_EQ(ec->text, "4.0h\n:0");
    EXPECT_EQ(ec->color, "w");
    // A valid time is not enough: with calibration "x" there is no marker.
    EXPECT_FALSE(ec_marker(Header{{"Calibration", "x"}, {"Detection E.Coli", "4.0"}}, 2));
}

TEST(Markers, TextPlacementRules) {
    EXPECT_FALSE(marker_text_visible(2.0, 2.0, 6.0));
    EXPECT_FALSE(marker_text_visible(6.0, 2.0, 6.0));
    EXPECT_TRUE(marker_text_visible(2.01, 2.0, 6.0));
    // In the range 2 to 6, 3.8 lies 45% of the way across and is already excluded.
    EXPECT_TRUE(marker_text_left_aligned(3.79, 2.0, 6.0));
    EXPECT_FALSE(marker_text_left_aligned(3.8, 2.0, 6.0));
}

}  // namespace
}  // namespace nivaro
