// Corrections patched into a written PDF: exact page box and ToUnicode maps without control
// codes, each byte count kept so the document stays sound; anything laid out otherwise is left
// alone.
#include <gtest/gtest.h>

#include <map>

#include "gui/reports/pdf_touchup.hpp"
#include "pdf_tools.hpp"

namespace nivaro::reports {
namespace {

// A page of 210 by 297 mm in points, 72 to the inch: about 595.2756 by 841.8898, which kExactBox
// gives to six decimals.
const QSizeF kA4(210 / 25.4 * 72, 297 / 25.4 * 72);
// Both boxes print six decimals and so are equally long; one can replace the other without moving
// any byte behind it.
const QByteArray kRoundedBox = "[0 0 595.000000 842.000000]";
const QByteArray kExactBox = "[0 0 595.275591 841.889764]";

struct Layout {
    bool deflated = false;         // the ToUnicode stream is /FlateDecode
    bool indirect_length = false;  // its /Length is in an object of its own
};

// A one-page document laid out the way QPdfWriter writes one, with a font whose ToUnicode map is
// `cmap`. The page content holds bytes that look like object syntax, as compressed data may.
QByteArray make_pdf(const QByteArray& cmap, Layout layout = {},
                    const QByteArray& media_box = kRoundedBox) {
    // qCompress puts four bytes of uncompressed length before the zlib stream. /FlateDecode
    // expects the bare stream, so they are cut off.
    const QByteArray data = layout.deflated ? qCompress(cmap).mid(4) : cmap;
    // A plain search for "7 0 obj", "endstream" or "<0009>" would also hit these bytes, so a
    // correction that ignores stream bounds shows up as a changed page.
    const QByteArray content = "q Q % >>\nstream\nendstream\nendobj\n7 0 obj\n<0009>";
    // An object's number is its index here plus one, and the references inside the strings rely on
    // that order: the map is object 5, the content 6 and the separate length 7. Object 7 is
    // written even when the map states its length directly.
    std::vector<QByteArray> objects = {
        "<<\n/Type /Catalog\n/Pages 2 0 R\n>>",
        "<<\n/Type /Pages\n/Kids \n[\n3 0 R\n]\n/Count 1\n>>",
        "<<\n/Type /Page\n/Parent 2 0 R\n/Contents 6 0 R\n/Resources << /Font << /F4 4 0 R >> "
        ">>\n/MediaBox " +
            media_box + "\n>>",
        "<< /Type /Font\n/Subtype /Type0\n/BaseFont /Sample\n/Encoding /Identity-H\n/ToUnicode 5 "
        "0 R>>",
        "<< /Length " +
            (layout.indirect_length ? QByteArray("7 0 R") : QByteArray::number(data.size())) +
            (layout.deflated ? " /Filter /FlateDecode" : "") + " >>\nstream\n" + data +
            "\nendstream",
        "<<\n/Length " + QByteArray::number(content.size()) + "\n>>\nstream\n" + content +
            "\nendstream",
        QByteArray::number(data.size()),
    };
    QByteArray pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::vector<qsizetype> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so the offset points at the first digit of its "N 0
        // obj" line.
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(qsizetype(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Seven objects and the free entry 0 make eight, the number that both the table header and
    // /Size must carry.
    pdf +=
        "xref\n0 " + QByteArray::number(qsizetype(objects.size() + 1)) + "\n0000000000 65535 f \n";
    // Every entry takes exactly 20 bytes: ten digits of offset, then ten more characters up to and
    // including the newline. The misplaced table below finds an entry by that size.
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<<\n/Size " + QByteArray::number(qsizetype(objects.size() + 1)) +
           "\n/Root 1 0 R\n>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// The mappings must end with a newline of their own, because "endcmap" follows them directly.
QByteArray cmap_with(const QByteArray& mappings) {
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
           "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
           mappings + "endcmap\nend\nend\n";
}

// Each map is corrected twice, first by itself and then inside a document, and the second result
// must hold exactly the first.
TEST(TouchUpPdf, ControlCodesReadAsSpacesInPlace) {
    struct Case {
        const char* name;
        QByteArray mappings;
        std::map<unsigned, QString> glyphs;
    };
    // In the first case <0001> to <0003> take their characters from the list in turn, so only
    // glyph 2, the tab, turns into a space. Glyph 0 keeps U+0000, which is not treated as a
    // control code to replace.
    const Case cases[] = {
        {"tab in a glyph list (as Qt writes it)",
         "2 beginbfrange\n<0000> <0000> <0000>\n<0001> <0003> [<0041> <0009> <0042> ]\n"
         "endbfrange\n",
         {{0, QString(QChar(0))}, {1, "A"}, {2, " "}, {3, "B"}}},
        {"single glyphs",
         "2 beginbfchar\n<0004> <0009>\n<0005> <0043>\nendbfchar\n",
         {{4, " "}, {5, "C"}}},
        {"one-glyph range", "1 beginbfrange\n<0006> <0006> <0009>\nendbfrange\n", {{6, " "}}},
        {"several sections",
         "1 beginbfchar\n<0001> <000D>\nendbfchar\n2 beginbfrange\n<0002> <0003> <0061>\n"
         "<0004> <0005> [<0001> <0062>]\nendbfrange\n",
         {{1, " "}, {2, "a"}, {3, "b"}, {4, " "}, {5, "b"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray cmap = cmap_with(c.mappings);
        const QByteArray fixed = spaces_for_control_codes(cmap);
        EXPECT_EQ(test::pdf_to_unicode(fixed), c.glyphs) << fixed.toStdString();
        // A code keeps its four hex digits, <0009> becoming <0020>. A map of another length would
        // shift every later offset, so the document is not tried then.
        ASSERT_EQ(fixed.size(), cmap.size());
        const QByteArray in = make_pdf(cmap);
        const QByteArray out = touch_up_pdf(in, kA4);
        EXPECT_EQ(test::qpdf_check(out), "");
        // Only the map and the page box changed: the page content, which holds "<0009>" too,
        // and every offset stay as they were.
        QByteArray expected = in;
        expected.replace(cmap, fixed).replace("/MediaBox " + kRoundedBox, "/MediaBox " + kExactBox);
        EXPECT_EQ(out, expected);
    }
}

// The map holds no control code, so the page box is the one difference allowed.
TEST(TouchUpPdf, PageBoxBecomesTheExactSizeInPlace) {
    const QByteArray in = make_pdf(cmap_with("1 beginbfchar\n<0001> <0041>\nendbfchar\n"));
    const QByteArray out = touch_up_pdf(in, kA4);
    EXPECT_EQ(test::qpdf_check(out), "");
    QByteArray expected = in;
    expected.replace("/MediaBox " + kRoundedBox, "/MediaBox " + kExactBox);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(out.size(), in.size());
}

TEST(TouchUpPdf, NothingToCorrectLeavesTheBytesAlone) {
    // Glyph 0 reading as U+0000, a two-unit character, a box already exact or of another size.
    const QByteArray cmap = cmap_with(
        "2 beginbfrange\n<0000> <0000> <0000>\n<0001> <0002> <0041>\nendbfrange\n"
        "1 beginbfchar\n<0003> <D83DDE00>\nendbfchar\n");
    // The second box is 612 by 792 points, too far from A4 to be its rounded form, so it must not
    // be forced to the size passed in.
    for (const QByteArray& box : {kExactBox, QByteArray("[0 0 612.000000 792.000000]")}) {
        const QByteArray in = make_pdf(cmap, {}, box);
        EXPECT_EQ(touch_up_pdf(in, kA4), in);
    }
    EXPECT_EQ(spaces_for_control_codes(cmap), cmap);
}

TEST(TouchUpPdf, WhatItCannotPatchSafelyIsLeftAlone) {
    // This map has a tab that would be corrected in a sound document, so finding it unchanged
    // below shows that the patch was refused.
    const QByteArray tab_map = cmap_with("1 beginbfchar\n<0001> <0009>\nendbfchar\n");
    const QByteArray good = make_pdf(tab_map);
    // The first "xref" followed by a newline is the table itself; the one in "startxref" comes
    // after it.
    const qsizetype table = good.indexOf("xref\n");
    // The entry of the map's object (5) points into the first object.
    const qsizetype entries = good.indexOf('\n', table + 5) + 1;
    QByteArray misplaced = good;
    // Entries count from object 0, so the one for object 5 starts 100 bytes in. Ten digits replace
    // ten, and offset 20 falls inside the "1 0 obj" line.
    misplaced.replace(entries + 20 * 5, 10, "0000000020");
    struct Case {
        const char* name;
        QByteArray pdf;
        // The box and the map are corrected independently: a map that is refused does not keep the
        // page box from being made exact.
        bool box_corrected;
    };
    // A map is patched whole or not at all: beside "(tab)", or beside the last case's range, even
    // a plain <0009> stays. That range gives only its first value, so glyphs 0010 to 0013 read as
    // 001E, 001F, 0020 and 0021. No single start value of the same length could turn the first two
    // into spaces and keep the other two.
    const Case cases[] = {
        {"not a PDF", "plain text /ToUnicode 5 0 R\n", false},
        {"no table", good.left(table), true},
        {"a table entry pointing elsewhere", misplaced, true},
        {"a compressed map", make_pdf(tab_map, {true, false}), true},
        {"a length in an object of its own", make_pdf(tab_map, {false, true}), true},
        {"a map it does not understand",
         make_pdf(cmap_with("1 beginbfchar\n<0001> (tab)\n<0002> <0009>\nendbfchar\n")), true},
        {"a run counting on from a control code",
         make_pdf(cmap_with("1 beginbfchar\n<0002> <0009>\nendbfchar\n"
                            "1 beginbfrange\n<0010> <0013> <001E>\nendbfrange\n")),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray expected = c.pdf;
        if (c.box_corrected) expected.replace("/MediaBox " + kRoundedBox, "/MediaBox " + kExactBox);
        EXPECT_EQ(touch_up_pdf(c.pdf, kA4), expected);
    }
}

}  // namespace
}  // namespace nivaro::reports
