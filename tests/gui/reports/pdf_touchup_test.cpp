// Corrections made to a written PDF: exact page box, ToUnicode maps without control codes, and
// a document that stays consistent (offsets, stream lengths, compression) or is left alone.
#include <gtest/gtest.h>

#include <map>

#include "gui/reports/pdf_touchup.hpp"
#include "pdf_tools.hpp"

namespace nivaro::reports {
namespace {

const QSizeF kA4(210 / 25.4 * 72, 297 / 25.4 * 72);

struct Layout {
    bool deflated = false;         // the ToUnicode stream is /FlateDecode
    bool indirect_length = false;  // its /Length is in an object of its own
    QByteArray more_entries = {};  // of the stream's dictionary
};

// A one-page document laid out the way QPdfWriter writes one, with a font whose ToUnicode map is
// `cmap`. The page content holds bytes that look like object syntax, as compressed data may.
QByteArray make_pdf(const QByteArray& cmap, Layout layout,
                    const QByteArray& media_box = "[0 0 595.000000 842.000000]") {
    const QByteArray data = layout.deflated ? qCompress(cmap).mid(4) : cmap;
    const QByteArray content = "q Q % >>\nstream\nendstream\nendobj\n7 0 obj\n";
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
            (layout.deflated ? " /Filter /FlateDecode" : "") + layout.more_entries +
            " >>\nstream\n" + data + "\nendstream",
        "<<\n/Length " + QByteArray::number(content.size()) + "\n>>\nstream\n" + content +
            "endstream",
        QByteArray::number(data.size()),
    };
    QByteArray pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::vector<qsizetype> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(qsizetype(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf +=
        "xref\n0 " + QByteArray::number(qsizetype(objects.size() + 1)) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<<\n/Size " + QByteArray::number(qsizetype(objects.size() + 1)) +
           "\n/Root 1 0 R\n>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QByteArray cmap_with(const QByteArray& mappings) {
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
           "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
           mappings + "endcmap\nend\nend\n";
}

const Layout kLayouts[] = {{false, false}, {false, true}, {true, false}, {true, true}};

std::string layout_name(Layout l) {
    return std::string(l.deflated ? "deflated" : "plain") +
           (l.indirect_length ? ", length in its own object" : ", direct length");
}

TEST(TouchUpPdf, ControlCodesReadAsSpacesAndTheDocumentStaysConsistent) {
    struct Case {
        const char* name;
        QByteArray mappings;
        std::map<unsigned, QString> glyphs;
    };
    const Case cases[] = {
        {"tab in a glyph list",
         "1 beginbfrange\n<0001> <0003> [<0041> <0009> <0042> ]\nendbfrange\n",
         {{1, "A"}, {2, " "}, {3, "B"}}},
        {"single glyphs",
         "2 beginbfchar\n<0004> <0009>\n<0005> <0043>\nendbfchar\n",
         {{4, " "}, {5, "C"}}},
        {"one-glyph range", "1 beginbfrange\n<0006> <0006> <0009>\nendbfrange\n", {{6, " "}}},
        {"run counting on from a control code",
         "1 beginbfrange\n<0010> <0013> <001E>\nendbfrange\n",
         {{0x10, " "}, {0x11, " "}, {0x12, " "}, {0x13, "!"}}},
        {"several sections",
         "1 beginbfchar\n<0001> <000D>\nendbfchar\n2 beginbfrange\n<0002> <0003> <0061>\n"
         "<0004> <0005> [<0001> <0062>]\nendbfrange\n",
         {{1, " "}, {2, "a"}, {3, "b"}, {4, " "}, {5, "b"}}},
    };
    for (const Case& c : cases)
        for (const Layout& layout : kLayouts) {
            SCOPED_TRACE(std::string(c.name) + ", " + layout_name(layout));
            const QByteArray out = touch_up_pdf(make_pdf(cmap_with(c.mappings), layout), kA4);
            const test::PdfFile pdf = test::read_pdf(out);
            EXPECT_EQ(test::pdf_structure_problems(pdf), "");
            const QByteArray cmap = test::pdf_stream(pdf, 5);
            EXPECT_EQ(test::pdf_to_unicode(cmap), c.glyphs) << cmap.toStdString();
            // The document around the map is as it was.
            EXPECT_EQ(test::pdf_dictionary(pdf, 5).contains("/FlateDecode"), layout.deflated);
            EXPECT_TRUE(cmap.startsWith(cmap_with({}).left(40)));
            EXPECT_EQ(test::pdf_stream(pdf, 6), "q Q % >>\nstream\nendstream\nendobj\n7 0 obj\n");
            EXPECT_EQ(test::pdf_pages(pdf), std::vector<int>{3});
        }
}

TEST(TouchUpPdf, PageBoxBecomesTheExactSize) {
    const QByteArray out =
        touch_up_pdf(make_pdf(cmap_with("1 beginbfchar\n<0001> <0041>\nendbfchar\n"), {}), kA4);
    const test::PdfFile pdf = test::read_pdf(out);
    EXPECT_EQ(test::pdf_structure_problems(pdf), "");
    EXPECT_NE(out.indexOf("/MediaBox [0 0 595.275591 841.889764]"), -1);
    const std::vector<double> box = test::pdf_media_box(pdf, 1);
    ASSERT_EQ(box.size(), 4u);
    EXPECT_EQ(box[0], 0);
    EXPECT_EQ(box[1], 0);
    EXPECT_NEAR(box[2], kA4.width(), 1e-6);
    EXPECT_NEAR(box[3], kA4.height(), 1e-6);
}

TEST(TouchUpPdf, NothingToCorrectLeavesTheBytesAlone) {
    // Glyph 0 reading as U+0000 and a two-unit character are no control codes to correct.
    const QByteArray cmap = cmap_with(
        "2 beginbfrange\n<0000> <0000> <0000>\n<0001> <0002> <0041>\nendbfrange\n"
        "1 beginbfchar\n<0003> <D83DDE00>\nendbfchar\n");
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout_name(layout));
        const QByteArray in = make_pdf(cmap, layout, "[0 0 595.275591 841.889764]");
        EXPECT_EQ(touch_up_pdf(in, kA4), in);
    }
    EXPECT_EQ(test::pdf_to_unicode(spaces_for_control_codes(cmap)),
              (std::map<unsigned, QString>{{0, QString(QChar(0))},
                                           {1, "A"},
                                           {2, "B"},
                                           {3, QString::fromUtf8("\xF0\x9F\x98\x80")}}));
}

TEST(TouchUpPdf, DocumentsItCannotReadSafelyAreLeftAlone) {
    const QByteArray good = make_pdf(cmap_with("1 beginbfchar\n<0001> <0009>\nendbfchar\n"), {});
    const qsizetype table = good.indexOf("xref\n");
    QByteArray updated = good;
    updated.replace("/Root 1 0 R", "/Root 1 0 R\n/Prev 9");
    QByteArray misplaced = good;
    misplaced.replace(good.indexOf(" 00000 n", table) - 10, 10, "0000000020");
    const QByteArray filtered = make_pdf(cmap_with("1 beginbfchar\n<0001> <0009>\nendbfchar\n"),
                                         {false, false, " /Filter /LZWDecode"});
    const QByteArray other_map =
        make_pdf(cmap_with("1 beginbfchar\n<0001> (tab)\nendbfchar\n"), {});
    struct Case {
        const char* name;
        QByteArray pdf;
        bool box_corrected;  // the rest of the document could still be read
    };
    const Case cases[] = {
        {"not a PDF", "plain text\n", false},
        {"no table", good.left(table), false},
        {"an updated document", updated, false},
        {"a table entry pointing elsewhere", misplaced, false},
        {"a filter other than Flate", filtered, true},
        {"a map it does not understand", other_map, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray out = touch_up_pdf(c.pdf, kA4);
        if (!c.box_corrected) {
            EXPECT_EQ(out, c.pdf);
            continue;
        }
        // Only the page box changes; the map's object stays byte for byte.
        const test::PdfFile in_pdf = test::read_pdf(c.pdf);
        const test::PdfFile out_pdf = test::read_pdf(out);
        EXPECT_EQ(test::pdf_structure_problems(out_pdf), "");
        EXPECT_NE(out.indexOf("/MediaBox [0 0 595.275591 841.889764]"), -1);
        EXPECT_EQ(out.mid(out_pdf.offsets.at(5), 60), c.pdf.mid(in_pdf.offsets.at(5), 60));
    }
}

}  // namespace
}  // namespace nivaro::reports
