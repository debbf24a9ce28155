#include "core/model/dataset_edits.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "core/model/number_format.hpp"

namespace nivaro {
namespace {

// Own calibration "1.6.40" (E. coli and total coliforms), incubator 3.5: choices 1.6.40, 1.6.41.
Header ecoli_header() {
    return {{"Calibration", "1.6.40"}, {"Incubator Version", "3.5"}};
}

// The rules the window and nivaro-cli share, as (edit, key it sets, value it stores).
TEST(DatasetEdits, EachEditSetsOneUserKey) {
    const Header h = ecoli_header();
    const std::vector<double> samples{0.0, 0.25, 0.5, 0.75};
    struct Case {
        const char* what;
        std::function<std::optional<UserEdit>()> edit;
        std::string_view key;  // empty: the edit changes nothing
        std::string value;
    };
    const Case cases[] = {
        {"label", [] { return label_edit("river A"); }, key::kLabel, "river A"},
        {"label of blanks", [] { return label_edit("  "); }, key::kLabel, "  "},
        {"empty label", [] { return label_edit(""); }, {}, ""},
        // A label is one line: control characters and line separators become spaces, so it
        // can neither forge a line of the CSV file nor break a table row.
        {"label with line breaks",
         [] { return label_edit("a\nElapsed(h);Fluorescence;\r\n1;2;\x7f\t\x01z"); }, key::kLabel,
         "a Elapsed(h);Fluorescence;  1;2;   z"},
        {"label with Unicode line breaks",
         [] { return label_edit("a\u2028b\u2029c\u0085d\u00e9\u2264"); }, key::kLabel,
         "a b c d\u00e9\u2264"},
        {"label of a line break only", [] { return label_edit("\n"); }, key::kLabel, " "},
        {"another calibration",
         [&] { return calibration_edit(h, "1.6.41 (E.Coli TC Seawater - Plastic v2 (KT2024))"); },
         key::kCalibrationEdit, "1.6.41"},
        {"own calibration removes the override",
         [&] { return calibration_edit(h, "1.6.40 (E.Coli TC River - Plastic v2 (KT2024))"); },
         key::kCalibrationEdit, ""},
        {"calibration default", [] { return calibration_revert(); }, key::kCalibrationEdit, ""},
        {"manual time snaps to the nearest sample",
         [&] { return manual_detection_edit(SignalKind::Fluorescence, samples, 0.3); },
         key::kFluoManual, repr(0.25)},
        {"equally near: the earlier sample",
         [&] { return manual_detection_edit(SignalKind::Absorbance, samples, 0.625); },
         key::kAbsManual, repr(0.5)},
        {"nearer to 0 h than to any sample",
         [&] {
             return manual_detection_edit(SignalKind::Absorbance, {1.0, 2.0}, 0.4);
         },
         key::kAbsManual, repr(0.0)},
        {"revert", [] { return manual_detection_revert(SignalKind::Fluorescence); },
         key::kFluoManual, repr(0.0)},
    };
    for (const Case& c : cases) {
        const std::optional<UserEdit> e = c.edit();
        if (c.key.empty()) {
            EXPECT_FALSE(e) << c.what;
            continue;
        }
        ASSERT_TRUE(e) << c.what;
        EXPECT_EQ(e->key, c.key) << c.what;
        EXPECT_EQ(e->value, c.value) << c.what;
        Header edited = h;
        apply_edit(edited, *e);
        EXPECT_EQ(edited.at(std::string(c.key)), c.value) << c.what;
    }
    Header edited = h;
    EXPECT_THROW(apply_edit(edited, {key::kCalibration, "1.6.41"}), std::invalid_argument);
}

// A saved label comes from a database another program may have written: whatever way it reaches
// a header (the window, convert --with-saved-edits, library export) it is cleaned like a typed one.
TEST(DatasetEdits, ALabelIsCleanedWhereverItComesFrom) {
    struct Case {
        std::string stored;
        std::string label;
    };
    for (const Case& c :
         {Case{"a\nElapsed(h);Fluorescence;\r\n1;2;", "a Elapsed(h);Fluorescence;  1;2;"},
          Case{"x\u2028y\u0085z", "x y z"}, Case{"plain", "plain"}}) {
        Header h = ecoli_header();
        apply_edit(h, {key::kLabel, c.stored});
        EXPECT_EQ(h.at(std::string(key::kLabel)), c.label) << c.stored;
    }
    // The other keys keep their value as given.
    Header h = ecoli_header();
    apply_edit(h, {key::kCalibrationEdit, "1.6.41"});
    EXPECT_EQ(h.at(std::string(key::kCalibrationEdit)), "1.6.41");
}

// A label is a name: a longer one is refused where it is typed, counted in characters.
TEST(DatasetEdits, ALabelOfMoreThanAThousandCharactersIsRefused) {
    struct Case {
        std::string answer;
        bool refused;
    };
    std::string many_e_acute;
    for (int i = 0; i < 1000; ++i) many_e_acute += "\u00e9";
    for (const Case& c : {Case{std::string(1000, 'a'), false}, Case{std::string(1001, 'a'), true},
                          Case{many_e_acute, false}, Case{many_e_acute + "a", true},
                          Case{std::string(40000, 'a'), true}}) {
        SCOPED_TRACE(c.answer.size());
        const std::string why = label_refusal(c.answer);
        EXPECT_EQ(!why.empty(), c.refused) << why;
        EXPECT_EQ(label_edit(c.answer).has_value(), !c.refused);
    }
    EXPECT_EQ(label_refusal(std::string(1001, 'a')),
              "A label has at most 1000 characters; this one has 1001.");
}

TEST(DatasetEdits, ChoicesAndDetectionFollowTheOwnCalibration) {
    const Header ecoli = ecoli_header();
    const std::vector<std::string> choices = calibration_choices(ecoli);
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choice_with_code(choices, "1.6.41"), choices[1]);
    EXPECT_FALSE(choice_with_code(choices, "1.6.4"));
    EXPECT_TRUE(manual_detection_available(ecoli, SignalKind::Fluorescence));

    // An override never changes which signals the dataset has.
    Header edited = ecoli;
    edited["Calibration Edit"] = "1.6.41";
    EXPECT_EQ(calibration_choices(edited), choices);

    const Header entero{{"Calibration", "1.6.43"}, {"Incubator Version", "3.1"}};
    EXPECT_FALSE(manual_detection_available(entero, SignalKind::Fluorescence));
    EXPECT_TRUE(manual_detection_available(entero, SignalKind::Absorbance));

    const Header unknown{{"Calibration", "9.9.99"}};
    EXPECT_TRUE(calibration_choices(unknown).empty());
    EXPECT_FALSE(manual_detection_available(unknown, SignalKind::Absorbance));
    // No incubator version reads as 0: the first three calibrations of the type.
    EXPECT_EQ(calibration_choices({{"Calibration", "1.6.40"}}).size(), 3u);
}

TEST(DatasetEdits, WhyADatasetHasNoCalibrationChoices) {
    const struct {
        Header h;
        const char* why;
    } cases[] = {
        {ecoli_header(), ""},
        {{{"Calibration", "1.6.40"}, {"Incubator Version", "9.0"}},
         "No calibration fits this dataset's incubator version (9.0)"},
        {{{"Calibration", "1.6.43"}, {"Incubator Version", "2.0"}},
         "No calibration fits this dataset's incubator version (2.0)"},
        {{{"Calibration", "1.6.43"}}, "No calibration fits this dataset's incubator version"},
        {{{"Calibration", "9.9.99"}, {"Incubator Version", "3.5"}},
         "This dataset's calibration (9.9.99) is unknown: Please update Downloader app"},
        {{{"Incubator Version", "3.5"}},
         "This dataset's calibration () is unknown: Please update Downloader app"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(why_no_calibration_choices(c.h), c.why);
        EXPECT_EQ(calibration_choices(c.h).empty(), *c.why != '\0');
    }
}

}  // namespace
}  // namespace nivaro
