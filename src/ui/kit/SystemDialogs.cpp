/*
 * Opens message boxes and file dialogs without blocking. Each dialog is made on the heap, deletes
 * itself on close, is window-modal over a parent or application-modal without one, and reports
 * through the caller's callback once finished. alert turns the caller's button titles into action
 * buttons and reports the index clicked. The three file calls share showPanel, which differs only
 * in file and accept mode. If a parent was given but is destroyed before the dialog finishes, the
 * callback never runs.
 */
#include "ui/kit/SystemDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <memory>

namespace {

QMessageBox::Icon iconFor(Dialogs::AlertStyle style)
{
    switch (style) {
    case Dialogs::AlertStyle::Warning:
        return QMessageBox::Warning;
    case Dialogs::AlertStyle::Critical:
        return QMessageBox::Critical;
    case Dialogs::AlertStyle::Information:
        break;
    }
    // Information falls through to here, as would any value the switch does not list.
    return QMessageBox::Information;
}

enum class PanelKind { OpenFile, OpenFolder, Save };

void showPanel(QWidget *parent, const Dialogs::FilePanel &panel, PanelKind kind,
               Dialogs::PathDone done)
{
    // The panel opens on the value the caller holds, else on the home folder: never on the
    // program's working folder, which means nothing to the user.
    QString directory = QDir::homePath();
    // A file path opens on its containing folder; an empty or nonexistent path keeps home.
    if (const QFileInfo given(panel.directory); !panel.directory.isEmpty() && given.exists())
        directory = given.isDir() ? given.absoluteFilePath() : given.absolutePath();
    auto *dialog = new QFileDialog(parent, panel.title, directory);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (!panel.nameFilters.isEmpty())
        dialog->setNameFilters(panel.nameFilters);
    switch (kind) {
    case PanelKind::OpenFile:
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        break;
    case PanelKind::OpenFolder:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        break;
    case PanelKind::Save:
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        if (!panel.suggestedName.isEmpty())
            dialog->selectFile(panel.suggestedName);
        break;
    }
    if (!panel.acceptLabel.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, panel.acceptLabel);
    // The QPointer turns null if the parent is destroyed; hadParent tells that case apart from a
    // dialog that never had a parent, which still reports.
    QPointer<QWidget> owner = parent;
    const bool hadParent = parent != nullptr;
    // With the dialog as the context, the connection goes away when the dialog deletes itself.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, owner, hadParent, done](int result) {
        if (hadParent && !owner)
            return;
        const QStringList chosen = dialog->selectedFiles();
        // Cancelling, or accepting with nothing selected, reports nullopt.
        if (result == QDialog::Accepted && !chosen.isEmpty())
            done(chosen.constFirst());
        else
            done(std::nullopt);
    });
    // open() returns at once; the result arrives later through finished.
    dialog->open();
}

} // namespace

void SystemDialogs::alert(QWidget *parent, const Alert &alert, AlertDone done)
{
    auto *box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // An empty title falls back to the application's fixed title.
    box->setWindowTitle(alert.title.isEmpty() ? QStringLiteral("Tarnwick Copy") : alert.title);
    box->setIcon(iconFor(alert.style));
    box->setText(alert.text);
    box->setInformativeText(alert.informativeText);
    // Shared so the connected lambda sees the same list the loop fills.
    auto buttons = std::make_shared<QList<QPushButton *>>();
    for (int i = 0; i < alert.buttons.size(); ++i) {
        QPushButton *button = box->addButton(alert.buttons.at(i), QMessageBox::ActionRole);
        buttons->append(button);
        // The first title is the default; the one at cancelButton answers Escape, and a
        // cancelButton outside the range sets no escape button.
        if (i == 0)
            box->setDefaultButton(button);
        if (i == alert.cancelButton)
            box->setEscapeButton(button);
    }
    QPointer<QWidget> owner = parent;
    const bool hadParent = parent != nullptr;
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, owner, hadParent, done](int) {
        if (hadParent && !owner)
            return;
        // indexOf gives -1 when the clicked button is none of the listed ones, for example when it
        // is null.
        done(int(buttons->indexOf(qobject_cast<QPushButton *>(box->clickedButton()))));
    });
    box->open();
}

void SystemDialogs::openFile(QWidget *parent, const FilePanel &panel, PathDone done)
{
    showPanel(parent, panel, PanelKind::OpenFile, std::move(done));
}

void SystemDialogs::openFolder(QWidget *parent, const FilePanel &panel, PathDone done)
{
    showPanel(parent, panel, PanelKind::OpenFolder, std::move(done));
}

void SystemDialogs::saveFile(QWidget *parent, const FilePanel &panel, PathDone done)
{
    showPanel(parent, panel, PanelKind::Save, std::move(done));
}
