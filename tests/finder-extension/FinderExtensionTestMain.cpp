// Entry point of tarnwick-finder's tests: a QApplication, since the end-to-end hand-off runs the
// application's shell in this process to receive what tarnwick-finder sends.
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QLocale>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testsupport::pinProcessEnvironment();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::TestHome home;
    return RUN_ALL_TESTS();
}
