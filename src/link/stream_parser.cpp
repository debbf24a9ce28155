/*
 * Turns the text lines of a stream into datasets, one line per process_data call. A line without
 * ';' is a header entry, and one with ';' is a data row that is split, checked by filter_data and
 * added to the current dataset. Once data has been seen, a line containing key::kDataSet closes
 * that dataset. All state between calls lives in the DatasetStore.
 */
#include "link/stream_parser.hpp"

#include <string>

#include "model/number_format.hpp"

namespace nivaro {

void process_header(Header& header, std::string_view data) {
    // Only the first colon splits, so "Time:12:30" gives the key "Time" and the value "12:30". A
    // repeated key replaces the old value.
    size_t colon = data.find(':');
    if (colon == std::string_view::npos) return;
    header.insert_or_assign(std::string(data.substr(0, colon)), std::string(data.substr(colon + 1)));
}

namespace {

bool parse_strict_integer(std::string_view s, long long& v) {
    // Blanks were removed already; the field is the whole text.
    return !s.empty() && parse_integer(s, v) && s.front() != ' ' && s.back() != ' ';
}

void close_dataset(DatasetStore& store) {
    store.dataset.push_back(store.dataset_current);
    // The key is removed before the header is copied; the other entries remain in header_current
    // and carry over to the next dataset.
    auto it = store.header_current.find(key::kDataSet);
    if (it != store.header_current.end()) store.header_current.erase(it);
    store.header.push_back(store.header_current);
    store.listdataset.clear();
    store.listdataset.reserve(store.header.size());
    for (size_t i = 0; i < store.header.size(); ++i)
        store.listdataset.push_back(dataset_label(i + 1, store.header[i]));
    store.dataset_current.clear();
    store.dataflag = 0;
}

}  // namespace

bool filter_data(const std::array<std::string_view, 6>& f) {
    // The column title row is let through unparsed and stored like a data row.
    if (f[0] == "Elapsed_s") return true;
    long long elapsed, raw430, raw610, fluo;
    double temperature, heater;
    if (!parse_strict_integer(f[0], elapsed) || !parse_strict_integer(f[1], raw430) ||
        !parse_strict_integer(f[2], raw610) || !parse_strict_integer(f[3], fluo) ||
        !parse_decimal(f[4], temperature) || !parse_decimal(f[5], heater))
        return false;
    // The limits are inclusive: 5000 passes and 5001 fails. Temperature and heater only have to
    // parse.
    if (elapsed > 54000) return false;
    if (raw430 > 5000) return false;
    if (raw610 > 5000) return false;
    if (fluo == 0 || fluo > 5000) return false;
    return true;
}

// Returns true only when this line closed a dataset; stored and rejected rows both return false.
bool process_data(DatasetStore& store, std::string_view string_data) {
    // Line ends may stand anywhere; drop them without copying when there are none.
    std::string cleaned;
    std::string_view line = string_data;
    if (line.find_first_of("\r\n") != std::string_view::npos) {
        cleaned.reserve(line.size());
        for (char c : line)
            if (c != '\r' && c != '\n') cleaned += c;
        line = cleaned;
    }

    if (line.find(';') == std::string_view::npos) {
        process_header(store.header_current, line);
        if (line.find(key::kDataSet) != std::string_view::npos && store.dataflag == 1) {
            close_dataset(store);
            return true;
        }
        return false;
    }

    // Raised before the row is checked, so a rejected row counts as data too.
    store.dataflag = 1;

    // Remove ';' and blanks, then split at ','.
    char buf[256];
    std::string big;
    char* out;
    // Filtering only removes characters, so a buffer of the line's length is enough. rest and
    // fields point into it until the row copies them.
    if (line.size() <= sizeof buf) {
        out = buf;
    } else {
        big.resize(line.size());
        out = big.data();
    }
    size_t n = 0;
    for (char c : line)
        if (c != ';' && c != ' ') out[n++] = c;
    std::string_view rest(out, n);

    std::array<std::string_view, 6> fields;
    size_t count = 0;
    size_t start = 0;
    while (true) {
        size_t comma = rest.find(',', start);
        std::string_view field =
            rest.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (count < 6) fields[count] = field;
        ++count;
        if (count > 7) return false;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // A seventh field is accepted but not stored, so "1,2,3,4,5,6,;" still yields six values.
    if (count != 6 && count != 7) return false;
    if (!filter_data(fields)) return false;

    Row& row = store.dataset_current.emplace_back();
    for (size_t i = 0; i < 6; ++i) row[i].assign(fields[i]);
    return false;
}

}  // namespace nivaro
