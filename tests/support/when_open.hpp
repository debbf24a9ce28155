// Acting on a modal window from inside the event loop that its exec() runs.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <functional>
#include <memory>

namespace nivaro::test {

// Runs `act` on the modal window of type Dialog once it is open (the caller then opens it).
template <class Dialog>
void when_open(std::function<void(Dialog*)> act) {
    auto attempt = std::make_shared<std::function<void(int)>>();
    *attempt = [act, attempt](int left) {
        if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            act(d);
        } else if (left > 0) {
            QTimer::singleShot(10, [attempt, left] { (*attempt)(left - 1); });
        } else {
            ADD_FAILURE() << "no dialog opened";
        }
    };
    QTimer::singleShot(0, [attempt] { (*attempt)(200); });
}

}  // namespace nivaro::test
