/*
 * Checks how measured counts are judged against a lab's limits. judge_count compares one shown
 * count with its action level and limit; judge_dataset picks the limit that applies to a header,
 * judges the counts of that dataset and keeps the worst result; judgement_text puts this into
 * words. The header helpers and lab_limits build fresh values on each call, so a test can edit its
 * copy without affecting another.
 */
#include "core/model/limits.hpp"

#include <gtest/gtest.h>

namespace nivaro {
namespace {

// Both parameters have the same type, so swapped arguments would still compile: the action level
// comes first.
CountLevels levels(std::optional<double> action, std::optional<double> limit) {
    return {action, limit};
}

TEST(Limits, EachCountIsJudgedAsItsResultLineShowsIt) {
    const std::optional<double> none;
    struct Case {
        const char* what;
        const char* count;
        bool not_detected;
        CountLevels levels;
        Judgement expected;
    };
    // The two levels compare differently: a detected count reaches the action level when equal to
    // it (5 against 5), but breaks the limit only when above it (10 against 10 does not). For a
    // non-detect the count is a floor, and a floor equal to either level is still within. A floor
    // of 1 also passes a level of 0, while a floor of 2 against a limit of 1 is over.
    const Case cases[] = {
        {"equal to the limit", "0", false, levels(none, 0), Judgement::Within},
        {"one over a limit of 0", "1", false, levels(none, 0), Judgement::OverLimit},
        {"a non-detect against a limit of 0", "1", true, levels(none, 0), Judgement::Within},
        {"a non-detect at a floor equal to the limit", "10", true, levels(none, 10),
         Judgement::Within},
        {"a non-detect at a floor equal to the action level", "11", true, levels(11, 20),
         Judgement::Within},
        // A floor above the level cannot show the water under it: judged on the safe side.
        {"a non-detect with its floor over the limit", "11", true, levels(5, 10),
         Judgement::OverLimit},
        {"a non-detect with its floor over the action level", "11", true, levels(10, 20),
         Judgement::AtAction},
        {"a non-detect of no count", "N/A", true, levels(none, 0), Judgement::NotJudged},
        {"nothing in the whole 100 mL against an action level of 0", "1", true, levels(0, 5),
         Judgement::Within},
        {"a floor of 2 against a limit of 1", "2", true, levels(none, 1), Judgement::OverLimit},
        {"equal to the action level", "5", false, levels(5, 10), Judgement::AtAction},
        {"under the action level", "4", false, levels(5, 10), Judgement::Within},
        {"equal to the limit, over the action level", "10", false, levels(5, 10),
         Judgement::AtAction},
        {"an action level alone", "7", false, levels(5, none), Judgement::AtAction},
        {"a limit alone, under it", "7", false, levels(none, 500), Judgement::Within},
        {"exponent form", "3.9e+05", false, levels(none, 1000), Judgement::OverLimit},
        {"no count from the instrument", "N/A", false, levels(none, 0), Judgement::NotJudged},
        {"no level for this count", "7", false, levels(none, none), Judgement::NotJudged},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(judge_count({CountKind::EColi, c.count, c.not_detected}, c.levels), c.expected)
            << c.what;
    }
}

// Total coliforms have no detection time here, so their count of 1 is a non-detect, while E. coli
// is detected at 8 h. There is no label, so a limit with a prefix does not apply until a test adds
// one.
Header ecoli() {
    return Header{{"Serial", "NV23-00412"},     {"Calibration", "1.6.35"},
                  {"Incubator Version", "2.1"}, {"Time start", "2024/05/18 10:42:02"},
                  {"Detection E.Coli", "8.0"},  {"Detection T.C.", "N/A"},
                  {"E.Coli/100mL", "3.7e+06"},  {"T.C./100mL", "1"}};
}

// The single count of an enterococci dataset sits under the T.C. keys, and is reported as
// CountKind::Enterococci.
Header enterococci() {
    return Header{{"Serial", "NV23-00412"},
                  {"Calibration", "1.6.42"},
                  {"Incubator Version", "3.1"},
                  {"Detection T.C.", "10.0"},
                  {"T.C./100mL", "160"}};
}

// Leaves the levels unset for the caller to fill in through of(). An empty prefix fits every
// label, and a dataset without one.
Limit limit(std::string name, std::string type, std::string prefix) {
    Limit l;
    l.name = std::move(name);
    l.type = std::move(type);
    l.label_prefix = std::move(prefix);
    return l;
}

// Order matters: the first match wins, and Drinking water and River have the same type. With River
// first, its empty prefix would also take the labels starting with "DW-", and the stricter limit
// of 0 would not be reached.
std::vector<Limit> lab_limits() {
    Limit drinking = limit("Drinking water", "E.Coli TC Fresh Water", "DW-");
    drinking.of(CountKind::EColi).limit = 0;
    drinking.of(CountKind::Coliforms).limit = 0;
    Limit river = limit("River", "E.Coli TC Fresh Water", "");
    river.of(CountKind::EColi) = levels(500, 1000);
    Limit sea = limit("Sea", "E.Coli TC Sea Water", "");
    sea.of(CountKind::EColi).limit = 5000;
    Limit bathing = limit("Bathing", "Enterococci Fresh Water", "");
    bathing.of(CountKind::Enterococci) = levels(100, 200);
    return {drinking, river, sea, bathing};
}

TEST(Limits, TheFirstLimitOfTheTypeAndLabelApplies) {
    const std::vector<Limit> limits = lab_limits();
    struct Case {
        const char* what;
        Header header;
        const char* limit;  // nullptr: none applies
    };
    Header labelled = ecoli();
    labelled["Label"] = "DW-3 tap";
    Header other_label = ecoli();
    other_label["Label"] = "dw-3";  // the prefix is case-sensitive
    Header sea = ecoli();
    sea["Calibration Edit"] = "1.6.36";  // the override's type decides
    Header unknown = ecoli();
    unknown["Calibration"] = "9.9.99";
    const Case cases[] = {
        {"no label: the limit for every label", ecoli(), "River"},
        {"a label with the prefix", labelled, "Drinking water"},
        {"another label", other_label, "River"},
        {"a calibration override of another type", sea, "Sea"},
        {"an unknown calibration", unknown, nullptr},
        {"enterococci", enterococci(), "Bathing"},
    };
    for (const Case& c : cases) {
        const DatasetJudgement judged = judge_dataset(c.header, 2, limits);
        // Stops the test on a mismatch, so the name below is not read through a null pointer.
        ASSERT_EQ(judged.limit != nullptr, c.limit != nullptr) << c.what;
        if (c.limit) {
            EXPECT_EQ(judged.limit->name, c.limit) << c.what;
        }
    }
    // Without limits nothing applies, and the text is empty instead of claiming the dataset is
    // within a limit.
    EXPECT_EQ(judge_dataset(ecoli(), 2, {}).limit, nullptr);
    EXPECT_EQ(judgement_text(judge_dataset(ecoli(), 2, {})), "");
}

TEST(Limits, ADatasetIsAsBadAsItsWorstCountAndSaysWhichLevel) {
    const std::vector<Limit> limits = lab_limits();
    Header drinking = ecoli();
    drinking["Label"] = "DW-1";
    // The label selects Drinking water, where both limits are 0. E. coli exceeds its limit and the
    // undetected coliforms do not, so the worst result and the text come from E. coli.
    DatasetJudgement judged = judge_dataset(drinking, 2, limits);
    ASSERT_EQ(judged.counts.size(), 2u);
    EXPECT_EQ(judged.counts[0].judgement, Judgement::OverLimit);
    EXPECT_EQ(judged.counts[1].judgement, Judgement::Within);  // "≤ 1": nothing detected
    EXPECT_TRUE(judged.counts[1].shown.not_detected);
    EXPECT_EQ(judged.worst, Judgement::OverLimit);
    EXPECT_EQ(judgement_text(judged), "over the limit (Drinking water: E. coli 0 per 100 mL)");

    // A manual detection time recomputes the count that is judged: 10^(9.5129 - 12 * 0.7371)
    // is about 4.7, under the river's action level; 8 h gives thousands, over its limit.
    Header manual = ecoli();
    manual["Fluorescence Detection(Manual)"] = "12";
    judged = judge_dataset(manual, 2, limits);
    // River sets no level for total coliforms, so that count is not judged and does not keep the
    // dataset from being within the limit.
    EXPECT_EQ(judged.worst, Judgement::Within);
    EXPECT_EQ(judgement_text(judged), "within the limit (River)");
    // 10^(9.5129 - 8.9 * 0.7371) is about 897, between River's action level of 500 and its limit
    // of 1000.
    manual["Fluorescence Detection(Manual)"] = "8.9";
    judged = judge_dataset(manual, 2, limits);
    EXPECT_EQ(judged.counts[0].shown.count, "897");
    EXPECT_EQ(judged.worst, Judgement::AtAction);
    EXPECT_EQ(judgement_text(judged),
              "at or above the action level (River: E. coli 500 per 100 mL)");

    // A detected count below the count floor is judged as its result line shows it (the
    // floor's text): 10^(9.5129 - 14 * 0.7371) is about 0.2, shown "1" with a floor of 2.
    manual["Fluorescence Detection(Manual)"] = "14";
    Limit zero = limit("Zero", "E.Coli TC Fresh Water", "");
    zero.of(CountKind::EColi).limit = 0;
    judged = judge_dataset(manual, 2, {zero});
    EXPECT_EQ(judged.counts[0].shown.count, "1");
    EXPECT_FALSE(judged.counts[0].shown.not_detected);
    // Being detected is what decides here: a shown 1 exceeds a limit of 0, though a non-detect
    // with the same text would be within. Raising the limit to 1 makes the two equal, which is
    // within.
    EXPECT_EQ(judged.counts[0].judgement, Judgement::OverLimit);
    zero.of(CountKind::EColi).limit = 1;
    EXPECT_EQ(judge_dataset(manual, 2, {zero}).counts[0].judgement, Judgement::Within);

    // One count: its name is not repeated.
    judged = judge_dataset(enterococci(), 12, limits);
    ASSERT_EQ(judged.counts.size(), 1u);
    EXPECT_EQ(judged.counts[0].shown.kind, CountKind::Enterococci);
    EXPECT_EQ(judgement_text(judged), "at or above the action level (Bathing: 100 per 100 mL)");
}

}  // namespace
}  // namespace nivaro
