#include "core/reports/file_names.hpp"

namespace nivaro {

namespace {

void append_serial(std::string& out, const Header& h) {
    for (char c : text_or_empty(h, key::kSerial))
        if (c != ' ') out += c;
}

// Control characters (U+0000 to U+001F and U+007F) cannot be typed, print as terminal commands
// and a NUL cuts the name where the system reads it: they become "_" like path separators.
void make_safe(std::string& name) {
    for (char& c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) c = '_';
    }
}

// A file of the whole download: "Nivaro_" + the first dataset's serial + `suffix`.
std::string download_filename(const Header& first, std::string_view suffix) {
    std::string name = "Nivaro_";
    append_serial(name, first);
    name += suffix;
    make_safe(name);
    return name;
}

}  // namespace

std::string format_filename(const Header& h, std::string_view extension) {
    std::string name = "Nivaro_";
    append_serial(name, h);
    name += '_';
    for (char c : text_or_empty(h, key::kTimeStart))
        name += (c == '/' || c == ' ' || c == ':') ? '_' : c;
    name += '.';
    name += extension;
    make_safe(name);
    return name;
}

std::string format_all_filename(const Header& first) {
    return download_filename(first, "_datasets.pdf");
}

std::string format_results_filename(const Header& first) {
    return download_filename(first, "_results.csv");
}

}  // namespace nivaro
