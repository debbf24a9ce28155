// One summary text pane: read-only text written with named styles (tags), small "Edit" buttons
// embedded at the end of a line, and no text cursor or selection.
#pragma once

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextEdit>

#include <map>

namespace nivaro::view {

// A named text style. `block` applies to the whole line a tagged line break ends (so a
// background covers the full width, as a heading bar); `bordered` lines are framed together
// with their bordered neighbours into one box.
struct PaneTag {
    QTextCharFormat chr;
    QTextBlockFormat block;
    bool bordered = false;
};

class SummaryPane : public QTextEdit {
    Q_OBJECT
  public:
    // `lines` x `chars` is the requested size in text lines and characters of the default font.
    SummaryPane(int lines, int chars, QWidget* parent = nullptr);

    void add_tag(const QString& name, const PaneTag& tag);

    // Appends `text` with the style `tag` (an unknown tag appends plain text).
    void insert(const QString& text, const QString& tag);
    // Appends a button "Edit" at the current end of the text, one text line high, with 3 px of
    // space on each side. `top_aligned`: aligned with the line's top, else centred in the line.
    QPushButton* insert_edit_button(bool top_aligned, Qt::CursorShape cursor);

    // Empties the pane: text and embedded buttons.
    void clear_all();

    // The text without the embedded buttons' placeholders.
    QString pane_text() const;
    // The buttons embedded in the current text.
    QList<QPushButton*> edit_buttons() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    struct Embedded {
        QPointer<QPushButton> button;
        int position;  // of the placeholder character
        bool top_aligned;
    };
    void place_buttons();

    int lines_;
    int chars_;
    std::map<QString, PaneTag> tags_;
    QList<Embedded> embedded_;
};

// The object type of an embedded button's placeholder in the pane's document.
inline constexpr int kEditButtonObjectType = QTextFormat::UserObject + 1;

}  // namespace nivaro::view
