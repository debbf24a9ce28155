// The window on a full disk: a banner names the folder and the reason while the received bytes
// are held in memory, and Disconnect asks first, offering "Save the download as…".
#include <QPushButton>

#include <filesystem>

#include "core/link/link_test_helpers.hpp"
#include "gui/app/fault_window.hpp"
#include "gui/app/notice_bar.hpp"
#include "gui/reports/save_dialog.hpp"
#include "gui/view/question_box.hpp"
#include "support/recording_file_system.hpp"
#include "support/temp_dir.hpp"
#include "window_fixture.hpp"

namespace nivaro::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class FullDiskWindow : public WindowTest {
  protected:
    void TearDown() override {
        view::set_choice_hook([](const QString&, const QString&, const QStringList&) { return 1; });
        WindowTest::TearDown();
        view::set_choice_hook({});
    }
    RecordingFileSystem disk;  // outlives the window and its writer
    TempDir scratch;
};

TEST_F(FullDiskWindow, BannerNamesTheFolderAndDisconnectOffersSaveAs) {
    const QString downloads = scratch.file_path(QStringLiteral("downloads"));
    window->set_downloads_folder(downloads);
    disk.set_room(0, downloads.toStdString());
    Pty pty;
    connect_window(*window, pty.path());
    const std::string sent = dataset_text(ecoli_header(), 5);
    pty.write(sent);
    ASSERT_TRUE(run_ui_until(
        [&] {
            return window->notice_bar()->isVisible() &&
                   window->reader().counters().bytes == sent.size();
        },
        10s));
    const QString banner = window->notice_bar()->text();
    EXPECT_TRUE(banner.contains(downloads)) << banner.toStdString();
    EXPECT_TRUE(banner.contains(QStringLiteral("No space left on device"))) << banner.toStdString();

    // Cancel keeps the connection; Save as… puts the whole download in the folder chosen.
    std::vector<QString> asked;
    int answer = 2;
    view::set_choice_hook([&](const QString& title, const QString& text, const QStringList& c) {
        asked.push_back(title + ": " + text);
        EXPECT_EQ(c.front(), QStringLiteral("Save the download as\u2026"));
        return answer;
    });
    QTest::mouseClick(window->button_connect(), Qt::LeftButton);
    EXPECT_EQ(window->button_connect()->text(), QStringLiteral("Disconnect"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("Disconnect: The download cannot be saved in ") +
                                    downloads))
        << asked[0].toStdString();

    const fs::path elsewhere = scratch / "elsewhere";
    fs::create_directory(elsewhere);
    reports::set_save_dialog_answer(QString::fromStdString(elsewhere.string()));
    answer = 0;
    QTest::mouseClick(window->button_connect(), Qt::LeftButton);
    EXPECT_EQ(window->button_connect()->text(), QStringLiteral("Connect"));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_FALSE(window->notice_bar()->isVisible());
    std::string kept;
    EXPECT_TRUE(run_ui_until(
        [&] {
            for (const auto& e : fs::directory_iterator(elsewhere))
                if (e.path().extension() == ".txt") kept = read_file(e.path());
            return kept == sent;
        },
        10s));
    EXPECT_EQ(kept.size(), sent.size());
    // The unfinished copy on the full disk is gone.
    EXPECT_TRUE(fs::is_empty(downloads.toStdString()));
}

}  // namespace
}  // namespace nivaro::testing
