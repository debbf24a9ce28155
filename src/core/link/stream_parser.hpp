// Sorts download lines into datasets.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/dataset.hpp"

namespace nivaro {

// The datasets of one connection and the parser's accumulation state. DatasetStore owns one and
// guards it with its lock; the functions here work on it unlocked.
struct DownloadState {
    std::vector<Header> header;            // one header per closed dataset, download order
    std::vector<Rows> dataset;             // row lists, parallel to `header`
    std::vector<DatasetFlaws> flaws;       // parallel to `header`
    std::vector<std::string> listdataset;  // chooser labels; " " alone until the first close
    Header header_current;                 // carried over from one dataset to the next
    Rows dataset_current;                  // rows accepted since the last close
    DatasetFlaws flaws_current;            // of the lines since the last close
    // header_current as it stood before header lines that came after the rows (keys the
    // instrument does not send at a dataset's head). When the next dataset's header then
    // closes the dataset, those lines were most likely its damaged delimiter: they go.
    std::optional<Header> header_before_late;
    bool dataflag = false;  // a sample line arrived since the last close
    // After a link outage: every line is ignored up to the next delimiter line, so the next
    // dataset starts clean and nothing of the interrupted transfer is mixed into it.
    bool resync = false;

    DownloadState() : listdataset{" "} {}
    std::size_t size() const { return header.size(); }
    // Everything a Disconnect forgets: datasets, labels, accumulation state, parser state.
    void clear();
};

// The closed datasets of `state`, in download order, moved out.
std::vector<Dataset> to_datasets(DownloadState&& state);

// "<position from 1> - <Time start>" (an absent "Time start" reads as empty).
std::string dataset_label(std::size_t position, const Header& h);

// Handles one download line. Returns true when the line closed a dataset (the state gained one
// and its labels were rebuilt). Never throws on any input except std::bad_alloc.
// A delimiter line closes the dataset in progress once a sample line has come. When that line
// was lost or damaged, the next dataset's header closes it instead: a header line of one of
// the instrument's own keys ("Serial", "Time start", ...; see opens_dataset_header) after a
// sample line closes the dataset in progress before the line is stored, flagged as
// closing_damaged. Lines dropped as damaged are counted in the dataset's flaws.
bool process_data(DownloadState& state, std::string_view string_data);

// A line dropped before the parser (not UTF-8): counted as damaged in the dataset in progress.
void count_damaged_line(DownloadState& state);

// True when `line` is "key:value" with one of the keys the instrument sends at the head of
// each dataset (the instrument's header keys; not the program's own, not unknown ones).
bool opens_dataset_header(std::string_view line);

// What drop_dataset_in_progress threw away.
struct DroppedDataset {
    bool dropped = false;  // something of a dataset had arrived since the last close
    std::size_t rows = 0;  // its sample rows (the column-header row not counted)
};

// The link failed: forgets the dataset in progress (its rows, the header lines that arrived
// since the last close, the parser's state) and ignores lines up to the next delimiter line.
// Closed datasets stay.
DroppedDataset drop_dataset_in_progress(DownloadState& state);

// Stores "key:value" (split at the first ':', both verbatim) into `header`; no ':' does nothing.
void process_header(Header& header, std::string_view data);

// What the row filter makes of six fields: a row, a reading beyond the instrument's limits
// (dropped as the instrument's own), or fields that do not parse (dropped as damaged).
enum class RowVerdict { Accepted, OutOfRange, Unreadable };
RowVerdict judge_row(const std::array<std::string_view, 6>& split_data);

// True when the six fields make an acceptable sample row.
bool filter_data(const std::array<std::string_view, 6>& split_data);

}  // namespace nivaro
