#include "core/reports/page_transfer.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <istream>
#include <stdexcept>

#include "core/model/number_format.hpp"
#include "nivaro_version.hpp"

namespace nivaro {

namespace {

// The first line names the program version: a helper of another version (an update installed
// while the window runs) may read the same bytes differently, so it refuses them.
constexpr std::string_view kFormat = "nivaro-datasets ";

std::string first_line() {
    return std::string(kFormat) + kVersionText + "\n";
}

// The fewest bytes a packed dataset and a packed row take: their counts, and a length for
// each field.
constexpr std::size_t kLeastDatasetBytes = 2 * 8;
constexpr std::size_t kLeastRowBytes = Row::kFields * 8;
// A limit: its three texts and a text for each of its six levels.
constexpr std::size_t kLeastLimitBytes = (3 + 6) * 8;

// Lengths and counts as 8 little-endian bytes, the same on every machine.
void put_size(std::string& out, std::size_t n) {
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((static_cast<std::uint64_t>(n) >> (8 * i)) & 0xff);
}
void put_text(std::string& out, std::string_view text) {
    put_size(out, text.size());
    out += text;
}

class Reader {
  public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}
    // A length or count of items of at least `least_bytes` each: refused when the bytes left
    // cannot hold that many, before anything is made for them.
    std::size_t size(std::size_t least_bytes = 1) {
        const std::string_view b = take(8);
        std::uint64_t n = 0;
        for (int i = 7; i >= 0; --i)
            n = (n << 8) | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
        if (n > rest_.size() / least_bytes)
            throw std::runtime_error("dataset transfer: a count runs past the end");
        return static_cast<std::size_t>(n);
    }
    std::string_view text() { return take(size()); }
    std::string_view take(std::size_t n) {
        if (n > rest_.size()) throw std::runtime_error("dataset transfer: cut short");
        const std::string_view part = rest_.substr(0, n);
        rest_.remove_prefix(n);
        return part;
    }
    bool done() const { return rest_.empty(); }

  private:
    std::string_view rest_;
};

}  // namespace

std::string pack_datasets(const std::vector<Dataset>& datasets, std::size_t first,
                          std::size_t count, const std::vector<Limit>& limits) {
    if (first > datasets.size() || count > datasets.size() - first)
        throw std::out_of_range("dataset transfer: no such datasets");
    std::string out = first_line();
    put_size(out, count);
    for (std::size_t d = first; d < first + count; ++d) {
        const Dataset& dataset = datasets[d];
        put_size(out, dataset.header.size());
        for (const auto& [key, value] : dataset.header) {
            put_text(out, key);
            put_text(out, value);
        }
        put_size(out, dataset.rows.size());
        for (const Row& row : dataset.rows)
            for (std::string_view field : row.fields()) put_text(out, field);
    }
    put_size(out, limits.size());
    for (const Limit& limit : limits) {
        for (const std::string* text : {&limit.name, &limit.type, &limit.label_prefix})
            put_text(out, *text);
        // An empty text is no level.
        for (const CountLevels& levels : limit.levels)
            for (const std::optional<double>& level : {levels.action, levels.limit})
                put_text(out, level ? repr(*level) : std::string());
    }
    return out;
}

std::vector<Dataset> unpack_datasets(std::string_view bytes) {
    return unpack_pages(bytes).datasets;
}

UnpackedPages unpack_pages(std::string_view bytes) {
    Reader in(bytes);
    const std::string ours = first_line();
    const std::size_t line_end = bytes.substr(0, 100).find('\n');
    const std::string_view line = bytes.substr(0, line_end == bytes.npos ? 0 : line_end + 1);
    if (line.substr(0, kFormat.size()) != kFormat)
        throw std::runtime_error("dataset transfer: not a list of datasets");
    if (line != ours)
        throw std::runtime_error(
            "dataset transfer: written by version " +
            std::string(line.substr(kFormat.size(), line.size() - kFormat.size() - 1)) +
            ", this is version " + kVersionText);
    in.take(line.size());
    std::vector<Dataset> datasets(in.size(kLeastDatasetBytes));
    for (Dataset& dataset : datasets) {
        for (std::size_t n = in.size(2 * 8); n > 0; --n) {
            const std::string_view key = in.text();
            dataset.header.insert_or_assign(std::string(key), std::string(in.text()));
        }
        dataset.rows.resize(in.size(kLeastRowBytes));
        for (Row& row : dataset.rows) {
            std::array<std::string_view, Row::kFields> fields;
            for (std::string_view& field : fields) field = in.text();
            row = Row(fields);
        }
    }
    std::vector<Limit> limits(in.size(kLeastLimitBytes));
    for (Limit& limit : limits) {
        for (std::string* text : {&limit.name, &limit.type, &limit.label_prefix}) *text = in.text();
        for (CountLevels& levels : limit.levels)
            for (std::optional<double>* level : {&levels.action, &levels.limit}) {
                const std::string_view text = in.text();
                if (text.empty()) continue;
                double value = 0;
                if (!parse_decimal(text, value))
                    throw std::runtime_error("dataset transfer: a limit's level is no number");
                *level = value;
            }
    }
    if (!in.done()) throw std::runtime_error("dataset transfer: bytes after the last limit");
    return {std::move(datasets), std::move(limits)};
}

UnpackedPages unpack_pages(std::istream& in) {
    // Far beyond the datasets of a full instrument; endless input stops here.
    constexpr std::size_t kMaxBytes = std::size_t{1} << 30;
    std::string bytes;
    char chunk[65536];
    while (in) {
        in.read(chunk, sizeof chunk);
        const std::size_t n = static_cast<std::size_t>(in.gcount());
        if (bytes.size() + n > kMaxBytes)
            throw std::runtime_error("dataset transfer: larger than 1024 MiB");
        bytes.append(chunk, n);
    }
    if (in.bad()) throw std::runtime_error("dataset transfer: cannot be read");
    return unpack_pages(bytes);
}

}  // namespace nivaro
