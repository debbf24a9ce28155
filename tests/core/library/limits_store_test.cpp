#include <gtest/gtest.h>

#include "core/library/sqlite_library.hpp"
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

}  // namespace
}  // namespace nivaro::library
