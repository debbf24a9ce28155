// The download opener without a window: a saved download is read on its thread and handed over
// once, a file that is not a download is told in a box and hands nothing, and a second file is
// refused while one is read.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <fstream>
#include <optional>

#include "gui/app/download_opener.hpp"
#include "support/recorded_boxes.hpp"
#include "support/recorded_notes.hpp"
#include "support/temp_dir.hpp"

namespace nivaro::testing {
namespace {

const QString kSample = QStringLiteral(NIVARO_TEST_DATA "/download-4-datasets.txt");

class DownloadOpenerTest : public ::testing::Test {
  protected:
    void SetUp() override { record_boxes(boxes); }
    void TearDown() override { view::set_message_box_hook({}); }

    // Starts `path` and waits until the opener is idle again.
    void open_and_wait(const QString& path) {
        ASSERT_TRUE(opener.start(path));
        EXPECT_TRUE(opener.busy());
        ASSERT_TRUE(QTest::qWaitFor([this] { return !opener.busy(); }, 30000));
    }

    QWidget window;
    RecordedNotes notes;
    std::vector<Box> boxes;
    int handed = 0;
    std::optional<DownloadFile> file;
    QString file_path;
    app::DownloadOpener opener{&window, notes, [this](const QString& path, DownloadFile f) {
                                   ++handed;
                                   file_path = path;
                                   file = std::move(f);
                               }};
};

TEST_F(DownloadOpenerTest, ADownloadIsReadOnItsThreadAndHandedOverOnce) {
    QSignalSpy busy(&opener, &app::DownloadOpener::busy_changed);
    open_and_wait(kSample);
    EXPECT_EQ(busy.count(), 2);  // began, ended
    EXPECT_EQ(handed, 1);
    EXPECT_EQ(file_path, kSample);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->state.size(), 4u);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DownloadOpenerTest, AFileThatIsNotADownloadIsToldAndHandsNothing) {
    TempDir dir;
    for (const QString& path : {dir.qpath(), dir.file_path(QStringLiteral("missing.txt"))}) {
        SCOPED_TRACE(path.toStdString());
        boxes.clear();
        open_and_wait(path);
        EXPECT_EQ(handed, 0);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, QStringLiteral("Open download"));
        EXPECT_TRUE(boxes[0].text.startsWith(path)) << boxes[0].text.toStdString();
    }
}

TEST_F(DownloadOpenerTest, ASecondFileWaitsForTheFirstAndEndStopsIt) {
    ASSERT_TRUE(opener.start(kSample));
    EXPECT_FALSE(opener.start(kSample));
    // Closing stops the file being read: nothing is handed over, and the opener is free again.
    opener.end();
    EXPECT_FALSE(opener.busy());
    QTest::qWait(50);
    EXPECT_EQ(handed, 0);
    open_and_wait(kSample);
    EXPECT_EQ(handed, 1);
}

}  // namespace
}  // namespace nivaro::testing
