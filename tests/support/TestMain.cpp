// The tests' main: an offscreen QApplication, a temporary settings folder and
// no sound, so every test runs the same on a machine without a display.
#include "app/StartUp.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("MELODRIFT_AUDIO", "null", 1);
    QTemporaryDir settingsDir;
    setenv("MELODRIFT_SETTINGS_DIR", settingsDir.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    std::setlocale(LC_NUMERIC, "C");
    // The windows open each other as in the program.
    md::wireWindows();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
