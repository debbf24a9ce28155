// The status presenter without a window: the state line and its notices, the flaws told once,
// the banner of a disk that refuses the bytes, and the download counters.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "core/link/dataset_store.hpp"
#include "gui/app/notice_bar.hpp"
#include "gui/app/status_presenter.hpp"
#include "support/recorded_notes.hpp"

namespace nivaro::testing {
namespace {

// Each test drives real widgets owned by one root widget. The presenter pulls its counters through
// a lambda over the fixture's own field, so a test changes `counters` and then calls update() to
// see the effect.
class StatusPresenterTest : public ::testing::Test {
  protected:
    StatusPresenterTest()
        : bar(new QStatusBar(&root)),
          banner(new app::NoticeBar(&root)),
          presenter(
              bar, banner, [this] { return counters; }, notes) {
        auto* layout = new QVBoxLayout(&root);
        layout->addWidget(banner);
        layout->addWidget(bar);
        // isVisible() is false for a child of a window that was never shown, so without this the
        // banner and download label checks would fail.
        root.show();
    }

    QString state() const { return presenter.link_label()->text(); }

    // Declared first because the member order is the build order: the bar and banner need it as
    // parent, and the presenter needs everything above it. Destruction runs in reverse, so the
    // presenter goes before the widgets it points to.
    QWidget root;
    QStatusBar* bar;
    app::NoticeBar* banner;
    link::LinkCounters counters;
    RecordedNotes notes;
    app::StatusPresenter presenter;
};

TEST_F(StatusPresenterTest, StateLineNamesTheLinkAndItsNoticesInOrder) {
    presenter.update();
    EXPECT_EQ(state(), QStringLiteral("Not connected"));

    counters.connected = true;
    presenter.set_device(QStringLiteral("/dev/ttyUSB0"));
    presenter.update();
    EXPECT_EQ(state(), QStringLiteral("Connected to /dev/ttyUSB0"));

    // The link's notice first, the damaged datasets' next, the saved download's last.
    DownloadState damaged;
    damaged.header.resize(2);
    damaged.dataset.resize(2);
    // Only the second entry has a flaw, so the first dataset adds no notice and the line names
    // dataset 2.
    damaged.flaws = {DatasetFlaws{}, DatasetFlaws{3, false}};
    damaged.listdataset = {"1", "2"};
    DatasetStore store;
    store.replace(std::move(damaged));
    // Told before the link notice is set, yet expected after it: the order in the line is fixed
    // and doesn't follow the calls.
    presenter.tell_flaws(store);
    presenter.set_link_notice(QStringLiteral("link"));
    presenter.set_capture_notice(QStringLiteral("disk"));  // updates by itself
    const QStringList parts = state().split(QStringLiteral(" \u2014 "));
    // Fatal, because the checks below index up to parts[3]. The four parts are the state and three
    // notices.
    ASSERT_EQ(parts.size(), 4) << state().toStdString();
    EXPECT_EQ(parts[0], QStringLiteral("Connected to /dev/ttyUSB0"));
    EXPECT_EQ(parts[1], QStringLiteral("link"));
    EXPECT_TRUE(parts[2].startsWith(QStringLiteral("dataset 2"))) << parts[2].toStdString();
    EXPECT_EQ(parts[3], QStringLiteral("disk"));

    // `connected` is still true here, so this also shows that failing wins over the connected
    // text.
    counters.failing = true;
    presenter.clear_link_notice();
    presenter.clear_capture_notice();
    presenter.forget_flaws();
    presenter.update();
    EXPECT_EQ(state(), QStringLiteral("Instrument not answering"));
}

TEST_F(StatusPresenterTest, FlawsAreToldOnceUntilForgotten) {
    DownloadState download;
    download.header.resize(1);
    download.dataset.resize(1);
    // No count, only the flag: that alone is enough for the dataset to be told.
    download.flaws = {DatasetFlaws{0, true}};
    download.listdataset = {"1"};
    DatasetStore store;
    store.replace(std::move(download));
    presenter.tell_flaws(store);
    presenter.tell_flaws(store);  // nothing new closed: nothing told again
    ASSERT_EQ(notes.lines.size(), 1u);
    presenter.update();
    EXPECT_EQ(state().count(QStringLiteral("dataset 1")), 1) << state().toStdString();

    // A new display starts counting again from its first dataset.
    presenter.forget_flaws();
    presenter.update();
    EXPECT_FALSE(state().contains(QStringLiteral("dataset 1")));
    // The store is unchanged, so the second note comes only from forget_flaws() having reset what
    // was already told.
    presenter.tell_flaws(store);
    EXPECT_EQ(notes.lines.size(), 2u);
}

TEST_F(StatusPresenterTest, HeldBannerGoesWhenTheDiskTakesTheBytesButAnotherBannerStays) {
    link::CaptureStatus held;
    held.folder = "/data";
    held.held_reason = "No space left on device";
    held.held_bytes = 100;
    presenter.show_held({held});
    ASSERT_TRUE(banner->isVisible());
    EXPECT_TRUE(banner->text().contains(QStringLiteral("cannot be saved in /data")));
    // An empty list means that nothing is held any more, which takes down the banner that
    // show_held() put up.
    presenter.show_held({});
    EXPECT_FALSE(banner->isVisible());

    presenter.show_held({held});
    presenter.show_banner(QStringLiteral("The transfer was interrupted"));
    // The same empty list must leave this banner alone, since show_banner() has replaced the held
    // text in the meantime.
    presenter.show_held({});
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->text(), QStringLiteral("The transfer was interrupted"));
}

TEST_F(StatusPresenterTest, BannerGoesWhenDismissedOrClearedButHeldBytesStayTold) {
    presenter.show_banner(QStringLiteral("The transfer was interrupted"));
    QTest::mouseClick(banner->dismiss_button(), Qt::LeftButton);
    EXPECT_FALSE(banner->isVisible());
    presenter.show_banner(QStringLiteral("The transfer was interrupted"));
    presenter.clear_banner();
    EXPECT_FALSE(banner->isVisible());

    link::CaptureStatus held;
    held.folder = "/data";
    held.held_reason = "No space left on device";
    held.held_bytes = 1;
    presenter.show_held({held});
    // clear_banner() removes a plain banner, as above, but not one about held bytes: a single
    // waiting byte keeps it up.
    presenter.clear_banner();
    EXPECT_TRUE(banner->isVisible());
}

TEST_F(StatusPresenterTest, CountersShowWhileConnectedWithBytes) {
    counters.connected = true;
    presenter.update();
    // Connected but with zero bytes, so the label stays hidden.
    EXPECT_FALSE(presenter.download_label()->isVisible());

    counters.bytes = 10;
    counters.lines = 1;
    counters.datasets_closed = 2;
    presenter.update();
    EXPECT_TRUE(presenter.download_label()->isVisible());
    EXPECT_TRUE(presenter.download_label()->text().startsWith(QStringLiteral("1 line, 2 datasets")))
        << presenter.download_label()->text().toStdString();

    // The bytes are still 10, so the label hides because of the connection alone: both conditions
    // are needed.
    counters.connected = false;
    presenter.update();
    EXPECT_FALSE(presenter.download_label()->isVisible());
}

TEST(LibraryCountText, ReceivingUntilQuietThenCompleteWithPlurals) {
    struct Case {
        bool opened, receiving;
        qulonglong count, fresh;
        const char* text;
    };
    // The new count is left out while receiving, so the second row gives no hint of its 0. Zero
    // takes the plural, as in "0 datasets".
    const Case cases[] = {
        {false, true, 1, 1, "Receiving: 1 dataset so far"},
        {false, true, 3, 0, "Receiving: 3 datasets so far"},
        {false, false, 1, 1, "Download complete: 1 dataset (1 new)"},
        {false, false, 4, 2, "Download complete: 4 datasets (2 new)"},
        {true, false, 1, 0, "Opened: 1 dataset (0 new)"},
        {true, false, 0, 0, "Opened: 0 datasets (0 new)"},
    };
    // The result becomes a std::string so that the comparison with the `const char*` is by
    // content, not by address.
    for (const Case& c : cases)
        EXPECT_EQ(app::library_count_text(c.opened, c.receiving, c.count, c.fresh).toStdString(),
                  c.text);
}

}  // namespace
}  // namespace nivaro::testing
