/*
 * Checks lookups in the set of known calibrations. filter_calib_list returns the labels that fit
 * an incubator version and a type, code_of_choice cuts a label back to its code, and the find
 * functions give a pointer that is null when nothing matches. The tests share no state.
 */
#include "core/model/calibration.hpp"

#include <gtest/gtest.h>

namespace nivaro {
namespace {

std::vector<std::string> codes(const std::vector<std::string>& labels) {
    std::vector<std::string> out;
    for (const auto& l : labels) out.emplace_back(code_of_choice(l));
    return out;
}

TEST(Calibration, ChoicesFollowIncubatorWindowAndType) {
    using V = std::vector<std::string>;
    struct Case {
        double version;
        const char* type;
        V expected;
    };
    // Accepted versions form two windows with a gap: 0 and 2.99 fall in the first, 3.05 in the
    // second, while 3.0, 3.04 and 4.0 fit neither.
    const Case cases[] = {
        {0, "ECOLI_TC", {"1.5.26", "1.6.35", "1.6.36"}},
        {0, "ENTERO", {}},
        {2.99, "ECOLI_TC", {"1.5.26", "1.6.35", "1.6.36"}},
        {3.0, "ECOLI_TC", {}},
        {3.0, "ENTERO", {}},
        {3.04, "ECOLI_TC", {}},
        {3.05, "ECOLI_TC", {"1.6.40", "1.6.41"}},
        {3.05, "ENTERO", {"1.6.42", "1.6.43"}},
        {4.0, "ECOLI_TC", {}},
        {-0.1, "ECOLI_TC", {}},
        {3.5, "FECAL", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(codes(filter_calib_list(c.version, c.type)), c.expected)
            << c.version << " " << c.type;
}

TEST(Calibration, LabelsAndExactLookups) {
    EXPECT_EQ(calib_choice_label(*find_calibration("1.5.26")), "1.5.26 (E.Coli UNDW - Plastic)");
    EXPECT_EQ(calib_choice_label(*find_calibration("1.6.42")),
              "1.6.42 (Enterococci River - Plastic v2 (MS2024))");
    EXPECT_EQ(code_of_choice("1.6.42 (Enterococci River - Plastic v2 (MS2024))"), "1.6.42");
    EXPECT_EQ(code_of_choice("1.6.42"), "1.6.42");
    // Blanks are not trimmed and case is not folded, so a near match finds nothing.
    EXPECT_EQ(find_calibration(" 1.6.40"), nullptr);
    EXPECT_EQ(find_calibration("1.6.40 "), nullptr);
    EXPECT_NE(find_calibration("1.6.40"), nullptr);
    EXPECT_EQ(find_type("entero"), nullptr);
    EXPECT_EQ(find_type("ENTERO")->unit_fluo, "");
    EXPECT_EQ(all_calib_labels().size(), 7u);
}

}  // namespace
}  // namespace nivaro
