/*
 * Displays styled read-only text with real push buttons sitting inside it. Text is only ever
 * appended, one line break at a time, so that each finished line can take its tag's block format.
 * A button is a child of the viewport, and a placeholder character in the document keeps its room;
 * place_buttons moves the widget onto that room after each layout change, resize or scroll. Frames
 * around bordered lines are not part of the document: insert marks the blocks and paintEvent draws
 * the boxes over the text.
 */
#include "gui/view/summary_pane.hpp"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextObjectInterface>

namespace nivaro::view {

namespace {

// Private format properties: the first carries a placeholder's size to EditButtonRoom, the second
// marks a block for the frame drawn in paintEvent.
constexpr int kSizeProperty = QTextFormat::UserProperty + 1;
constexpr int kBorderedProperty = QTextFormat::UserProperty + 2;
constexpr int kButtonSpacing = 3;  // pixels on each side of an embedded button

// Reserves the room of an embedded button in the text flow; the button itself is a child
// widget moved onto that room.
class EditButtonRoom : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
  public:
    using QObject::QObject;
    // The layout asks here how much room to leave; the size was stored in the placeholder's format
    // by insert_edit_button.
    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& format) override {
        return format.property(kSizeProperty).toSizeF();
    }
    // Nothing is painted, because the button widget covers this room and draws itself.
    void drawObject(QPainter*, const QRectF&, QTextDocument*, int, const QTextFormat&) override {}
};

}  // namespace

SummaryPane::SummaryPane(int lines, int chars, QWidget* parent)
    : QTextEdit(parent), lines_(lines), chars_(chars) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    viewport()->setCursor(Qt::IBeamCursor);
    QPalette pal = palette();
    // Fixed black on white, so the tag colours do not depend on the desktop's theme.
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    setPalette(pal);
    // Must be registered before the first placeholder is laid out, or the layout has no handler to
    // ask for its size. The pane owns the handler.
    document()->documentLayout()->registerHandler(kEditButtonObjectType, new EditButtonRoom(this));
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { place_buttons(); });
}

void SummaryPane::add_tag(const QString& name, const PaneTag& tag) {
    tags_[name] = tag;
    // The "normal" tag also sets the document's default font, from which the size hints and the
    // Edit button's font are derived.
    if (name == QLatin1String("normal")) document()->setDefaultFont(tag.chr.font());
}

void SummaryPane::insert(const QString& text, const QString& tag_name) {
    const auto found = tags_.find(tag_name);
    const PaneTag* tag = found == tags_.end() ? nullptr : &found->second;
    const QTextCharFormat chr = tag ? tag->chr : QTextCharFormat();

    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    // "a\nb" gives two pieces with one break between them; "a\n" gives "a" and an empty piece, so
    // the cursor ends on a new empty line.
    const QStringList pieces = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (!pieces[i].isEmpty()) c.insertText(pieces[i], chr);
        // Text not yet ended by a line break is marked as well, so its line is framed even if no
        // break follows.
        if (tag && tag->bordered && !pieces[i].isEmpty()) {
            QTextBlockFormat bf;
            bf.setProperty(kBorderedProperty, true);
            c.mergeBlockFormat(bf);
        }
        if (i + 1 == pieces.size()) break;
        // A tagged line break styles the line it ends: an empty line takes the tag's height,
        // and the block format (full-width background, border) covers the whole line.
        if (tag) {
            // A block of length 1 holds only its separator, so the line is empty and has no
            // characters to give it the tag's font height.
            if (c.block().length() == 1) c.setBlockCharFormat(chr);
            QTextBlockFormat bf = tag->block;
            if (tag->bordered) bf.setProperty(kBorderedProperty, true);
            c.mergeBlockFormat(bf);
        }
        // The new line starts with blank formats; otherwise it would inherit the background and
        // border of the line above.
        c.insertBlock(QTextBlockFormat(), QTextCharFormat());
    }
}

QPushButton* SummaryPane::insert_edit_button(bool top_aligned, Qt::CursorShape cursor) {
    auto* button = new QPushButton(QStringLiteral("Edit"), viewport());
    button->setCursor(cursor);
    button->setFocusPolicy(Qt::StrongFocus);  // reachable with Tab, like the other buttons
    button->setAutoDefault(false);
    QFont font = document()->defaultFont();
    // One point smaller than the text. A font sized in pixels reports a point size of -1 and gets
    // 9 points instead.
    font.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() - 1 : 9);
    button->setFont(font);
    const QFontMetrics fm(font);
    // One text line high, no inner space beyond the frame.
    button->setFixedSize(fm.horizontalAdvance(button->text()) + 8, fm.height() + 2);

    QTextCharFormat room;
    room.setObjectType(kEditButtonObjectType);
    // The room is wider than the button by the spacing on both sides: a 30 pixel button reserves
    // 36.
    room.setProperty(kSizeProperty, QSizeF(button->width() + 2 * kButtonSpacing, button->height()));
    room.setVerticalAlignment(top_aligned ? QTextCharFormat::AlignTop
                                          : QTextCharFormat::AlignMiddle);
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    // Taken before the insertion, so it is the index of the placeholder itself. It stays valid
    // because later text is only appended until clear_all.
    const int position = c.position();
    c.insertText(QString(QChar::ObjectReplacementCharacter), room);

    embedded_.append({button, position, top_aligned});
    button->show();
    // Needed although layout changes also place buttons: during insertText this button was not yet
    // in the list.
    place_buttons();
    return button;
}

void SummaryPane::clear_all() {
    for (const Embedded& e : embedded_) {
        if (!e.button) continue;
        // Deleted later: the button may be the one whose click led to this refresh.
        e.button->hide();
        e.button->deleteLater();
    }
    // Emptied before the document, so layout signals sent by clear() find no button to move.
    embedded_.clear();
    // The default font is carried across clear(), because add_tag sets it only once and the size
    // hints rely on it.
    const QFont font = document()->defaultFont();
    clear();
    document()->setDefaultFont(font);
}

QString SummaryPane::pane_text() const {
    QString text = toPlainText();
    text.remove(QChar::ObjectReplacementCharacter);
    return text;
}

QList<QPushButton*> SummaryPane::edit_buttons() const {
    QList<QPushButton*> list;
    for (const Embedded& e : embedded_)
        if (e.button) list.append(e.button);
    return list;
}

QSize SummaryPane::sizeHint() const {
    const QFontMetrics fm(document()->defaultFont());
    // Document margin and frame count on both sides. With a margin of 4, no frame and a line
    // spacing of 16, 18 lines ask for 288 + 8 = 296 pixels.
    const int margin = 2 * int(document()->documentMargin()) + 2 * frameWidth();
    return {chars_ * fm.averageCharWidth() + margin, lines_ * fm.lineSpacing() + margin};
}

QSize SummaryPane::minimumSizeHint() const {
    const QFontMetrics fm(document()->defaultFont());
    return {8 * fm.averageCharWidth(), 3 * fm.lineSpacing()};
}

// A left press neither places a cursor nor starts a selection.
void SummaryPane::mousePressEvent(QMouseEvent* e) {
    // Accepting the event also ends it here, so it does not travel on to the parent widget.
    if (e->button() == Qt::LeftButton) return e->accept();
    QTextEdit::mousePressEvent(e);
}

void SummaryPane::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) return e->accept();
    QTextEdit::mouseDoubleClickEvent(e);
}

void SummaryPane::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton) return e->accept();
    QTextEdit::mouseMoveEvent(e);
}

void SummaryPane::paintEvent(QPaintEvent* e) {
    QTextEdit::paintEvent(e);
    // Consecutive bordered lines share one frame, 2 px wide, across the pane.
    QPainter p(viewport());
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(Qt::NoBrush);
    // Block rectangles are in document coordinates; subtracting the scroll positions turns them
    // into viewport coordinates.
    const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    auto* layout = document()->documentLayout();
    QRectF run;
    auto flush = [&] {
        if (run.isNull()) return;
        // The 2 px pen is centred on the rectangle's edge, so insetting by 1 keeps the whole
        // stroke inside the run. A run from 40 to 70 scrolled by 10 gives edges at 31 and 59, and
        // ink from 30 to 60.
        QRectF box(1, run.top() + offset.y() + 1, viewport()->width() - 2, run.height() - 2);
        p.drawRect(box);
        run = QRectF();
    };
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        if (b.blockFormat().property(kBorderedProperty).toBool())
            run = run.isNull() ? layout->blockBoundingRect(b)
                               : run.united(layout->blockBoundingRect(b));
        else
            flush();
    }
    // A run that reaches the last block has no unbordered block after it to draw it.
    flush();
}

void SummaryPane::resizeEvent(QResizeEvent* e) {
    QTextEdit::resizeEvent(e);
    place_buttons();
}

void SummaryPane::scrollContentsBy(int dx, int dy) {
    QTextEdit::scrollContentsBy(dx, dy);
    place_buttons();
}

// Finds each placeholder's text line from its stored position and moves the button there. Buttons
// already gone, and blocks or lines without a layout yet, are skipped; a later layout change
// places them.
void SummaryPane::place_buttons() {
    auto* layout = document()->documentLayout();
    const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    for (const Embedded& e : embedded_) {
        if (!e.button) continue;
        const QTextBlock block = document()->findBlock(e.position);
        if (!block.isValid() || !block.layout()) continue;
        const int in_block = e.position - block.position();
        const QTextLine line = block.layout()->lineForTextPosition(in_block);
        if (!line.isValid()) continue;
        const QPointF origin = layout->blockBoundingRect(block).topLeft() + offset;
        const double x = line.cursorToX(in_block) + kButtonSpacing;
        // Centred, a 16 pixel button in a 20 pixel line sits 2 pixels below the line's top.
        const double y =
            e.top_aligned ? line.y() : line.y() + (line.height() - e.button->height()) / 2;
        e.button->move(int(origin.x() + x), int(origin.y() + y));
    }
}

}  // namespace nivaro::view

#include "summary_pane.moc"
