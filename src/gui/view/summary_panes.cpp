/*
 * Fills two text panes from the summary lines of a dataset. print_dataset empties both panes,
 * formats and judges the header, then sends each line to write_left or write_right, which choose
 * the tag by the line's role and state. The tags come from make_pane_tag and are registered when
 * the panes are built, so a tag used by a writer must also be in that pane's list in the
 * constructor. Clicks on the embedded Edit buttons leave as signals.
 */
#include "gui/view/summary_panes.hpp"

#include <QApplication>
#include <QVBoxLayout>

#include <string_view>

#include "core/model/dataset_edits.hpp"
#include "gui/view/qt_text.hpp"

namespace nivaro::view {

namespace {

QFont pane_font(const QString& family, int points, bool bold) {
    QFont f(family);
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

// The pane is the sole widget in a new layout on parent, so parent must not have a layout already.
SummaryPane* make_pane(QWidget* parent, int lines, int chars, const QStringList& tags) {
    auto* pane = new SummaryPane(lines, chars, parent);
    for (const QString& t : tags) pane->add_tag(t, make_pane_tag(t));
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(pane);
    return pane;
}

}  // namespace

// Names are matched exactly; an unknown one returns a tag without font, colour or border.
PaneTag make_pane_tag(const QString& name) {
    const QString family = QApplication::font().family();
    PaneTag tag;
    if (name == QLatin1String("normal")) {
        tag.chr.setFont(pane_font(family, 10, false));
    } else if (name == QLatin1String("normal_bold")) {
        tag.chr.setFont(pane_font(family, 10, true));
        // The character background colours the text and the block background the rest of the line,
        // so both need the same colour to form one bar.
        tag.chr.setBackground(QColor(211, 211, 211));  // X11 "lightgrey"
        tag.block.setBackground(QColor(211, 211, 211));
    } else if (name == QLatin1String("normal_grey")) {
        tag.chr.setFont(pane_font(family, 10, false));
        tag.chr.setForeground(QColor(190, 190, 190));  // X11 "grey"
    } else if (name == QLatin1String("big_bold")) {
        tag.chr.setFont(pane_font(QStringLiteral("Segoe UI"), 12, true));
        // All the tags used within the result box are bordered, which lets the pane join their
        // lines into a single frame. One unbordered line between them would split it.
        tag.bordered = true;
    } else if (name == QLatin1String("judgement") || name == QLatin1String("judgement_warning")) {
        tag.chr.setFont(pane_font(QStringLiteral("Segoe UI"), 10, true));
        if (name == QLatin1String("judgement_warning"))
            tag.chr.setForeground(QColor(176, 0, 32));  // the report's warning colour
        tag.bordered = true;
    } else if (name == QLatin1String("small_margin")) {
        // A 6 point empty line that serves as padding inside the frame, above and below the
        // result.
        tag.chr.setFont(pane_font(QStringLiteral("Segoe UI"), 6, false));
        tag.bordered = true;
    }
    return tag;
}

// The left parent owns this object, while each pane belongs to its own parent.
SummaryPanes::SummaryPanes(QWidget* left_parent, QWidget* right_parent)
    : QObject(left_parent),
      left_(make_pane(left_parent, 18, 22, {"normal", "normal_bold", "normal_grey"})),
      right_(make_pane(right_parent, 18, 18,
                       {"normal", "normal_bold", "normal_grey", "big_bold", "small_margin",
                        "judgement", "judgement_warning"})) {
    left_->setObjectName(QStringLiteral("my_text_left"));
    right_->setObjectName(QStringLiteral("my_text_right"));
}

void SummaryPanes::clear() {
    left_->clear_all();
    right_->clear_all();
}

void SummaryPanes::show_left_message(const QString& text) {
    left_->clear_all();
    left_->insert(text, QStringLiteral("normal"));
}

Summary SummaryPanes::print_dataset(const Header& h, int count_floor) {
    clear();
    Summary summary = format_dataset_header(h, count_floor);
    // Uses the same count floor as the summary, so the judgement and the printed counts rest on
    // the same setting.
    const DatasetJudgement judged = judge_dataset(h, count_floor, limits_);
    const QString judgement = q(judgement_text(judged));
    // Relies on the order of the Judgement values: those after Within count as a reached level.
    const bool warning = judged.worst > Judgement::Within;
    bool left_heading = false;
    bool right_heading = false;
    for (const SummaryLine& line : summary.lines) {
        if (line.in_right_pane()) {
            // Each heading is written just before the first line of its pane, so a pane without
            // lines stays empty.
            if (!right_heading)
                right_->insert(QStringLiteral("Detection:\n"), QStringLiteral("normal_bold"));
            right_heading = true;
            write_right(line, judgement, warning);
        } else {
            if (!left_heading)
                left_->insert(QStringLiteral("General Information:\n"),
                              QStringLiteral("normal_bold"));
            left_heading = true;
            write_left(line, h);
        }
    }
    return summary;
}

// Each case writes whole lines, ending in a line break, so that the tag's block format and border
// are applied. A result is either one ResultAlone line, or a ResultOpen line that starts the box
// and a ResultClose line that ends it.
void SummaryPanes::write_right(const SummaryLine& line, const QString& judgement, bool warning) {
    SummaryPane& pane = *right_;
    const QString text = q(line.text);
    const auto write_judgement = [&] {
        // Without a judgement no line is written, so the box gets no empty row.
        if (judgement.isEmpty()) return;
        pane.insert("   " + judgement + "\n",
                    warning ? QStringLiteral("judgement_warning") : QStringLiteral("judgement"));
    };
    switch (line.role) {
        case LineRole::DetectionSuperseded:
            pane.insert("  " + text + "\n", QStringLiteral("normal_grey"));
            return;
        case LineRole::ResultOpen:
            // The previous text ended with a line break, so this leaves two empty unbordered
            // lines, which also keep the box apart from any frame above.
            pane.insert(QStringLiteral("\n\n"), QStringLiteral("normal"));
            pane.insert(QStringLiteral("\n"), QStringLiteral("small_margin"));
            pane.insert("   " + text + "\n", QStringLiteral("big_bold"));
            return;
        case LineRole::ResultClose:
            pane.insert("   " + text + "\n", QStringLiteral("big_bold"));
            // The judgement follows the last result line and precedes the padding, so it stays
            // inside the frame. ResultOpen leaves it out, or it would appear twice.
            write_judgement();
            pane.insert(QStringLiteral("\n"), QStringLiteral("small_margin"));
            return;
        case LineRole::ResultAlone:
            pane.insert(QStringLiteral("\n\n"), QStringLiteral("normal"));
            pane.insert(QStringLiteral("\n"), QStringLiteral("small_margin"));
            pane.insert("   " + text + "\n", QStringLiteral("big_bold"));
            write_judgement();
            pane.insert(QStringLiteral("\n"), QStringLiteral("small_margin"));
            return;
        default:
            pane.insert("  " + text + "\n", QStringLiteral("normal"));
            return;
    }
}

void SummaryPanes::write_left(const SummaryLine& line, const Header& h) {
    SummaryPane& pane = *left_;
    const QString text = q(line.text);
    // Superseded lines are greyed and return early, so they get no Edit button even when an edit
    // flag is set.
    if (line.superseded()) {
        pane.insert("  " + text + "\n", QStringLiteral("normal_grey"));
        return;
    }
    // The buttons go at the end of the line, in front of its line break.
    pane.insert("  " + text, QStringLiteral("normal"));
    if (line.label_edit) {
        // The button takes the pane's own cursor shape, so the pointer does not change over it.
        label_button_ = pane.insert_edit_button(false, pane.viewport()->cursor().shape());
        connect(label_button_, &QPushButton::clicked, this, [this] { emit set_label_requested(); });
    }
    if (line.calibration_edit) {
        // Stored in the member because the click handler reads it when pressed, not when the
        // button is made.
        calib_list_ = calibration_choices(h);
        calib_button_ = pane.insert_edit_button(true, Qt::ArrowCursor);
        connect(calib_button_, &QPushButton::clicked, this,
                [this] { emit calibration_dialog_requested(calib_list_); });
    }
    pane.insert(QStringLiteral("\n"), QStringLiteral("normal"));
}

}  // namespace nivaro::view
