#include "gui/reports/pdf_touchup.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nivaro::reports {

namespace {

bool is_white(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

std::size_t skip_white(std::string_view text, std::size_t p) {
    while (p < text.size() && is_white(text[p])) ++p;
    return p;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A non-negative decimal number at `p` (moved past it), or nothing.
std::optional<std::size_t> read_number(std::string_view text, std::size_t& p) {
    std::size_t q = p;
    std::size_t value = 0;
    while (q < text.size() && text[q] >= '0' && text[q] <= '9' && q - p < 15)
        value = value * 10 + std::size_t(text[q++] - '0');
    if (q == p) return std::nullopt;
    p = q;
    return value;
}

bool takes(std::string_view text, std::size_t& p, std::string_view what) {
    if (p > text.size() || text.substr(p, what.size()) != what) return false;
    p += what.size();
    return true;
}

// ---- ToUnicode maps ----

// A hex string of one to four bytes ("<0009>"), or an array bracket.
struct Token {
    enum Kind { kHex, kOpen, kClose } kind;
    std::size_t pos;
    std::size_t digits;  // of a hex string
    unsigned value;
};

// The tokens of the bfchar or bfrange section in [from, to); nothing when it holds anything else.
std::optional<std::vector<Token>> tokens_of(std::string_view text, std::size_t from,
                                            std::size_t to) {
    text = text.substr(0, to);
    std::vector<Token> tokens;
    for (std::size_t p = skip_white(text, from); p < text.size(); p = skip_white(text, p)) {
        if (text[p] == '[' || text[p] == ']') {
            tokens.push_back({text[p] == '[' ? Token::kOpen : Token::kClose, p, 0, 0});
            ++p;
            continue;
        }
        if (text[p] != '<') return std::nullopt;
        std::size_t q = p + 1;
        unsigned value = 0;
        for (int d; q < text.size() && (d = hex_digit(text[q])) >= 0; ++q)
            value = value << 4 | unsigned(d);
        const std::size_t digits = q - p - 1;
        if (q >= text.size() || text[q] != '>' || digits == 0 || digits % 2 != 0 || digits > 8)
            return std::nullopt;
        tokens.push_back({Token::kHex, p, digits, value});
        p = q + 1;
    }
    return tokens;
}

// A destination of one UTF-16 unit (or one byte) that is a control character.
bool is_control(const Token& dst) {
    return dst.digits <= 4 && dst.value >= 0x01 && dst.value <= 0x1f;
}

// The destinations to replace by the space of the same width.
using Edits = std::vector<Token>;

bool fix_bfchar(const std::vector<Token>& t, Edits& edits) {
    if (t.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < t.size(); i += 2) {
        if (t[i].kind != Token::kHex || t[i + 1].kind != Token::kHex) return false;
        if (is_control(t[i + 1])) edits.push_back(t[i + 1]);
    }
    return true;
}

bool fix_bfrange(const std::vector<Token>& t, Edits& edits) {
    std::size_t i = 0;
    while (i < t.size()) {
        if (i + 2 >= t.size() || t[i].kind != Token::kHex || t[i + 1].kind != Token::kHex)
            return false;
        const unsigned lo = t[i].value;
        const unsigned hi = t[i + 1].value;
        if (hi < lo || hi - lo > 0xff) return false;
        i += 2;
        if (t[i].kind == Token::kOpen) {
            // One destination per code.
            std::size_t n = 0;
            for (++i; i < t.size() && t[i].kind == Token::kHex; ++i, ++n)
                if (is_control(t[i])) edits.push_back(t[i]);
            if (i >= t.size() || t[i].kind != Token::kClose || n != hi - lo + 1) return false;
            ++i;
            continue;
        }
        if (t[i].kind != Token::kHex) return false;
        // One destination for the first code, the next codes counting on from it: only a run
        // of one code can be corrected without writing more bytes.
        const Token& dst = t[i++];
        if (dst.digits > 4) continue;
        const unsigned last = dst.value + (hi - lo);
        if (last < 0x01 || dst.value > 0x1f) continue;
        if (lo != hi) return false;
        edits.push_back(dst);
    }
    return true;
}

// Replaces control-code destinations of the map `cmap` (of `size` bytes) in place. False, with
// nothing changed, when the map is not understood.
bool patch_cmap(char* cmap, std::size_t size) {
    const std::string_view text(cmap, size);
    Edits edits;
    struct Kind {
        std::string_view begin, end;
        bool (*fix)(const std::vector<Token>&, Edits&);
    };
    for (const Kind& kind : {Kind{"beginbfchar", "endbfchar", fix_bfchar},
                             Kind{"beginbfrange", "endbfrange", fix_bfrange}}) {
        for (std::size_t at = text.find(kind.begin); at != std::string_view::npos;
             at = text.find(kind.begin, at + 1)) {
            const std::size_t from = at + kind.begin.size();
            const std::size_t to = text.find(kind.end, from);
            if (to == std::string_view::npos) return false;
            const auto tokens = tokens_of(text, from, to);
            if (!tokens || !kind.fix(*tokens, edits)) return false;
        }
    }
    // "<0020>" (or "<20>") over "<0009>": the same number of digits.
    for (const Token& e : edits) {
        char* digits = cmap + e.pos + 1;
        for (std::size_t d = 0; d < e.digits; ++d) digits[d] = '0';
        digits[e.digits - 2] = '2';
    }
    return true;
}

// ---- the document ----

// The offset of object `number` from the document's cross-reference table, when it has the
// single classic table QPdfWriter writes ("xref", "0 N", then 20-byte entries).
std::optional<std::size_t> object_offset(std::string_view pdf, std::size_t number) {
    const std::size_t startxref = pdf.rfind("startxref");
    if (startxref == std::string_view::npos) return std::nullopt;
    std::size_t p = skip_white(pdf, startxref + 9);
    const auto table = read_number(pdf, p);
    if (!table || *table >= startxref) return std::nullopt;
    p = *table;
    if (!takes(pdf, p, "xref\n0 ")) return std::nullopt;
    const auto count = read_number(pdf, p);
    if (!count || number >= *count || !takes(pdf, p, "\n")) return std::nullopt;
    p += 20 * number;
    if (p + 20 > startxref) return std::nullopt;
    std::size_t q = p;
    const auto offset = read_number(pdf, q);
    if (!offset || q != p + 10 || pdf.substr(q, 9) != " 00000 n ") return std::nullopt;
    q = *offset;
    const auto found = read_number(pdf, q);
    if (found != number || !takes(pdf, q, " 0 obj\n")) return std::nullopt;
    return q;
}

// The data of an uncompressed stream object as QPdfWriter writes one ("<< /Length L >>",
// "stream", L bytes, "endstream"): its offset and size.
std::optional<std::pair<std::size_t, std::size_t>> plain_stream(std::string_view pdf,
                                                                std::size_t body) {
    std::size_t p = body;
    if (!takes(pdf, p, "<< /Length ")) return std::nullopt;
    const auto length = read_number(pdf, p);
    if (!length || !takes(pdf, p, " >>\nstream\n") || p + *length > pdf.size()) return std::nullopt;
    std::size_t end = p + *length;
    if (pdf.substr(skip_white(pdf, end), 9) != "endstream") return std::nullopt;
    return std::pair{p, *length};
}

// The object numbers of every "/ToUnicode N 0 R".
std::vector<std::size_t> to_unicode_maps(std::string_view pdf) {
    constexpr std::string_view kKey = "/ToUnicode ";
    std::vector<std::size_t> numbers;
    for (std::size_t at = pdf.find(kKey); at != std::string_view::npos;
         at = pdf.find(kKey, at + 1)) {
        std::size_t p = at + kKey.size();
        const auto number = read_number(pdf, p);
        if (number && takes(pdf, p, " 0 R")) numbers.push_back(*number);
    }
    return numbers;
}

// The page box as Qt writes it, whatever the process locale.
std::string points_text(double value) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    return std::string(buf, r.ptr);
}

// Replaces every `from` in `pdf` by `to`, of the same length.
void replace_same_length(QByteArray& pdf, const std::string& from, const std::string& to) {
    for (qsizetype at = pdf.indexOf(from.c_str()); at >= 0;
         at = pdf.indexOf(from.c_str(), at + qsizetype(from.size())))
        pdf.replace(at, qsizetype(to.size()), to.data(), qsizetype(to.size()));
}

}  // namespace

QByteArray spaces_for_control_codes(const QByteArray& cmap) {
    QByteArray out = cmap;
    if (!patch_cmap(out.data(), std::size_t(out.size()))) return cmap;
    return out;
}

QByteArray touch_up_pdf(QByteArray pdf, QSizeF page_pt) {
    // The page box. Content streams are compressed, so this text of 37 bytes does not turn up
    // there by chance.
    const std::string rounded = "/MediaBox [0 0 " + points_text(std::round(page_pt.width())) + ' ' +
                                points_text(std::round(page_pt.height())) + ']';
    const std::string exact = "/MediaBox [0 0 " + points_text(page_pt.width()) + ' ' +
                              points_text(page_pt.height()) + ']';
    if (exact.size() == rounded.size() && exact != rounded)
        replace_same_length(pdf, rounded, exact);

    // The ToUnicode maps, found through the table so that only their own bytes are read.
    for (std::size_t number : to_unicode_maps({pdf.constData(), std::size_t(pdf.size())})) {
        const std::string_view text(pdf.constData(), std::size_t(pdf.size()));
        const auto body = object_offset(text, number);
        const auto stream = body ? plain_stream(text, *body) : std::nullopt;
        if (!stream) continue;
        patch_cmap(pdf.data() + stream->first, stream->second);
    }
    return pdf;
}

}  // namespace nivaro::reports
