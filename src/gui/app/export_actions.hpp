// The export buttons and their menu entries: one enabled state for all of them (once a dataset
// is there), so a button and its entry never disagree.
#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

class QAction;
class QPushButton;

namespace nivaro::app {

class ExportActions : public QObject {
    Q_OBJECT
  public:
    explicit ExportActions(bool enabled, QObject* parent = nullptr)
        : QObject(parent), enabled_(enabled) {}

    // `button` or `action` follows the state from now on, starting with the current one.
    void add(QPushButton* button);
    void add(QAction* action);
    void set_enabled(bool enabled);
    bool enabled() const { return enabled_; }

  private:
    bool enabled_;
    std::vector<QPointer<QPushButton>> buttons_;
    std::vector<QPointer<QAction>> actions_;
};

}  // namespace nivaro::app
