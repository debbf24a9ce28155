/*
 * Implements the storage of a sample row and the typed reads of header values. A row keeps its six
 * fields back to back in one buffer, inside the object when they fit in kInline bytes and on the
 * heap otherwise, with ends_ marking where each field stops. Construction from a list and copy
 * assignment both go through assign, while moves hand over the heap buffer.
 */
#include "core/model/dataset.hpp"

#include <cstring>
#include <ostream>

#include "core/model/number_format.hpp"

namespace nivaro {

Row::Row(std::initializer_list<std::string_view> fields) {
    std::array<std::string_view, kFields> six{};
    std::size_t i = 0;
    // Fields beyond the sixth are ignored; missing ones stay empty.
    for (std::string_view f : fields)
        if (i < kFields) six[i++] = f;
    assign(six);
}

Row::Row(Row&& other) noexcept : ends_(other.ends_), heap_(other.heap_) {
    std::memcpy(inline_, other.inline_, kInline);
    // The source gives up the buffer, so two rows never own the same one.
    other.heap_ = nullptr;
    other.ends_ = {};
}

Row& Row::operator=(const Row& other) {
    if (this != &other) assign(other.fields());
    return *this;
}

Row& Row::operator=(Row&& other) noexcept {
    if (this == &other) return *this;
    delete[] heap_;
    ends_ = other.ends_;
    heap_ = other.heap_;
    std::memcpy(inline_, other.inline_, kInline);
    other.heap_ = nullptr;
    other.ends_ = {};
    return *this;
}

std::array<std::string_view, Row::kFields> Row::fields() const {
    std::array<std::string_view, kFields> all;
    for (std::size_t i = 0; i < kFields; ++i) all[i] = (*this)[i];
    return all;
}

void Row::assign(const std::array<std::string_view, kFields>& fields) {
    std::size_t total = 0;
    for (std::string_view f : fields) total += f.size();
    // Copy out first: `fields` may point into this row's own buffer.
    char* heap = total > kInline ? new char[total] : nullptr;
    char local[kInline];
    char* out = heap ? heap : local;
    std::uint32_t end = 0;
    std::array<std::uint32_t, kFields> ends;
    for (std::size_t i = 0; i < kFields; ++i) {
        if (!fields[i].empty()) std::memcpy(out + end, fields[i].data(), fields[i].size());
        end += static_cast<std::uint32_t>(fields[i].size());
        // Ends are cumulative: fields "12", "340" and "" give 2, 5, 5.
        ends[i] = end;
    }
    delete[] heap_;
    heap_ = heap;
    if (!heap) std::memcpy(inline_, local, end);
    ends_ = ends;
}

std::ostream& operator<<(std::ostream& out, const Row& row) {
    for (std::size_t i = 0; i < Row::kFields; ++i) out << (i ? "," : "") << row[i];
    return out;
}

const std::string* find_value(const Header& h, std::string_view k) {
    auto it = h.find(k);
    return it == h.end() ? nullptr : &it->second;
}

// A missing key and an empty value look the same here; the view points into the header's own
// string.
std::string_view text_or_empty(const Header& h, std::string_view k) {
    const std::string* v = find_value(h, k);
    return v ? std::string_view(*v) : std::string_view();
}

double number_or(const Header& h, std::string_view k, double fallback) {
    const std::string* v = find_value(h, k);
    double d;
    if (v && parse_decimal(*v, d)) return d;
    return fallback;
}

// The version is compared as one decimal number, so 1.28 itself qualifies and 1.3 does too.
bool has_tilt_firmware(const Header& h) {
    return number_or(h, key::kFirmware, 0.0) >= 1.28;  // missing or not a number: older
}

double manual_time(const Header& h, std::string_view k) {
    return number_or(h, k, 0.0);
}

}  // namespace nivaro
