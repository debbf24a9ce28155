#include "gui/view/summary_panes.hpp"

#include <QApplication>
#include <QVBoxLayout>

#include <string_view>

#include "core/model/calibration.hpp"

namespace nivaro::view {

namespace {

bool contains(std::string_view line, std::string_view part) {
    return line.find(part) != std::string_view::npos;
}

QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QFont pane_font(const QString& family, int points, bool bold) {
    QFont f(family);
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

SummaryPane* make_pane(QWidget* parent, int lines, int chars, const QStringList& tags) {
    auto* pane = new SummaryPane(lines, chars, parent);
    for (const QString& t : tags) pane->add_tag(t, make_pane_tag(t));
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(pane);
    return pane;
}

}  // namespace

PaneTag make_pane_tag(const QString& name) {
    const QString family = QApplication::font().family();
    PaneTag tag;
    if (name == QLatin1String("normal")) {
        tag.chr.setFont(pane_font(family, 10, false));
    } else if (name == QLatin1String("normal_bold")) {
        tag.chr.setFont(pane_font(family, 10, true));
        tag.chr.setBackground(QColor(211, 211, 211));  // X11 "lightgrey"
        tag.block.setBackground(QColor(211, 211, 211));
    } else if (name == QLatin1String("normal_grey")) {
        tag.chr.setFont(pane_font(family, 10, false));
        tag.chr.setForeground(QColor(190, 190, 190));  // X11 "grey"
    } else if (name == QLatin1String("big_bold")) {
        tag.chr.setFont(pane_font(QStringLiteral("Segoe UI"), 12, true));
        tag.bordered = true;
    } else if (name == QLatin1String("small_margin")) {
        tag.chr.setFont(pane_font(QStringLiteral("Segoe UI"), 6, false));
        tag.bordered = true;
    }
    return tag;
}

SummaryPanes::SummaryPanes(QWidget* left_parent, QWidget* right_parent)
    : QObject(left_parent),
      left_(make_pane(left_parent, 18, 22, {"normal", "normal_bold", "normal_grey"})),
      right_(make_pane(right_parent, 18, 18,
                       {"normal", "normal_bold", "normal_grey", "big_bold", "small_margin"})) {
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
    bool is_result = false;
    bool is_first = true;
    for (const std::string& line : summary.lines) {
        if (!is_result && (contains(line, "Fluorescence") || contains(line, "Absorbance"))) {
            is_result = true;
            is_first = true;
        }
        if (is_result)
            write_right(line, h, is_first);
        else
            write_left(line, h, is_first);
    }
    return summary;
}

void SummaryPanes::write_right(const std::string& line, const Header& h, bool& is_first) {
    SummaryPane& pane = *right_;
    if (is_first) {
        pane.insert(QStringLiteral("Detection:\n"), QStringLiteral("normal_bold"));
        is_first = false;
    }
    const QString text = q(line);
    if ((contains(line, "Fluorescence (Auto)") && manual_time(h, key::kFluoManual) > 0) ||
        (contains(line, "Absorbance (Auto)") && manual_time(h, key::kAbsManual) > 0)) {
        pane.insert("  " + text + "\n", QStringLiteral("normal_grey"));
    } else if (contains(line, "E.Coli")) {
        pane.insert(QStringLiteral("\n\n"), QStringLiteral("normal"));
        pane.insert(QStringLiteral("\n"), QStringLiteral("small_margin"));
        pane.insert("   " + text + "\n", QStringLiteral("big_bold"));
    } else if (contains(line, "Total Coliform")) {
        pane.insert("   " + text + "\n", QStringLiteral("big_bold"));
        pane.insert(QStringLiteral("\n"), QStringLiteral("small_margin"));
    } else if (contains(line, "Enterococci")) {
        pane.insert(QStringLiteral("\n\n"), QStringLiteral("normal"));
        pane.insert(QStringLiteral("\n"), QStringLiteral("small_margin"));
        pane.insert("   " + text + "\n", QStringLiteral("big_bold"));
        pane.insert(QStringLiteral("\n"), QStringLiteral("small_margin"));
    } else {
        pane.insert("  " + text + "\n", QStringLiteral("normal"));
    }
}

void SummaryPanes::write_left(const std::string& line, const Header& h, bool& is_first) {
    SummaryPane& pane = *left_;
    if (is_first) {
        pane.insert(QStringLiteral("General Information:\n"), QStringLiteral("normal_bold"));
        is_first = false;
    }
    const QString text = q(line);
    const bool edited = !text_or_empty(h, key::kCalibrationEdit).empty();
    if ((contains(line, "Calibration:") || contains(line, "Calibration (orig):")) && edited) {
        pane.insert("  " + text + "\n", QStringLiteral("normal_grey"));
        return;
    }
    // The button goes at the end of the line, in front of its line break.
    pane.insert("  " + text, QStringLiteral("normal"));
    if (contains(line, "Label")) {
        label_button_ = pane.insert_edit_button(false, pane.viewport()->cursor().shape());
        connect(label_button_, &QPushButton::clicked, this, [this] { emit set_label_requested(); });
    }
    if (contains(line, "Calibration")) {
        // "Incubator Version" that is absent or not a number counts as 0.
        const CalibrationRow* own = own_calibration(h);
        calib_list_ = filter_calib_list(number_or(h, key::kIncubatorVersion, 0.0),
                                        own ? own->calib_type : std::string_view());
        calib_button_ = pane.insert_edit_button(true, Qt::ArrowCursor);
        connect(calib_button_, &QPushButton::clicked, this,
                [this] { emit calibration_dialog_requested(calib_list_); });
    }
    pane.insert(QStringLiteral("\n"), QStringLiteral("normal"));
}

}  // namespace nivaro::view
