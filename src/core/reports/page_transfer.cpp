#include "core/reports/page_transfer.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

namespace nivaro {

namespace {

constexpr std::string_view kMagic = "nivaro-datasets 1\n";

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
    std::size_t size() {
        const std::string_view b = take(8);
        std::uint64_t n = 0;
        for (int i = 7; i >= 0; --i)
            n = (n << 8) | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
        if (n > rest_.size())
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
                          std::size_t count) {
    if (first > datasets.size() || count > datasets.size() - first)
        throw std::out_of_range("dataset transfer: no such datasets");
    std::string out(kMagic);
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
    return out;
}

std::vector<Dataset> unpack_datasets(std::string_view bytes) {
    Reader in(bytes);
    if (in.take(std::min(bytes.size(), kMagic.size())) != kMagic)
        throw std::runtime_error("dataset transfer: not a list of datasets");
    std::vector<Dataset> datasets(in.size());
    for (Dataset& dataset : datasets) {
        for (std::size_t n = in.size(); n > 0; --n) {
            const std::string_view key = in.text();
            dataset.header.insert_or_assign(std::string(key), std::string(in.text()));
        }
        dataset.rows.resize(in.size());
        for (Row& row : dataset.rows) {
            std::array<std::string_view, Row::kFields> fields;
            for (std::string_view& field : fields) field = in.text();
            row = Row(fields);
        }
    }
    if (!in.done()) throw std::runtime_error("dataset transfer: bytes after the last dataset");
    return datasets;
}

}  // namespace nivaro
