// Datasets handed to a helper process come back exactly, and damaged bytes are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/reports/page_transfer.hpp"
#include "nivaro_version.hpp"

namespace nivaro {
namespace {

std::vector<Dataset> odd_datasets() {
    Dataset edited;
    edited.header = {{"Serial", "NV23-00412"},
                     {"Label", std::string("Harbour \xc2\xb5 \"west\"\n;\0end", 24)},
                     {"", ""}};
    edited.rows = {Row({"Elapsed_s", "Raw_430", "Raw_610", "Fluo", "Temp", "HeaterDC"}),
                   Row({"0", "", "3047", "390", "35.00", "0.100"}),
                   Row({std::string(300, '7'), "1", "2", "3", "4", "5"})};
    Dataset empty;
    return {Dataset{{{"Serial", "first"}}, {}}, edited, empty};
}

TEST(PageTransfer, DatasetsComeBackExactly) {
    const std::vector<Dataset> all = odd_datasets();
    const std::vector<Dataset> back = unpack_datasets(pack_datasets(all, 1, 2));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].header, all[1].header);
    EXPECT_EQ(back[0].rows, all[1].rows);
    EXPECT_TRUE(back[1].header.empty());
    EXPECT_TRUE(back[1].rows.empty());
    EXPECT_TRUE(unpack_datasets(pack_datasets(all, 3, 0)).empty());
    EXPECT_THROW(pack_datasets(all, 2, 2), std::out_of_range);
}

// The report's helper judges its pages against the same limits as the window.
TEST(PageTransfer, LimitsComeBackExactly) {
    Limit drinking;
    drinking.name = "Drinking \xc2\xb5 \"water\"";
    drinking.type = "E.Coli TC Fresh Water";
    drinking.label_prefix = "DW-";
    drinking.of(CountKind::EColi).limit = 0;
    drinking.of(CountKind::Coliforms) = {0.1 + 0.2, 1e15};
    Limit bathing;
    bathing.name = "Bathing";
    bathing.type = "Enterococci Sea Water";
    bathing.of(CountKind::Enterococci).action = 100;
    const UnpackedPages back =
        unpack_pages(pack_datasets(odd_datasets(), 0, 1, {drinking, bathing}));
    ASSERT_EQ(back.datasets.size(), 1u);
    ASSERT_EQ(back.limits.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const Limit& sent = i == 0 ? drinking : bathing;
        EXPECT_EQ(back.limits[i].name, sent.name);
        EXPECT_EQ(back.limits[i].type, sent.type);
        EXPECT_EQ(back.limits[i].label_prefix, sent.label_prefix);
        for (CountKind kind : kCountKinds) {
            EXPECT_EQ(back.limits[i].of(kind).action, sent.of(kind).action) << i;
            EXPECT_EQ(back.limits[i].of(kind).limit, sent.of(kind).limit) << i;
        }
    }
    EXPECT_TRUE(unpack_pages(pack_datasets(odd_datasets(), 0, 1)).limits.empty());
    const std::string bytes = pack_datasets(odd_datasets(), 0, 1, {bathing});
    for (std::size_t cut = bytes.size() - 9 * 8; cut < bytes.size(); ++cut)
        EXPECT_THROW(unpack_pages(bytes.substr(0, cut)), std::runtime_error) << "cut at " << cut;
}

TEST(PageTransfer, DamagedBytesAreRefused) {
    const std::string bytes = pack_datasets(odd_datasets(), 0, 3);
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_THROW(unpack_datasets(bytes.substr(0, cut)), std::runtime_error) << "cut at " << cut;
    EXPECT_THROW(unpack_datasets(bytes + "x"), std::runtime_error);
    std::string huge_count = bytes;
    huge_count[bytes.find('\n') + 1 + 7] = '\x7f';
    EXPECT_THROW(unpack_datasets(huge_count), std::runtime_error);
}

// The first line names the version that wrote the bytes.
std::string first_line() {
    return "nivaro-datasets " + std::string(kVersionText) + "\n";
}

std::string eight_bytes(std::uint64_t n) {
    std::string out;
    for (int i = 0; i < 8; ++i) out += static_cast<char>((n >> (8 * i)) & 0xff);
    return out;
}

// A count is refused as soon as the bytes after it cannot hold that many items (each dataset
// takes at least 16 bytes, each row 48), before anything is made for them.
TEST(PageTransfer, CountsTheBytesCannotHoldAreRefusedAtOnce) {
    // Room for 100 empty rows or 300 empty datasets, and a byte that makes every case wrong.
    const std::string room(4801, '\0');
    struct Case {
        const char* what;
        std::string bytes;
        bool holds;
    };
    const Case cases[] = {
        {"datasets", first_line() + eight_bytes(300) + room, true},
        {"datasets", first_line() + eight_bytes(301) + room, false},
        {"datasets", first_line() + eight_bytes(4800) + room, false},
        {"rows", first_line() + eight_bytes(1) + eight_bytes(0) + eight_bytes(100) + room, true},
        {"rows", first_line() + eight_bytes(1) + eight_bytes(0) + eight_bytes(101) + room, false},
        {"header entries", first_line() + eight_bytes(1) + eight_bytes(4800 / 16 + 1) + room,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.holds ? " that fit" : " that do not fit"));
        try {
            unpack_datasets(c.bytes);
            ADD_FAILURE() << "taken";
        } catch (const std::runtime_error& e) {
            // A count that fits reads on and finds the bytes wrong later; one that does not is
            // refused where it stands.
            EXPECT_EQ(std::string(e.what()) == "dataset transfer: a count runs past the end",
                      !c.holds)
                << e.what();
        }
    }
}

// A helper of another version (an update installed while the window runs) refuses the bytes.
TEST(PageTransfer, BytesOfAnotherVersionAreRefused) {
    const std::string bytes = pack_datasets(odd_datasets(), 0, 3);
    ASSERT_EQ(bytes.substr(0, first_line().size()), first_line());
    const std::string other = "nivaro-datasets 0.9-other\n" + bytes.substr(first_line().size());
    try {
        unpack_datasets(other);
        ADD_FAILURE() << "taken";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "dataset transfer: written by version 0.9-other, this is version " +
                      std::string(kVersionText));
    }
    EXPECT_THROW(unpack_datasets("nivaro-datasets 1\n" + bytes.substr(first_line().size())),
                 std::runtime_error);
}

}  // namespace
}  // namespace nivaro
