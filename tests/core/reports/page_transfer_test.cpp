// Datasets handed to a helper process come back exactly, and damaged bytes are refused.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/reports/page_transfer.hpp"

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

TEST(PageTransfer, DamagedBytesAreRefused) {
    const std::string bytes = pack_datasets(odd_datasets(), 0, 3);
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_THROW(unpack_datasets(bytes.substr(0, cut)), std::runtime_error) << "cut at " << cut;
    EXPECT_THROW(unpack_datasets(bytes + "x"), std::runtime_error);
    std::string huge_count = bytes;
    huge_count[std::string("nivaro-datasets 1\n").size() + 7] = '\x7f';
    EXPECT_THROW(unpack_datasets(huge_count), std::runtime_error);
}

}  // namespace
}  // namespace nivaro
