#include "core/reports/file_names.hpp"

namespace nivaro {

namespace {

void append_serial(std::string& out, const Header& h) {
    for (char c : text_or_empty(h, key::kSerial))
        if (c != ' ') out += c;
}

void make_safe(std::string& name) {
    for (char& c : name)
        if (c == '/' || c == '\\') c = '_';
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
    std::string name = "Nivaro_";
    append_serial(name, first);
    name += "_datasets.pdf";
    make_safe(name);
    return name;
}

std::string with_dataset_number(std::string_view name, std::size_t number_from_1) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) dot = name.size();
    std::string out(name.substr(0, dot));
    out += '-';
    out += std::to_string(number_from_1);
    out += name.substr(dot);
    return out;
}

}  // namespace nivaro
