// Entry of every test program: an offscreen QApplication, then GoogleTest.
#include "platform/ui/accessibility.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdlib>

int main(int argc, char **argv)
{
    // Test discovery runs the program without the test's environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir runtime;
    if (!getenv("XDG_RUNTIME_DIR"))
        setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    // Settings go to a private folder, never to the user's own.
    QTemporaryDir config;
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    QStandardPaths::setTestModeEnabled(false);
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest does it before every run) needs no window
    // system; starting one can take seconds on a busy machine.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    installAccessibility();
    QApplication::setApplicationName(QStringLiteral("Vexlor"));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    return RUN_ALL_TESTS();
}
