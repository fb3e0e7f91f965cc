// Entry point of every engine test binary: a Qt core application (event loop, timers, sockets)
// and a private home so no test ever touches the real user's files.
#include "platform/ProcessExit.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QLocale>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    platform::leaveOpenSslStateToProcessExit(); // as the application does
    testsupport::pinProcessEnvironment();
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::TestHome home; // lives for the whole process: one test case per process under CTest
    return RUN_ALL_TESTS();
}
