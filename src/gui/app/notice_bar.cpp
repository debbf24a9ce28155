/*
 * Shows a warning text in an amber bar that stays until the user dismisses it. The bar starts
 * hidden; show_notice replaces the text and shows it, so a later notice takes the place of an
 * earlier one. Dismiss only hides the bar, and text() still returns the last notice.
 */
#include "gui/app/notice_bar.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace nivaro::app {

NoticeBar::NoticeBar(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("notice_bar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xff, 0xf3, 0xcd));  // a warning's pale amber
    pal.setColor(QPalette::WindowText, QColor(0x66, 0x4d, 0x03));
    setPalette(pal);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    label_ = new QLabel(this);
    // Plain text keeps a "<" in a message from being read as markup.
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    dismiss_ = new QPushButton(QStringLiteral("&Dismiss"), this);
    dismiss_->setAutoDefault(false);
    row->addWidget(label_, 1);
    row->addWidget(dismiss_, 0, Qt::AlignVCenter);
    connect(dismiss_, &QPushButton::clicked, this, &QWidget::hide);
    hide();
}

void NoticeBar::show_notice(const QString& text) {
    label_->setText(text);
    show();
}

QString NoticeBar::text() const {
    return label_->text();
}

}  // namespace nivaro::app
