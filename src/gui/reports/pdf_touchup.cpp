#include "gui/reports/pdf_touchup.hpp"

#include <QtEndian>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace nivaro::reports {

namespace {

bool is_white(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// Bytes of the document as a view, so that searches never copy.
std::string_view view_of(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// Position of `what` in `text` within [from, to), or npos.
std::size_t find_in(std::string_view text, std::string_view what, std::size_t from,
                    std::size_t to) {
    return text.substr(0, to).find(what, from);
}

std::size_t skip_white(std::string_view text, std::size_t p) {
    while (p < text.size() && is_white(text[p])) ++p;
    return p;
}

// A non-negative integer at `p` (moved past it), or nothing.
std::optional<qint64> read_number(std::string_view text, std::size_t& p) {
    std::size_t q = p;
    qint64 value = 0;
    while (q < text.size() && text[q] >= '0' && text[q] <= '9' && q - p < 18)
        value = value * 10 + (text[q++] - '0');
    if (q == p) return std::nullopt;
    p = q;
    return value;
}

bool starts_with_at(std::string_view text, std::size_t p, std::string_view what) {
    return p <= text.size() && text.substr(p).substr(0, what.size()) == what;
}

// A keyword at `p` that ends there (not the start of a longer name such as /Length1).
bool keyword_at(std::string_view text, std::size_t p, std::string_view word) {
    if (!starts_with_at(text, p, word)) return false;
    const std::size_t after = p + word.size();
    return after >= text.size() || is_white(text[after]) ||
           std::string_view("/[]<>()").find(text[after]) != std::string_view::npos;
}

// ---- ToUnicode maps ----

struct Replacement {
    std::size_t pos;
    std::size_t len;
    QByteArray text;
};

QByteArray replaced(std::string_view text, std::vector<Replacement> edits) {
    std::sort(edits.begin(), edits.end(),
              [](const Replacement& a, const Replacement& b) { return a.pos < b.pos; });
    QByteArray out;
    out.reserve(static_cast<qsizetype>(text.size()));
    std::size_t copied = 0;
    for (const Replacement& e : edits) {
        out.append(text.data() + copied, static_cast<qsizetype>(e.pos - copied));
        out.append(e.text);
        copied = e.pos + e.len;
    }
    out.append(text.data() + copied, static_cast<qsizetype>(text.size() - copied));
    return out;
}

struct Token {
    enum Kind { kHex, kOpen, kClose } kind;
    std::size_t pos;
    std::size_t len;
    QByteArray bytes;  // a hex string's bytes
};

// The tokens of a bfchar or bfrange section: hex strings and array brackets only.
std::optional<std::vector<Token>> tokens_of(std::string_view text, std::size_t from,
                                            std::size_t to) {
    std::vector<Token> tokens;
    for (std::size_t p = skip_white(text, from); p < to; p = skip_white(text, p)) {
        if (text[p] == '[' || text[p] == ']') {
            tokens.push_back({text[p] == '[' ? Token::kOpen : Token::kClose, p, 1, {}});
            ++p;
            continue;
        }
        if (text[p] != '<') return std::nullopt;
        const std::size_t close = find_in(text, ">", p + 1, to);
        if (close == std::string_view::npos) return std::nullopt;
        QByteArray digits;
        for (std::size_t q = p + 1; q < close; ++q) {
            const char c = text[q];
            if (is_white(c)) continue;
            if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
            digits += c;
        }
        if (digits.isEmpty() || digits.size() % 2 != 0) return std::nullopt;
        tokens.push_back({Token::kHex, p, close + 1 - p, QByteArray::fromHex(digits)});
        p = close + 1;
    }
    return tokens;
}

// A source code or a one-unit destination as a number; -1 when longer than four bytes.
qint64 code_of(const QByteArray& bytes) {
    if (bytes.isEmpty() || bytes.size() > 4) return -1;
    qint64 value = 0;
    for (char b : bytes) value = value << 8 | static_cast<unsigned char>(b);
    return value;
}

// The destination of one glyph: one UTF-16 unit (or one byte).
bool is_control_unit(const QByteArray& dst) {
    if (dst.size() > 2) return false;
    const qint64 unit = code_of(dst);
    return unit >= 0x01 && unit <= 0x1f;
}

QByteArray unit_token(qint64 unit) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "<%04X>", static_cast<unsigned>(unit));
    return buf;
}

const QByteArray kSpaceToken = unit_token(0x20);

// Replacements for one bfchar section; false when it is not understood.
bool fix_bfchar(const std::vector<Token>& t, std::vector<Replacement>& edits) {
    if (t.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < t.size(); i += 2) {
        if (t[i].kind != Token::kHex || t[i + 1].kind != Token::kHex) return false;
        if (is_control_unit(t[i + 1].bytes))
            edits.push_back({t[i + 1].pos, t[i + 1].len, kSpaceToken});
    }
    return true;
}

// Replacements for one bfrange section; false when it is not understood.
bool fix_bfrange(const std::vector<Token>& t, std::vector<Replacement>& edits) {
    std::size_t i = 0;
    while (i < t.size()) {
        if (i + 2 >= t.size() || t[i].kind != Token::kHex || t[i + 1].kind != Token::kHex)
            return false;
        const qint64 lo = code_of(t[i].bytes);
        const qint64 hi = code_of(t[i + 1].bytes);
        if (lo < 0 || hi < lo || hi - lo > 0xff) return false;
        i += 2;
        if (t[i].kind == Token::kOpen) {
            // One destination per code.
            std::size_t n = 0;
            for (++i; i < t.size() && t[i].kind == Token::kHex; ++i, ++n)
                if (is_control_unit(t[i].bytes)) edits.push_back({t[i].pos, t[i].len, kSpaceToken});
            if (i >= t.size() || t[i].kind != Token::kClose || n != std::size_t(hi - lo + 1))
                return false;
            ++i;
            continue;
        }
        if (t[i].kind != Token::kHex) return false;
        // One destination for the first code, the next codes counting on from it. A run that
        // meets a control character is written out one destination per code instead.
        const Token& dst = t[i++];
        if (dst.bytes.size() > 2) continue;
        const qint64 first = code_of(dst.bytes);
        const qint64 last = first + (hi - lo);
        if (last < 0x01 || first > 0x1f) continue;
        if (lo == hi) {
            edits.push_back({dst.pos, dst.len, kSpaceToken});
            continue;
        }
        QByteArray list = "[";
        for (qint64 unit = first; unit <= last; ++unit) {
            if (unit > first) list += ' ';
            list += (unit >= 0x01 && unit <= 0x1f) ? kSpaceToken : unit_token(unit);
        }
        list += ']';
        edits.push_back({dst.pos, dst.len, list});
    }
    return true;
}

}  // namespace

QByteArray spaces_for_control_codes(const QByteArray& cmap) {
    const std::string_view text = view_of(cmap);
    std::vector<Replacement> edits;
    struct Kind {
        std::string_view begin, end;
        bool (*fix)(const std::vector<Token>&, std::vector<Replacement>&);
    };
    for (const Kind& kind : {Kind{"beginbfchar", "endbfchar", fix_bfchar},
                             Kind{"beginbfrange", "endbfrange", fix_bfrange}}) {
        for (std::size_t at = text.find(kind.begin); at != std::string_view::npos;
             at = text.find(kind.begin, at + 1)) {
            const std::size_t from = at + kind.begin.size();
            const std::size_t to = text.find(kind.end, from);
            if (to == std::string_view::npos) return cmap;
            const auto tokens = tokens_of(text, from, to);
            if (!tokens || !kind.fix(*tokens, edits)) return cmap;
        }
    }
    return edits.empty() ? cmap : replaced(text, std::move(edits));
}

namespace {

// ---- the document ----

struct XrefEntry {
    qint64 offset;
    qint64 generation;
    bool in_use;
};

struct XrefSubsection {
    qint64 first;
    std::vector<XrefEntry> entries;
};

struct Layout {
    std::vector<XrefSubsection> xref;
    std::size_t xref_pos;
    std::size_t trailer_pos;    // "trailer"
    std::size_t startxref_pos;  // "startxref"
};

// The cross-reference table and trailer, when the document has exactly one classic table.
std::optional<Layout> read_layout(std::string_view pdf) {
    Layout layout;
    layout.startxref_pos = pdf.rfind("startxref");
    if (layout.startxref_pos == std::string_view::npos) return std::nullopt;
    std::size_t p = skip_white(pdf, layout.startxref_pos + 9);
    const auto xref_pos = read_number(pdf, p);
    if (!xref_pos || std::size_t(*xref_pos) >= layout.startxref_pos ||
        !keyword_at(pdf, std::size_t(*xref_pos), "xref"))
        return std::nullopt;
    layout.xref_pos = std::size_t(*xref_pos);
    p = skip_white(pdf, layout.xref_pos + 4);
    while (!keyword_at(pdf, p, "trailer")) {
        const auto first = read_number(pdf, p);
        p = skip_white(pdf, p);
        const auto count = read_number(pdf, p);
        if (!first || !count || *count > 10000000) return std::nullopt;
        p = skip_white(pdf, p);
        XrefSubsection sub{*first, {}};
        for (qint64 i = 0; i < *count; ++i) {
            // "nnnnnnnnnn ggggg n" and a two-byte end of line: 20 bytes.
            if (p + 20 > layout.startxref_pos) return std::nullopt;
            std::size_t q = p;
            const auto offset = read_number(pdf, q);
            if (!offset || q != p + 10 || pdf[q] != ' ') return std::nullopt;
            ++q;
            const auto generation = read_number(pdf, q);
            if (!generation || q != p + 16 || pdf[q] != ' ') return std::nullopt;
            const char type = pdf[q + 1];
            if ((type != 'n' && type != 'f') || !is_white(pdf[q + 2]) || !is_white(pdf[q + 3]))
                return std::nullopt;
            sub.entries.push_back({*offset, *generation, type == 'n'});
            p += 20;
        }
        layout.xref.push_back(std::move(sub));
        p = skip_white(pdf, p);
        if (p >= layout.startxref_pos) return std::nullopt;
    }
    layout.trailer_pos = p;
    // An updated document points back to older tables: not written by QPdfWriter.
    const std::string_view trailer = pdf.substr(p, layout.startxref_pos - p);
    if (trailer.find("/Prev") != std::string_view::npos ||
        trailer.find("/XRefStm") != std::string_view::npos)
        return std::nullopt;
    return layout;
}

struct Object {
    qint64 number;
    std::size_t begin;      // "N G obj"
    std::size_t end;        // where the next object (or the table) starts
    std::size_t body;       // after "obj"
    std::size_t stream_kw;  // "stream" after the dictionary, or npos
};

// The position of the "stream" keyword that ends the object's dictionary, or npos.
std::size_t stream_keyword(std::string_view pdf, std::size_t from, std::size_t to) {
    for (std::size_t at = find_in(pdf, "stream", from, to); at != std::string_view::npos;
         at = find_in(pdf, "stream", at + 1, to)) {
        std::size_t before = at;
        while (before > from && is_white(pdf[before - 1])) --before;
        const bool after_dict = before >= from + 2 && pdf.substr(before - 2, 2) == ">>";
        const bool line_ends = at + 6 < to && (pdf[at + 6] == '\n' || pdf[at + 6] == '\r');
        if (after_dict && line_ends) return at;
    }
    return std::string_view::npos;
}

// Every object the table lists as in use, in file order, when each starts where it should.
std::optional<std::vector<Object>> read_objects(std::string_view pdf, const Layout& layout) {
    std::vector<Object> objects;
    for (const XrefSubsection& sub : layout.xref)
        for (std::size_t i = 0; i < sub.entries.size(); ++i)
            if (sub.entries[i].in_use)
                objects.push_back({sub.first + qint64(i), std::size_t(sub.entries[i].offset), 0, 0,
                                   std::string_view::npos});
    std::sort(objects.begin(), objects.end(),
              [](const Object& a, const Object& b) { return a.begin < b.begin; });
    for (std::size_t i = 0; i < objects.size(); ++i) {
        Object& o = objects[i];
        o.end = i + 1 < objects.size() ? objects[i + 1].begin : layout.xref_pos;
        if (o.begin == 0 || o.begin >= o.end) return std::nullopt;
        std::size_t p = o.begin;
        const auto number = read_number(pdf, p);
        p = skip_white(pdf, p);
        const auto generation = read_number(pdf, p);
        p = skip_white(pdf, p);
        if (number != o.number || !generation || !keyword_at(pdf, p, "obj")) return std::nullopt;
        o.body = p + 3;
        o.stream_kw = stream_keyword(pdf, o.body, o.end);
    }
    return objects;
}

// The text of a dictionary-only object, or of a stream object's dictionary.
std::string_view dictionary_of(std::string_view pdf, const Object& o) {
    const std::size_t end = o.stream_kw == std::string_view::npos ? o.end : o.stream_kw;
    return pdf.substr(o.body, end - o.body);
}

QByteArray number_text(double value) {
    return QByteArray::number(value, 'f', 6);
}

// Every /MediaBox of a dictionary-only object set to the page size; positions are relative
// to the object's start.
std::vector<Replacement> media_box_edits(std::string_view pdf, const Object& o, QSizeF page_pt) {
    std::vector<Replacement> edits;
    if (o.stream_kw != std::string_view::npos) return edits;
    const QByteArray box = "/MediaBox [0 0 " + number_text(page_pt.width()) + ' ' +
                           number_text(page_pt.height()) + ']';
    for (std::size_t at = find_in(pdf, "/MediaBox", o.body, o.end); at != std::string_view::npos;
         at = find_in(pdf, "/MediaBox", at + 1, o.end)) {
        const std::size_t open = skip_white(pdf, at + 9);
        if (open >= o.end || pdf[open] != '[') continue;
        const std::size_t close = find_in(pdf, "]", open, o.end);
        if (close == std::string_view::npos) continue;
        edits.push_back({at - o.begin, close + 1 - at, box});
    }
    return edits;
}

// The object numbers that /ToUnicode entries refer to.
void collect_to_unicode(std::string_view pdf, const Object& o, std::set<qint64>& numbers) {
    if (o.stream_kw != std::string_view::npos) return;
    for (std::size_t at = find_in(pdf, "/ToUnicode", o.body, o.end); at != std::string_view::npos;
         at = find_in(pdf, "/ToUnicode", at + 1, o.end)) {
        std::size_t p = skip_white(pdf, at + 10);
        const auto number = read_number(pdf, p);
        p = skip_white(pdf, p);
        const auto generation = read_number(pdf, p);
        p = skip_white(pdf, p);
        if (number && generation && p < o.end && pdf[p] == 'R') numbers.insert(*number);
    }
}

QByteArray inflate(std::string_view data) {
    // qUncompress wants the expected size in front; it grows its buffer when that is short.
    QByteArray framed(4, '\0');
    qToBigEndian<quint32>(quint32(std::min<std::size_t>(data.size() * 4 + 64, 1u << 30)),
                          framed.data());
    framed.append(data.data(), qsizetype(data.size()));
    return qUncompress(framed);
}

QByteArray deflate(const QByteArray& data) {
    return qCompress(data).mid(4);  // a zlib stream after Qt's four-byte size
}

enum class Filter { kNone, kFlate, kOther };

Filter filter_of(std::string_view dict) {
    const std::size_t at = dict.find("/Filter");
    if (at == std::string_view::npos) return Filter::kNone;
    if (dict.find("/DecodeParms") != std::string_view::npos) return Filter::kOther;
    std::size_t p = skip_white(dict, at + 7);
    const bool array = p < dict.size() && dict[p] == '[';
    if (array) p = skip_white(dict, p + 1);
    if (!keyword_at(dict, p, "/FlateDecode")) return Filter::kOther;
    p = skip_white(dict, p + 12);
    if (array && (p >= dict.size() || dict[p] != ']')) return Filter::kOther;
    return Filter::kFlate;
}

// The stream object `o` with its data passed through `change`, /Length and compression kept
// consistent. Empty when the object is left as it is.
template <typename Change>
QByteArray rewritten_stream(std::string_view pdf, const Object& o,
                            const std::map<qint64, const Object*>& by_number, Change change) {
    if (o.stream_kw == std::string_view::npos) return {};
    const std::string_view dict = dictionary_of(pdf, o);
    const Filter filter = filter_of(dict);
    if (filter == Filter::kOther) return {};
    // /Length: a number, or a reference to an object holding one.
    std::size_t key = dict.find("/Length");
    while (key != std::string_view::npos && !keyword_at(dict, key, "/Length"))
        key = dict.find("/Length", key + 1);
    if (key == std::string_view::npos) return {};
    const std::size_t value_begin = skip_white(dict, key + 7);
    std::size_t p = value_begin;
    auto length = read_number(dict, p);
    std::size_t value_end = p;
    std::size_t q = skip_white(dict, p);
    if (const auto generation = read_number(dict, q); generation && length) {
        q = skip_white(dict, q);
        if (q < dict.size() && dict[q] == 'R') {
            const auto it = by_number.find(*length);
            if (it == by_number.end()) return {};
            std::size_t r = skip_white(pdf, it->second->body);
            length = read_number(pdf, r);
            value_end = q + 1;
        }
    }
    if (!length) return {};
    // The data starts after the keyword's end of line (CR LF or LF) and is followed by an
    // optional end of line and "endstream".
    std::size_t data = o.stream_kw + 6;
    if (pdf[data] == '\r') ++data;
    if (data >= o.end || pdf[data] != '\n') return {};
    ++data;
    const std::size_t data_end = data + std::size_t(*length);
    if (data_end > o.end || !keyword_at(pdf, skip_white(pdf, data_end), "endstream")) return {};

    const std::string_view raw = pdf.substr(data, data_end - data);
    const QByteArray plain =
        filter == Filter::kFlate ? inflate(raw) : QByteArray(raw.data(), qsizetype(raw.size()));
    if (plain.isEmpty() && !raw.empty()) return {};
    const QByteArray changed = change(plain);
    if (changed == plain) return {};
    const QByteArray encoded = filter == Filter::kFlate ? deflate(changed) : changed;
    if (encoded.isEmpty() && !changed.isEmpty()) return {};

    const std::size_t dict_pos = o.body;
    QByteArray out;
    out.append(pdf.data() + o.begin, qsizetype(dict_pos + value_begin - o.begin));
    out.append(QByteArray::number(encoded.size()));
    out.append(pdf.data() + dict_pos + value_end, qsizetype(data - (dict_pos + value_end)));
    out.append(encoded);
    out.append(pdf.data() + data_end, qsizetype(o.end - data_end));
    return out;
}

QByteArray xref_line(qint64 offset, qint64 generation, bool in_use) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%010lld %05lld %c \n", static_cast<long long>(offset),
                  static_cast<long long>(generation), in_use ? 'n' : 'f');
    return buf;
}

}  // namespace

QByteArray touch_up_pdf(const QByteArray& pdf, QSizeF page_pt) {
    const std::string_view text = view_of(pdf);
    const std::optional<Layout> layout = read_layout(text);
    if (!layout) return pdf;
    const std::optional<std::vector<Object>> objects = read_objects(text, *layout);
    if (!objects || objects->empty()) return pdf;

    std::map<qint64, const Object*> by_number;
    std::set<qint64> to_unicode;
    for (const Object& o : *objects) {
        by_number[o.number] = &o;
        collect_to_unicode(text, o, to_unicode);
    }

    // New text for the objects that change.
    std::map<qint64, QByteArray> changed;
    for (const Object& o : *objects) {
        const std::vector<Replacement> edits = media_box_edits(text, o, page_pt);
        if (!edits.empty())
            changed[o.number] = replaced(text.substr(o.begin, o.end - o.begin), edits);
    }
    for (qint64 number : to_unicode) {
        const auto it = by_number.find(number);
        if (it == by_number.end() || changed.count(number)) continue;
        QByteArray stream =
            rewritten_stream(text, *it->second, by_number, spaces_for_control_codes);
        if (!stream.isEmpty()) changed[number] = std::move(stream);
    }
    if (changed.empty()) return pdf;

    // The objects in their order, each at its new offset, then the table and the trailer.
    QByteArray out;
    out.reserve(pdf.size() + 4096);
    out.append(pdf.constData(), qsizetype(objects->front().begin));
    std::map<qint64, qint64> offsets;
    for (const Object& o : *objects) {
        offsets[o.number] = out.size();
        const auto it = changed.find(o.number);
        if (it != changed.end())
            out.append(it->second);
        else
            out.append(pdf.constData() + o.begin, qsizetype(o.end - o.begin));
    }
    const qint64 xref_pos = out.size();
    out.append("xref\n");
    for (const XrefSubsection& sub : layout->xref) {
        out.append(QByteArray::number(sub.first) + ' ' +
                   QByteArray::number(qint64(sub.entries.size())) + '\n');
        for (std::size_t i = 0; i < sub.entries.size(); ++i) {
            const XrefEntry& e = sub.entries[i];
            out.append(xref_line(e.in_use ? offsets.at(sub.first + qint64(i)) : e.offset,
                                 e.generation, e.in_use));
        }
    }
    out.append(pdf.constData() + layout->trailer_pos,
               qsizetype(layout->startxref_pos - layout->trailer_pos));
    out.append("startxref\n" + QByteArray::number(xref_pos) + "\n%%EOF\n");
    return out;
}

}  // namespace nivaro::reports
