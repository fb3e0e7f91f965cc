/*
 * Shows a message box for one update-check result, choosing icon, text and buttons by the result's
 * kind; the box deletes itself when closed.
 */
#include "shell/UpdateAlerts.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

QMessageBox *showUpdateCheckResult(QWidget *parent, const UpdateCheckResult &result)
{
    auto *box = new QMessageBox(parent);
    // Because of this, the returned pointer must not be kept after the box closes.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Check for Updates"));
    switch (result.kind) {
    case UpdateCheckResult::Kind::upToDate:
        box->setIcon(QMessageBox::Information);
        box->setText(QStringLiteral("Tarnwick Copy is up to date."));
        box->setInformativeText(
            QStringLiteral("The newest version is %1.").arg(result.newestVersion));
        box->setStandardButtons(QMessageBox::Ok);
        break;
    case UpdateCheckResult::Kind::updateAvailable: {
        box->setIcon(QMessageBox::Information);
        box->setText(QStringLiteral("Tarnwick Copy %1 is available.").arg(result.newestVersion));
        box->setInformativeText(QStringLiteral("Open the download page to get it."));
        QPushButton *open =
            box->addButton(QStringLiteral("Open Download Page"), QMessageBox::AcceptRole);
        box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
        box->setDefaultButton(open);
        // The URL is copied out so the click handler does not depend on `result`, which is only
        // borrowed for this call.
        const QUrl page = result.downloadPage;
        QObject::connect(open, &QPushButton::clicked, box,
                         [page] { QDesktopServices::openUrl(page); });
        break;
    }
    case UpdateCheckResult::Kind::failed:
        box->setIcon(QMessageBox::Warning);
        box->setText(QStringLiteral("Tarnwick Copy could not check for updates."));
        box->setInformativeText(result.message);
        box->setStandardButtons(QMessageBox::Ok);
        break;
    }
    // open() shows the box window-modally and returns at once, so the caller is not blocked and
    // the box outlives this call.
    box->open();
    return box;
}
