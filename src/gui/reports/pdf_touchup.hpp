// Corrections made to a PDF document after QPdfWriter has written it, where Qt 6.4 offers no
// setting that gives the right result.
#pragma once

#include <QByteArray>
#include <QSizeF>

namespace nivaro::reports {

// The document `pdf` with
//  - every /MediaBox set to [0 0 width height] of `page_pt` (Qt writes page sizes rounded to
//    whole points: A4 comes out as 595 x 842);
//  - every ToUnicode map passed through `spaces_for_control_codes`.
// Objects that change are rewritten with their stream lengths and compression kept consistent,
// then the cross-reference table is written anew for the new offsets. A document not laid out
// the way QPdfWriter writes one (a single classic cross-reference table, no update sections,
// streams with no filter or /FlateDecode) is returned unchanged where it cannot be read safely.
QByteArray touch_up_pdf(const QByteArray& pdf, QSizeF page_pt);

// A ToUnicode CMap in which every glyph that reads as a control character U+0001..U+001F reads
// as U+0020 instead. Qt builds the map by asking, from U+0000 upwards, which character reaches
// each glyph first; its FreeType engine sends U+0009 to the space glyph of fonts that have no
// tab, so the space glyph reads as a tab. The text of a report never has control characters.
// Anything the function does not understand is left as it is.
QByteArray spaces_for_control_codes(const QByteArray& cmap);

}  // namespace nivaro::reports
