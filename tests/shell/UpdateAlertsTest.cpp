// How an update check's outcome is shown: a message that opens without blocking, with a button
// to the download page only when there is a new version.

#include "shell/UpdateAlerts.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Each outcome kind is shown over a fresh parent; the returned box is already visible when the
// call returns, so showing does not wait for an answer.
TEST(UpdateAlerts, ShowsEachOutcomeWithoutBlocking)
{
    struct Case {
        const char *name;
        UpdateCheckResult result;
        QString textContains;
        bool offersPage;
    };
    const QList<Case> cases{
        {"up to date",
         {UpdateCheckResult::Kind::upToDate, QStringLiteral("1.2"), {}, {}},
         QStringLiteral("up to date"),
         false},
        {"new version",
         {UpdateCheckResult::Kind::updateAvailable,
          QStringLiteral("2.0"),
          QUrl(QStringLiteral("https://www.tarnwickcopy.com/download")),
          {}},
         QStringLiteral("2.0"),
         true},
        {"failure",
         {UpdateCheckResult::Kind::failed, {}, {}, QStringLiteral("No network.")},
         QStringLiteral("could not check"),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        // A QPointer becomes null if the box is deleted, which the assertion guards against.
        QPointer<QMessageBox> box = showUpdateCheckResult(&parent, c.result);
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isVisible());
        EXPECT_TRUE(box->text().contains(c.textContains)) << box->text().toStdString();
        // A failure's own message becomes the box's informative text.
        if (c.result.kind == UpdateCheckResult::Kind::failed) {
            EXPECT_EQ(box->informativeText(), c.result.message);
        }
        bool hasPageButton = false;
        // The page button is found by its text.
        for (QAbstractButton *button : box->buttons())
            hasPageButton |= button->text() == QLatin1String("Open Download Page");
        EXPECT_EQ(hasPageButton, c.offersPage);
        // Closed before the parent goes out of scope at the end of the iteration.
        box->close();
    }
}

} // namespace
