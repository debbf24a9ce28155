#include "core/reports/output_names.hpp"

#include <set>

namespace nivaro {

namespace {

constexpr std::string_view kPrefix = "Nivaro_";
constexpr std::string_view kEllipsis = "...";

bool is_continuation_byte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The first `n` bytes of `s`, moved back to a character start.
std::string_view head_of(std::string_view s, std::size_t n) {
    while (n > 0 && n < s.size() && is_continuation_byte(s[n])) --n;
    return s.substr(0, n);
}

// The last `n` bytes of `s`, moved forward to a character start.
std::string_view tail_of(std::string_view s, std::size_t n) {
    std::size_t start = s.size() - n;
    while (start < s.size() && is_continuation_byte(s[start])) ++start;
    return s.substr(start);
}

}  // namespace

std::string fit_file_name(std::string_view name, std::string_view suffix, std::size_t max_bytes) {
    const std::size_t dot = name.rfind('.');
    const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
    const std::size_t whole = stem.size() + suffix.size() + extension.size();
    if (whole <= max_bytes) return std::string(stem) + std::string(suffix) + std::string(extension);

    // Only the header part is cut: the prefix and the extension say what the file is.
    const std::size_t keep_front = stem.substr(0, kPrefix.size()) == kPrefix ? kPrefix.size() : 0;
    const std::string_view front = stem.substr(0, keep_front);
    const std::string_view part = stem.substr(keep_front);
    const std::size_t fixed = front.size() + kEllipsis.size() + suffix.size() + extension.size();
    const std::size_t room = max_bytes > fixed ? max_bytes - fixed : 0;
    const std::size_t head = room - room / 2;
    std::string out(front);
    out += head_of(part, head);
    out += kEllipsis;
    out += tail_of(part, room / 2);
    out += suffix;
    out += extension;
    return out;
}

std::vector<OutputName> unique_file_names(const std::vector<std::string>& wanted,
                                          const std::vector<std::size_t>& numbers,
                                          std::size_t max_bytes) {
    std::vector<OutputName> names(wanted.size());
    std::vector<bool> named(wanted.size(), false);
    std::set<std::string> taken;
    // Every name that is wanted first is reserved before any suffix is chosen, so a suffixed
    // name never takes the plain name of a later file.
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        std::string fitted = fit_file_name(wanted[i], {}, max_bytes);
        if (!taken.insert(fitted).second) continue;
        const bool shortened = fitted.size() != wanted[i].size();
        names[i] = {std::move(fitted), shortened};
        named[i] = true;
    }
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (named[i]) continue;
        for (std::size_t n = i < numbers.size() ? numbers[i] : i + 1;; ++n) {
            // Built by appending: GCC 12 warns falsely about `"-" + std::string&&` at -O3.
            std::string suffix("-");
            suffix += std::to_string(n);
            std::string fitted = fit_file_name(wanted[i], suffix, max_bytes);
            const bool shortened = fitted.size() != wanted[i].size() + suffix.size();
            if (taken.insert(fitted).second) {
                names[i] = {std::move(fitted), shortened};
                break;
            }
        }
    }
    return names;
}

}  // namespace nivaro
