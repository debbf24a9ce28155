// Corrections made to a PDF document after QPdfWriter has written it, where Qt 6.4 offers no
// setting that gives the right result. Both keep every byte count of what Qt writes, so they
// are patched in place: no offset, cross-reference entry or stream length changes.
#pragma once

#include <QByteArray>
#include <QSizeF>

namespace nivaro::reports {

// The document `pdf` with
//  - every page box Qt writes for `page_pt` rounded to whole points ("/MediaBox [0 0
//    595.000000 842.000000]" for A4) set to the exact size, when that text has the same
//    length;
//  - every uncompressed ToUnicode map, found through the cross-reference table, passed
//    through `spaces_for_control_codes`.
// Whatever is not written the way QPdfWriter writes it is left as it is; a document holding
// neither text comes back unchanged.
QByteArray touch_up_pdf(QByteArray pdf, QSizeF page_pt);

// A ToUnicode CMap in which every glyph that reads as a control character U+0001..U+001F reads
// as U+0020 instead. Qt builds the map by asking, from U+0000 upwards, which character reaches
// each glyph first; its FreeType engine sends U+0009 to the space glyph of fonts that have no
// tab, so the space glyph reads as a tab. The text of a report never has control characters.
// Only destinations written as one code each ("<0009>") are replaced, by one of the same
// length; a map it does not understand, or where a run of codes counting on from one
// destination meets a control character, is returned unchanged.
QByteArray spaces_for_control_codes(const QByteArray& cmap);

}  // namespace nivaro::reports
