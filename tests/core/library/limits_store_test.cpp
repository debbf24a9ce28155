#include <gtest/gtest.h>

#include "core/library/entry_judgement.hpp"
#include "core/library/sqlite_library.hpp"
#include "core/model/summary.hpp"
#include "support/sample_download.hpp"
#include "support/temp_dir.hpp"

namespace nivaro::library {
namespace {

Limit drinking_water() {
    Limit l;
    l.name = "Drinking water";
    l.type = "E.Coli TC Fresh Water";
    l.label_prefix = "DW-";
    l.of(CountKind::EColi).limit = 0;  // a level of 0 is a level, not "none"
    l.of(CountKind::Coliforms) = {5, 10};
    return l;
}

bool same(const Limit& a, const Limit& b) {
    if (a.name != b.name || a.type != b.type || a.label_prefix != b.label_prefix) return false;
    for (CountKind kind : kCountKinds)
        if (a.of(kind).action != b.of(kind).action || a.of(kind).limit != b.of(kind).limit)
            return false;
    return true;
}

TEST(LimitsStore, KeptInTheLibraryInTheOrderFirstSet) {
    testing::TempDir dir;
    const std::string path = (dir.path() / "library.sqlite3").string();
    Limit bathing;
    bathing.name = "Bathing";
    bathing.type = "Enterococci Fresh Water";
    bathing.of(CountKind::Enterococci) = {100, 200.5};
    {
        auto lib = open_sqlite_library(path);
        EXPECT_TRUE(lib->limits().empty());
        lib->set_limit(drinking_water());
        lib->set_limit(bathing);
    }
    auto lib = open_sqlite_library(path);  // as another program, later
    std::vector<Limit> kept = lib->limits();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_TRUE(same(kept[0], drinking_water()));
    EXPECT_TRUE(same(kept[1], bathing));

    // Set again under its name: new levels, the same place (the first that applies judges).
    Limit changed = drinking_water();
    changed.label_prefix = "";
    changed.of(CountKind::EColi).limit.reset();
    changed.of(CountKind::EColi).action = 0;
    lib->set_limit(changed);
    kept = lib->limits();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_TRUE(same(kept[0], changed));

    EXPECT_TRUE(lib->remove_limit("Drinking water"));
    EXPECT_FALSE(lib->remove_limit("Drinking water"));
    kept = lib->limits();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].name, "Bathing");
}

// A list judges from what it keeps of each summary; that must be the judgement of the dataset
// itself with its saved edits applied (a manual time and a calibration override change counts).
TEST(LimitsStore, AListedDatasetIsJudgedAsTheDatasetItself) {
    testing::TempDir dir;
    auto lib = open_sqlite_library((dir.path() / "library.sqlite3").string());
    const std::vector<Recorded> ids = lib->record(testing::four_datasets(), {});
    lib->save_edit(ids[2].id, {std::string(key::kFluoManual), "12.5"});
    lib->save_edit(ids[1].id, {std::string(key::kCalibrationEdit), "1.6.40"});
    lib->save_edit(ids[3].id, {std::string(key::kLabel), "DW-4"});
    Limit river;
    river.name = "River";
    river.type = "E.Coli TC Fresh Water";
    river.of(CountKind::EColi) = {1, 3000};  // dataset 3's manual time gives 1: at it
    river.of(CountKind::Coliforms).limit = 1e5;
    Limit sea;
    sea.name = "Sea";
    sea.type = "Enterococci Sea Water";
    sea.of(CountKind::Enterococci).action = 1e8;
    Limit tap = river;
    tap.name = "Tap";
    tap.label_prefix = "DW-";
    tap.of(CountKind::EColi) = {std::nullopt, 0};
    tap.of(CountKind::Coliforms).limit = 0;
    const std::vector<Limit> limits{tap, river, sea};

    std::vector<Judgement> seen;
    for (const Entry& e : lib->list({})) {
        const Dataset d = *lib->dataset(e.id);
        const DatasetJudgement of_dataset =
            judge_dataset(d.header, count_floor_of(d.header), limits);
        const DatasetJudgement of_entry = judge_entry(e, limits);
        EXPECT_EQ(of_entry.worst, of_dataset.worst) << e.id;
        ASSERT_EQ(of_entry.limit != nullptr, of_dataset.limit != nullptr) << e.id;
        if (of_entry.limit) EXPECT_EQ(of_entry.limit->name, of_dataset.limit->name) << e.id;
        EXPECT_EQ(judgement_text(of_entry), judgement_text(of_dataset)) << e.id;
        seen.push_back(of_entry.worst);
    }
    // Each judgement is reached once, so a list that judged differently would be seen.
    EXPECT_EQ(seen, (std::vector<Judgement>{Judgement::Within, Judgement::OverLimit,
                                            Judgement::AtAction, Judgement::OverLimit}));
}

}  // namespace
}  // namespace nivaro::library
