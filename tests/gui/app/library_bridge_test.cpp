// The library bridge without a window (a scratch library, a chooser and a status bar of its
// own): datasets are handed over once as they arrive, also those still on display when it
// ends, the status bar tells what was recorded, the chooser marks new and edited datasets,
// and saved edits come back unless the user's edit of this display is newer.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QWidget>

#include <sstream>
#include <string>
#include <vector>

#include "core/library/sqlite_library.hpp"
#include "core/library/write_queue.hpp"
#include "core/model/dataset_edits.hpp"
#include "gui/app/library_bridge.hpp"
#include "gui/app/library_controller.hpp"
#include "support/recorded_notes.hpp"
#include "support/temp_dir.hpp"
#include "window_fixture.hpp"

namespace nivaro::testing {
namespace {

using app::LibraryBridge;

class LibraryBridgeTest : public ::testing::Test {
  protected:
    LibraryBridgeTest()
        : library([p = path()] { return library::open_sqlite_library(p, {200}); },
                  library::queue_file_of(path())),
          chooser(new QComboBox(&root)),
          bar(new QStatusBar(&root)),
          menu(new QMenu(&root)) {
        for (const char* entry : {"Open download", "Recent downloads", "Quit"})
            menu->addAction(QString::fromLatin1(entry));
        LibraryBridge::Hooks hooks;
        hooks.receiving = [this] { return receiving; };
        hooks.show_datasets = [](const std::vector<Dataset>&) { return true; };
        bridge =
            new LibraryBridge(library, store, chooser, bar, menu, std::move(hooks), notes, &root);
        QObject::connect(bridge, &LibraryBridge::savedEditsApplied,
                         [this](std::size_t index) { redrawn.push_back(index); });
    }
    ~LibraryBridgeTest() override { library.drain(); }

    std::string path() const { return (dir / "library.sqlite3").string(); }
    // Datasets reach the store as the reader hands them over; the chooser lists them.
    void receive(const std::string& text) {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) store.process_data(line + "\n");
        for (const std::string& label :
             store.labels_from(std::size_t(chooser->count())).value_or(std::vector<std::string>{}))
            chooser->addItem(QString::fromStdString(label));
    }
    void arrive(const std::string& text) {
        receive(text);
        bridge->datasets_arrived();
    }
    // A new display of the same two datasets.
    void show_again() {
        bridge->display_reset();
        store.clear();
        chooser->clear();
        arrive(two_datasets());
    }
    static std::string two_datasets() {
        return dataset_text(ecoli_header(), 20) + dataset_text(enterococci_header(), 20);
    }
    void sync() {
        library.drain();
        settle();
    }
    std::size_t in_library() { return library::open_sqlite_library(path())->list({}).size(); }
    QString status() const { return bridge->status_label()->text(); }
    QString entry(int position) const { return chooser->itemText(position); }
    std::string label_of(std::size_t index) {
        return std::string(text_or_empty(*store.header(index), key::kLabel));
    }
    void user_edits_label(std::size_t index, const std::string& label) {
        const UserEdit edit{key::kLabel, label};
        ASSERT_TRUE(store.apply_edit(index, edit));
        bridge->edit_made(index, edit);
    }

    TempDir dir;
    DatasetStore store;
    RecordedNotes notes;
    app::LibraryController library;
    QWidget root;  // with the bridge, gone before the library
    QComboBox* chooser;
    QStatusBar* bar;
    QMenu* menu;
    LibraryBridge* bridge = nullptr;
    bool receiving = false;
    std::vector<std::size_t> redrawn;
};

TEST_F(LibraryBridgeTest, ArrivingDatasetsAreRecordedOnceAndTheStatusFollowsTheLink) {
    bridge->connected(dir.file_path("capture.txt"));
    arrive(dataset_text(ecoli_header(), 20));
    arrive(dataset_text(enterococci_header(), 20));
    bridge->datasets_arrived();  // nothing new: nothing handed again
    sync();
    EXPECT_EQ(in_library(), 2u);
    EXPECT_EQ(status(), "Download complete: 2 datasets (2 new)");
    EXPECT_TRUE(entry(0).endsWith(" (new)")) << entry(0).toStdString();
    EXPECT_TRUE(entry(1).endsWith(" (new)")) << entry(1).toStdString();

    receiving = true;  // asked at each poll of the status bar
    bridge->show_count();
    EXPECT_EQ(status(), "Receiving: 2 datasets so far");

    // An opened file with the same datasets: told as opened, nothing new, no marks.
    bridge->display_reset();
    EXPECT_EQ(status(), "");
    store.clear();
    chooser->clear();
    bridge->opened(dir.file_path("capture.txt"));
    arrive(two_datasets());
    sync();
    EXPECT_EQ(in_library(), 2u);
    EXPECT_EQ(status(), "Opened: 2 datasets (0 new)");
    EXPECT_FALSE(entry(0).contains(QStringLiteral("(new")));
}

// A Disconnect ends the display before the reader's notice of its last close is handled:
// those datasets are recorded all the same.
TEST_F(LibraryBridgeTest, DatasetsStillOnDisplayAtItsEndAreRecorded) {
    arrive(dataset_text(ecoli_header(), 20));
    receive(dataset_text(enterococci_header(), 20));  // its notice is still queued
    bridge->display_reset();
    sync();
    EXPECT_EQ(in_library(), 2u);
}

TEST_F(LibraryBridgeTest, SavedEditsComeBackUnlessTheUserEditedMeanwhile) {
    arrive(two_datasets());
    sync();
    user_edits_label(0, "Site 3");
    sync();
    EXPECT_TRUE(entry(0).endsWith(QStringLiteral(" \u2013 Site 3 (new, edited)")))
        << entry(0).toStdString();
    EXPECT_TRUE(redrawn.empty());

    // The same datasets again: the saved label is applied and what shows it drawn again.
    show_again();
    sync();
    EXPECT_EQ(label_of(0), "Site 3");
    EXPECT_EQ(label_of(1), "");
    EXPECT_EQ(redrawn, std::vector<std::size_t>{0});
    EXPECT_TRUE(entry(0).endsWith(QStringLiteral(" \u2013 Site 3 (edited)")))
        << entry(0).toStdString();
    // The chooser finds the entry by the store's label and by what it shows.
    const QString stored = app::chooser_store_label(chooser, 0);
    EXPECT_FALSE(stored.contains(QStringLiteral("Site 3")));
    EXPECT_EQ(app::chooser_position(chooser, stored), 0);
    EXPECT_EQ(app::chooser_position(chooser, entry(0)), 0);

    // The user's label of this display wins over the saved one still on its way.
    redrawn.clear();
    show_again();
    user_edits_label(0, "Site 4");
    sync();
    EXPECT_EQ(label_of(0), "Site 4");
    EXPECT_TRUE(redrawn.empty());
    show_again();
    sync();
    EXPECT_EQ(label_of(0), "Site 4");
}

}  // namespace
}  // namespace nivaro::testing
