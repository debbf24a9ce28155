/*
 * Drives a DatasetStore through whole captures, single lines and silences, and checks what readers
 * get back. Datasets are addressed by position from 0, while their labels count from 1.
 */
#include "core/link/dataset_store.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace nivaro {
namespace {

// The DataSet:2 line closes A with two rows; no delimiter follows B, so its single row becomes a
// dataset only when the replay ends.
constexpr std::string_view kTwoDatasets =
    "Time start:A\nCalibration:1.6.35\n1,1,1,1,1,1;\n2,2,2,2,2,2;\nDataSet:2\n"
    "Time start:B\n3,3,3,3,3,3;\n";

TEST(DatasetStore, ReadersGetCopiesAndWritersOnlyUserKeys) {
    DatasetStore store;
    EXPECT_EQ(store.labels(), std::vector<std::string>{" "});
    EXPECT_FALSE(store.header(0));
    store.replay_capture(kTwoDatasets);
    // Fatal on a wrong count, because the lines below dereference the results for positions 0 and
    // 1.
    ASSERT_EQ(store.size(), 2u);
    EXPECT_EQ(store.labels(), (std::vector<std::string>{"1 - A", "2 - B"}));
    EXPECT_EQ(store.dataset(1)->rows.size(), 1u);
    EXPECT_EQ(store.datasets()[0].header.at("Calibration"), "1.6.35");

    // A copy changed by its reader leaves the store alone.
    Header copy = *store.header(0);
    copy["Label"] = "mine";
    EXPECT_EQ(store.header(0)->count("Label"), 0u);

    EXPECT_TRUE(store.apply_edit(0, {key::kLabel, "river"}));
    EXPECT_EQ(store.header(0)->at("Label"), "river");
    // With two datasets, position 2 is one past the end: that returns false, whereas a key users
    // may not edit throws.
    EXPECT_FALSE(store.apply_edit(2, {key::kLabel, "gone"}));
    EXPECT_THROW(store.apply_edit(0, {key::kCalibration, "1.6.36"}), std::invalid_argument);

    store.clear();
    EXPECT_EQ(store.size(), 0u);
    EXPECT_TRUE(store.labels().empty());
    EXPECT_FALSE(store.rows_seen());
}

// A chooser appends the labels it does not list yet.
TEST(DatasetStore, LabelsFromAPositionAreTheNewOnes) {
    DatasetStore store;
    EXPECT_FALSE(store.labels_from(0));  // only the blank placeholder
    store.replay_capture(kTwoDatasets);
    EXPECT_EQ(store.labels_from(0), (std::vector<std::string>{"1 - A", "2 - B"}));
    EXPECT_EQ(store.labels_from(1), (std::vector<std::string>{"2 - B"}));
    // Position 2 equals the count, so the list is present but empty; position 3 lies beyond it and
    // yields no value.
    EXPECT_EQ(store.labels_from(2), std::vector<std::string>{});
    EXPECT_FALSE(store.labels_from(3));
    store.clear();
    EXPECT_FALSE(store.labels_from(0));
}

TEST(DatasetStore, LinesNotWantedAnyMoreAreNotHandedOver) {
    DatasetStore store;
    bool wanted = true;
    const auto still_wanted = [&] { return wanted; };
    store.feed_line("Time start:A\n", nullptr, still_wanted);
    store.feed_line("1,1,1,1,1,1;\n", nullptr, still_wanted);
    EXPECT_TRUE(store.rows_seen());
    wanted = false;  // the link was closed meanwhile
    // The refused silence closes nothing and keeps the pending row, so the same call below can
    // still complete the dataset.
    EXPECT_FALSE(store.feed_silence(nullptr, still_wanted));
    EXPECT_EQ(store.size(), 0u);
    wanted = true;
    EXPECT_TRUE(store.feed_silence(nullptr, still_wanted));
    EXPECT_EQ(store.size(), 1u);
}

}  // namespace
}  // namespace nivaro
