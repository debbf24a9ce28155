// A bar above the charts for something the user must not miss (an interrupted transfer): it
// stays until the user dismisses it, whatever the status bar says meanwhile.
#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

namespace nivaro::app {

class NoticeBar : public QFrame {
    Q_OBJECT
  public:
    explicit NoticeBar(QWidget* parent = nullptr);

    // Shows `text` (replacing an older notice) until dismissed.
    void show_notice(const QString& text);
    QString text() const;
    QPushButton* dismiss_button() const { return dismiss_; }

  private:
    QLabel* label_;
    QPushButton* dismiss_;
};

}  // namespace nivaro::app
