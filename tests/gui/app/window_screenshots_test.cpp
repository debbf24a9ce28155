// Saves pictures of the window showing real datasets, for a look by eye.
#include <QDir>
#include <QPixmap>

#include <fstream>
#include <sstream>

#include "window_fixture.hpp"

namespace nivaro::testing {
namespace {

using WindowScreenshots = WindowTest;

TEST_F(WindowScreenshots, EachMeasurementType) {
    std::ifstream in(NIVARO_TEST_DATA "/download-4-datasets.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    feed(text.str() + "\nDataSet:99\n");
    ASSERT_EQ(store.size(), 4u);
    // One dataset with the user's edits as well.
    store.apply_edit(2, {key::kLabel, "Harbour inlet"});
    store.apply_edit(2, {key::kCalibrationEdit, "1.6.35"});
    store.apply_edit(2, {key::kAbsManual, "5.0"});
    const QString out = QStringLiteral(NIVARO_BUILD_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(out));
    window->resize(1400, 950);
    const char* names[] = {"enterococci", "ecoli-fresh", "ecoli-edited", "ecoli-tc-na"};
    for (int i = 0; i < 4; ++i) {
        choose_dataset(i);
        settle();
        const QPixmap shot = window->grab();
        EXPECT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(out + "/window-" + names[i] + ".png"));
    }
}

}  // namespace
}  // namespace nivaro::testing
