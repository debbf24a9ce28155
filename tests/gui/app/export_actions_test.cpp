// The export actions without a window: the buttons and menu entries share one enabled state,
// also those added after it changed, and a control that went is skipped.
#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>

#include <memory>

#include "gui/app/export_actions.hpp"

namespace nivaro::testing {
namespace {

TEST(ExportActions, ButtonsAndEntriesFollowOneState) {
    app::ExportActions exports(false);
    QPushButton pdf;
    QAction table(nullptr);
    exports.add(&pdf);
    exports.add(&table);
    // Added while disabled: they start disabled, whatever they were.
    EXPECT_FALSE(pdf.isEnabled());
    EXPECT_FALSE(table.isEnabled());

    for (const bool enabled : {true, false, true}) {
        exports.set_enabled(enabled);
        EXPECT_EQ(exports.enabled(), enabled);
        EXPECT_EQ(pdf.isEnabled(), enabled);
        EXPECT_EQ(table.isEnabled(), enabled);
    }

    // A late entry takes the current state; a control deleted meanwhile is skipped.
    QAction late(nullptr);
    late.setEnabled(false);
    exports.add(&late);
    EXPECT_TRUE(late.isEnabled());
    {
        auto gone = std::make_unique<QPushButton>();
        exports.add(gone.get());
    }
    exports.set_enabled(false);
    EXPECT_FALSE(late.isEnabled());
    EXPECT_FALSE(pdf.isEnabled());
}

}  // namespace
}  // namespace nivaro::testing
