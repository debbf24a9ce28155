// A main window on an in-memory store, fed the way the reader feeds it, with message boxes and
// the save dialog scripted.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QString>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/link/dataset_store.hpp"
#include "gui/app/main_window.hpp"
#include "gui/view/message_boxes.hpp"
#include "support/console_notes.hpp"
#include "support/recorded_boxes.hpp"

namespace nivaro::testing {

using HeaderLines = std::vector<std::pair<std::string, std::string>>;

// Header entries of a realistic dataset of calibration `code`.
HeaderLines ecoli_header();        // "1.6.40", detections 7.76 / 9.5
HeaderLines enterococci_header();  // "1.6.43", absorbance only
// Download text of one dataset: its header lines, the column-header row and `samples` rows
// taken every `step_s` seconds, then the delimiter that closes it.
std::string dataset_text(const HeaderLines& header, int samples, int step_s = 240);
// Replaces or adds `key` in `header`.
HeaderLines with(HeaderLines header, const std::string& key, const std::string& value);

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Hands every line of `text` to the parser; after each close runs the
    // window's dataset-closed steps, as the reader's posted task does.
    void feed(const std::string& text);
    // Chooses entry `position` of the dataset chooser as a user does.
    void choose_dataset(int position);
    Header header(std::size_t index);
    std::string left_text() const;
    std::string right_text() const;

    DatasetStore store;
    std::unique_ptr<app::MainWindow> window;
    std::vector<Box> boxes;
    QString previous_dir;
};

// The text a chooser shows (its placeholder while no entry is current).
QString shown_text(const QComboBox* chooser);

// Lets deferred deletes and queued calls run.
void settle();

}  // namespace nivaro::testing
