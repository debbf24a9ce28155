#include "core/link/stream_parser.hpp"

#include <algorithm>
#include <string>

#include "core/model/number_format.hpp"

namespace nivaro {

void process_header(Header& header, std::string_view data) {
    size_t colon = data.find(':');
    if (colon == std::string_view::npos) return;
    header.insert_or_assign(std::string(data.substr(0, colon)),
                            std::string(data.substr(colon + 1)));
}

namespace {

// Optional sign and decimal digits, nothing else (blanks were removed already). Overlong
// digit strings saturate: they are integers, and far beyond every limit of the filter.
bool parse_field_integer(std::string_view s, long long& v) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size()) return false;
    unsigned long long acc = 0;
    for (; i < s.size(); ++i) {
        const unsigned d = static_cast<unsigned char>(s[i]) - '0';
        if (d > 9) return false;
        acc = acc > 100000000000000000ULL ? acc : acc * 10 + d;
    }
    v = negative ? -static_cast<long long>(acc) : static_cast<long long>(acc);
    return true;
}

void close_dataset(DownloadState& store) {
    store.dataset.push_back(std::move(store.dataset_current));
    store.dataset_current = Rows();
    store.flaws.push_back(store.flaws_current);
    store.flaws_current = {};
    store.header_before_late.reset();
    auto it = store.header_current.find(key::kDataSet);
    if (it != store.header_current.end()) store.header_current.erase(it);
    store.header.push_back(store.header_current);
    // Stored headers never change their "Time start", so the labels only grow: one more per
    // close (the blank placeholder goes at the first).
    if (store.header.size() == 1) store.listdataset.clear();
    store.listdataset.push_back(dataset_label(store.header.size(), store.header.back()));
    store.dataflag = false;
}

bool handle_sample_line(DownloadState& store, std::string_view line) {
    store.dataflag = true;  // before anything can reject the row

    // Split at ',' while dropping ';' and blanks, in one pass into a scratch buffer: on the
    // stack, as every real row fits; only an overlong line takes one from the heap. (Not a
    // thread_local string: MinGW-w64 frees a thread_local's storage before its destructor
    // runs at thread exit, so that destructor frees a stale pointer and corrupts the heap.)
    constexpr std::size_t kStackScratch = 256;
    char stack_scratch[kStackScratch];
    std::string heap_scratch;
    char* out = stack_scratch;
    if (line.size() > kStackScratch) {
        heap_scratch.resize(line.size());
        out = heap_scratch.data();
    }
    std::array<std::string_view, 7> fields;
    std::size_t count = 0;
    std::size_t n = 0;
    std::size_t field_start = 0;
    const auto damaged = [&store] {
        ++store.flaws_current.damaged_lines;
        return false;
    };
    for (char c : line) {
        if (c == ';' || c == ' ') continue;
        if (c == ',') {
            if (count == 7) return damaged();  // eight or more fields
            fields[count++] = std::string_view(out + field_start, n - field_start);
            field_start = n;
            continue;
        }
        out[n++] = c;
    }
    if (count == 7) return damaged();
    fields[count++] = std::string_view(out + field_start, n - field_start);
    if (count != 6 && count != 7) return damaged();
    std::array<std::string_view, 6> six{fields[0], fields[1], fields[2],
                                        fields[3], fields[4], fields[5]};
    switch (judge_row(six)) {
        case RowVerdict::Accepted:
            store.dataset_current.emplace_back(six);
            return false;
        case RowVerdict::OutOfRange:
            return false;
        case RowVerdict::Unreadable:
            return damaged();
    }
    return false;
}

}  // namespace

RowVerdict judge_row(const std::array<std::string_view, 6>& f) {
    if (f[0] == "Elapsed_s") return RowVerdict::Accepted;
    long long elapsed, raw430, raw610, fluo;
    double temperature, heater;
    if (!parse_field_integer(f[0], elapsed) || !parse_field_integer(f[1], raw430) ||
        !parse_field_integer(f[2], raw610) || !parse_field_integer(f[3], fluo) ||
        !parse_decimal(f[4], temperature) || !parse_decimal(f[5], heater))
        return RowVerdict::Unreadable;
    if (elapsed > 54000) return RowVerdict::OutOfRange;
    if (raw430 > 5000) return RowVerdict::OutOfRange;
    if (raw610 > 5000) return RowVerdict::OutOfRange;
    if (fluo == 0 || fluo > 5000) return RowVerdict::OutOfRange;
    return RowVerdict::Accepted;
}

bool filter_data(const std::array<std::string_view, 6>& f) {
    return judge_row(f) == RowVerdict::Accepted;
}

bool opens_dataset_header(std::string_view line) {
    static constexpr std::string_view kInstrumentKeys[] = {
        key::kSerial,      key::kFirmware,       key::kIncubatorVersion, key::kCalibration,
        key::kTimeStart,   key::kIncubationTemp, key::kSampleTemp,       key::kAlgorithm,
        key::kDetectionEc, key::kDetectionTc,    key::kCountEc,          key::kCountTc,
        key::kBlankBlue,   key::kBlankOrange,
    };
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    return std::find(std::begin(kInstrumentKeys), std::end(kInstrumentKeys),
                     line.substr(0, colon)) != std::end(kInstrumentKeys);
}

void count_damaged_line(DownloadState& state) {
    // Lines ignored up to the next delimiter after an outage belong to no dataset.
    if (!state.resync) ++state.flaws_current.damaged_lines;
}

void DownloadState::clear() {
    header.clear();
    dataset.clear();
    listdataset.clear();
    flaws.clear();
    header_current.clear();
    dataset_current.clear();
    flaws_current = {};
    header_before_late.reset();
    dataflag = false;
    resync = false;
}

DroppedDataset drop_dataset_in_progress(DownloadState& state) {
    DroppedDataset d;
    // At a close header_current is copied into the stored header, so the header of the last
    // closed dataset is exactly what header_current held before the interrupted dataset began.
    const Header before = state.header.empty() ? Header{} : state.header.back();
    d.dropped = !state.resync && (state.dataflag || !state.dataset_current.empty() ||
                                  state.header_current != before);
    for (const Row& row : state.dataset_current)
        if (row[0] != "Elapsed_s") ++d.rows;
    state.header_current = before;
    state.dataset_current.clear();
    state.flaws_current = {};
    state.header_before_late.reset();
    state.dataflag = false;
    state.resync = true;
    return d;
}

std::vector<Dataset> to_datasets(DownloadState&& state) {
    std::vector<Dataset> all;
    all.reserve(state.header.size());
    for (std::size_t i = 0; i < state.header.size(); ++i)
        all.push_back({std::move(state.header[i]), std::move(state.dataset[i]), state.flaws[i]});
    state.clear();
    return all;
}

std::string dataset_label(std::size_t position, const Header& h) {
    std::string label = std::to_string(position);
    label += " - ";
    label += text_or_empty(h, key::kTimeStart);
    return label;
}

namespace {

bool process_line(DownloadState& store, std::string_view string_data) {
    std::string_view line = string_data;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    bool has_break = false;
    bool is_sample = false;
    for (char c : line) {
        has_break |= c == '\r' || c == '\n';
        is_sample |= c == ';';
    }
    std::string cleaned;  // line breaks inside the line are removed too
    if (has_break) {
        cleaned.reserve(line.size());
        for (char c : line)
            if (c != '\r' && c != '\n') cleaned += c;
        line = cleaned;
    }

    if (store.resync) {
        if (is_sample || line.find(key::kDataSet) == std::string_view::npos) return false;
        store.resync = false;  // a delimiter line: the next dataset starts here
    }
    if (is_sample) return handle_sample_line(store, line);

    const bool delimiter = line.find(key::kDataSet) != std::string_view::npos;
    if (store.dataflag && !delimiter) {
        if (opens_dataset_header(line)) {
            // The delimiter line was lost or damaged: the next dataset's header has begun.
            if (store.header_before_late) store.header_current = *store.header_before_late;
            store.flaws_current.closing_damaged = true;
            close_dataset(store);
            process_header(store.header_current, line);
            return true;
        }
        if (!store.header_before_late) store.header_before_late = store.header_current;
    }
    if (!delimiter && !line.empty() && line.find(':') == std::string_view::npos)
        ++store.flaws_current.damaged_lines;  // a header line is "key:value"
    process_header(store.header_current, line);
    if (store.dataflag && delimiter) {
        close_dataset(store);
        return true;
    }
    return false;
}

}  // namespace

bool process_data(DownloadState& store, std::string_view string_data) {
    std::string_view line = string_data;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    const std::size_t damaged_before = store.flaws_current.damaged_lines;
    const bool closed = process_line(store, string_data);
    // Many lines ended by carriage returns alone arrive as one: a lost line feed glues two
    // lines (one carriage return inside), an instrument that sends no line feeds glues them
    // all. Such a line is told apart, with its size, so a dataset lost in it shows.
    if (store.flaws_current.damaged_lines > damaged_before &&
        std::count(line.begin(), line.end(), '\r') >= 2) {
        DatasetFlaws& f = store.flaws_current;
        --f.damaged_lines;
        ++f.unbroken_lines;
        f.unbroken_bytes = std::max(f.unbroken_bytes, line.size());
    }
    return closed;
}

}  // namespace nivaro
