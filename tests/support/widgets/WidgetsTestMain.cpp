// Entry point of every test binary that builds widgets (ui, shell, finder-extension): the same
// private home as every engine test, but with a QApplication on the offscreen platform.
#include "platform/ProcessExit.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QLocale>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    platform::leaveOpenSslStateToProcessExit(); // as the application does
    testsupport::pinProcessEnvironment();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::TestHome home;
    return RUN_ALL_TESTS();
}
