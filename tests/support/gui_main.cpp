// Test main for the areas that need Qt: one QApplication for the whole run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>

#include "support/temp_dir.hpp"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The program's settings (the exports' last folder) go to a folder of this run, never to
    // the user's own.
    nivaro::testing::TempDir settings_dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir.qpath());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_dir.qpath());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
