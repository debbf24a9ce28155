/*
 * Turns raw bytes into text that a terminal only displays, and back again. printable walks the
 * bytes once and either copies each one or writes an escape for it; unprintable looks for those
 * escapes and copies whatever forms none. Both work byte by byte and do not check that the text is
 * valid UTF-8.
 */
#include "core/cli/printable.hpp"

namespace nivaro::cli {

namespace {

void append_hex(std::string& out, unsigned char byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Windows paths are full of "\" (the folder separator): there it is doubled only where it
// could be read as an escape, before "x" or another "\" (and a lone "\" reads back as itself).
#ifdef _WIN32
constexpr bool kBackslashSeparates = true;
#else
constexpr bool kBackslashSeparates = false;
#endif

// With kBackslashSeparates, "C:\data" stays as it is, while in "\\host" the first "\" is doubled
// and the second is not, so three are shown.
bool escape_backslash(std::string_view text, std::size_t i) {
    if (!kBackslashSeparates) return true;
    return i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == '\\');
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because a plain char may be signed: a UTF-8 byte such as 0xC3 would then be
        // negative and pass for a control character below 0x20.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            out += escape_backslash(text, i) ? "\\\\" : "\\";
        } else if (c < 0x20 || c == 0x7F) {
            append_hex(out, c);
        } else if (c == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // U+0085 is C2 85 and becomes "\xC2\x85"; the ++i takes the second byte along. C2 A9
            // lies outside the range and is kept.
            append_hex(out, c);
            append_hex(out, static_cast<unsigned char>(text[++i]));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string unprintable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Tested before the "\x" form: in "\\x41" the pair gives one "\" and "x41" stays plain
        // text instead of becoming "A".
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
                   hex_value(text[i + 2]) >= 0 && hex_value(text[i + 3]) >= 0) {
            // "\x1B" gives 1 * 16 + 11 = 27. An escape cut short or with a non-hex digit does not
            // get here and is copied as it stands.
            out += static_cast<char>(hex_value(text[i + 2]) * 16 + hex_value(text[i + 3]));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace nivaro::cli
