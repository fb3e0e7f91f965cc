/*
 * Checks the test setup: Qt's generic config location lies under the temporary folder, and the
 * keyring and root mount namespace are available.
 */
#include "support/TestEnvironment.h"

#include <QDir>
#include <QStandardPaths>
#include <gtest/gtest.h>

TEST(TestHome, PointsStandardPathsAtThePrivateHome)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    EXPECT_TRUE(config.startsWith(QDir::tempPath())) << config.toStdString();
}

TEST(TestEnvironment, ProvidesTheServicesItPromises)
{
    TARNWICK_REQUIRE_KEYRING();
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    SUCCEED();
}
