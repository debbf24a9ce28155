#include "core/model/dataset.hpp"

#include "core/model/number_format.hpp"

namespace nivaro {

const std::string* find_value(const Header& h, std::string_view k) {
    auto it = h.find(k);
    return it == h.end() ? nullptr : &it->second;
}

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

bool has_tilt_firmware(const Header& h) {
    const std::string* v = find_value(h, key::kFirmware);
    double d;
    return v && parse_decimal(*v, d) && d >= 1.28;
}

double manual_time(const Header& h, std::string_view k) {
    return number_or(h, k, 0.0);
}

}  // namespace nivaro
