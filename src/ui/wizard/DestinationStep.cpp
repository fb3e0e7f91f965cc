/*
 * Builds the wizard's destination page and the actions behind it: choosing the main folder, adding
 * and removing mirror folders, and removing cloud buckets. Each action writes AppSettings at once
 * and never touches a widget. The page follows the destinationPath, extraDestinations and
 * cloudDestinations keys and rebuilds the matching rows whenever one changes, so a trash button's
 * row disappears only because the stored list changed. Whether the cloud form is open lives in
 * WizardState.showCloudForm: the add button sets it, the form's done() clears it, and
 * showCloudForm() brings the widgets in line with the flag after every state change.
 */
#include "ui/wizard/DestinationStep.h"

#include "model/AppSettings.h"
#include "platform/FolderPaths.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/CloudDestinationLabel.h"
#include "ui/kit/Dialogs.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/Formatters.h"
#include "ui/kit/GlassCard.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/SymbolView.h"
#include "ui/kit/Theme.h"
#include "ui/settings/CloudDestinationForm.h"
#include "ui/settings/CloudDestinationSettingsSection.h"
#include "ui/settings/CopyingSettings.h"
#include "ui/settings/SettingsRows.h"
#include "ui/wizard/WizardComponents.h"
#include "ui/wizard/WizardState.h"
#include "ui/wizard/WizardSteps.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace sk = settingkeys;

namespace wizard {

QString mainDestinationText(const QString &destinationPath)
{
    // An empty stored path means no main folder has been picked yet, so the placeholder is shown
    // instead of an abbreviated empty path.
    if (destinationPath.isEmpty())
        return QStringLiteral("Not chosen yet");
    return abbreviatedPath(destinationPath);
}

namespace {

// The platform's folder chooser, titled with what it asks for (a screen reader reads the title;
// untitled, the chooser called itself "Find Directory").
void askForFolder(QWidget *parent, const QString &title,
                  std::function<void(const QString &path)> chosen)
{
    Dialogs::FilePanel panel;
    panel.title = title;
    Dialogs::current().openFolder(parent, panel,
                                  [chosen = std::move(chosen)](std::optional<QString> path) {
                                      // A cancelled chooser gives no path, and an empty path is
                                      // treated the same way, so `chosen` is only ever called with
                                      // a non-empty folder.
                                      if (path && !path->isEmpty())
                                          chosen(*path);
                                  });
}

} // namespace

void chooseMainDestination(WizardContext &context, QWidget *parent)
{
    // Only the settings are captured, by reference, because the lambda runs later when the chooser
    // answers; the settings object must still exist at that point.
    AppSettings &settings = context.settings;
    askForFolder(parent, QStringLiteral("Choose the folder every shoot lands in"),
                 [&settings](const QString &path) {
                     // A mirror's folder cannot be the main one too: each run would write every
                     // file twice to one place. The main folder chosen again changes nothing.
                     const QStringList mirrors = settings.get(sk::extraDestinations);
                     // The mirrors are read when the answer arrives, not when the chooser opens,
                     // so a mirror added in the meantime is still checked.
                     if (std::any_of(mirrors.cbegin(), mirrors.cend(), [&path](const QString &m) {
                             return folderpaths::sameFolder(path, m);
                         }))
                         return;
                     // Writing the key makes the page's follow hook call refreshMain, which
                     // updates the label and the button's prominence.
                     settings.set(sk::destinationPath, path);
                 });
}

void addMirrorDestination(WizardContext &context, QWidget *parent)
{
    AppSettings &settings = context.settings;
    askForFolder(parent,
                 QStringLiteral("Every card will also be copied into a shoot folder inside this "
                                "location"),
                 [&settings](const QString &path) { CopyingSettings::addMirror(settings, path); });
}

void removeMirrorDestination(AppSettings &settings, int position)
{
    QStringList mirrors = settings.get(sk::extraDestinations);
    // A position outside the current list is ignored. For example, with mirrors ["A", "B"],
    // position 2 or -1 changes nothing.
    if (position < 0 || position >= mirrors.size())
        return;
    mirrors.removeAt(position);
    settings.set(sk::extraDestinations, mirrors);
}

void removeCloudDestination(WizardContext &context, const QUuid &id)
{
    // The keyring and the settings are both handled by the settings section, so the wizard and the
    // settings window remove a bucket the same way.
    CloudDestinationSettingsSection::removeDestination(context.settings, context.services.cloud, id);
}

namespace {

QToolButton *rowTrash(const QString &accessibleName, QWidget *parent)
{
    QToolButton *trash = settingsui::trashButton(accessibleName, parent);
    // Trash buttons on the destination rows get a 12×12 icon, whatever size the shared settings
    // button starts with.
    trash->setIconSize(QSize(12, 12));
    return trash;
}

// Returns the row and hands its layout back through `layout`. The layout has no margins and 8
// between items, so rows line up with the card's other content.
QWidget *plainRow(QWidget *parent, QHBoxLayout **layout)
{
    auto *row = new QWidget(parent);
    *layout = new QHBoxLayout(row);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(8);
    return row;
}

class DestinationPage : public QWidget {
public:
    explicit DestinationPage(WizardContext &context) : m_context(context)
    {
        setObjectName(QStringLiteral("destinationPage"));
        QVBoxLayout *column = pageColumn(this, 16);
        // A top-aligned page column is held to its size hint, which squeezes wrapped texts at
        // narrow widths; the shell's holder already keeps the page at the top.
        column->setAlignment(Qt::Alignment());
        column->addWidget(wrappedText(
            QStringLiteral("Choose the folder every shoot lands in. A new, automatically-named "
                           "folder is created inside it for each card."),
            13, true, this));
        // The sections are built before the follow hooks and refresh calls below, because those
        // write into the members that the sections create.
        column->addWidget(mainSection());
        column->addWidget(mirrorSection());
        column->addWidget(cloudSection());

        settingsui::follow(m_context.settings, this, {SettingKey::destinationPath},
                           [this] { refreshMain(); });
        settingsui::follow(m_context.settings, this, {SettingKey::extraDestinations},
                           [this] { rebuildMirrors(); });
        settingsui::follow(m_context.settings, this, {SettingKey::cloudDestinations},
                           [this] { rebuildClouds(); });
        // WizardState::changed fires for any wizard state, not only the cloud flag; showCloudForm
        // returns early when nothing it cares about has changed.
        connect(&m_context.state, &WizardState::changed, this, [this] { showCloudForm(); });
        refreshMain();
        rebuildMirrors();
        rebuildClouds();
        showCloudForm();
    }

private:
    QWidget *mainSection()
    {
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new SymbolView(symbol("externaldrive.fill"), 16, theme::accentColor(),
                                      content));
        // Starts empty; refreshMain fills it from the stored path.
        m_mainPath = new ElidedLabel(QString(), content);
        m_mainPath->setObjectName(QStringLiteral("mainDestinationPath"));
        m_mainPath->setFont(theme::systemFont(12.5, QFont::Medium));
        row->addWidget(m_mainPath, 1);
        m_choose = new AccentButtonStyle(QStringLiteral("Choose…"), true, content);
        m_choose->setObjectName(QStringLiteral("chooseMainDestination"));
        m_choose->setAccessibleName(QStringLiteral("Choose the main destination folder"));
        connect(m_choose, &QAbstractButton::clicked, this,
                [this] { chooseMainDestination(m_context, this); });
        row->addWidget(m_choose);
        return sectionCard(QStringLiteral("Main destination"), content, this);
    }

    QWidget *mirrorSection()
    {
        QVBoxLayout *column = nullptr;
        // sectionCard returns the card and hands back its inner column through `column`, for the
        // content below the title.
        QWidget *card = sectionCard(QStringLiteral("Mirror copies (optional)"), &column, this);
        column->addWidget(smallPrint(QStringLiteral("Also copy every card to these locations — "
                                                    "e.g. a backup drive or your server."),
                                     card));
        // The rows have their own layout, so clearRows can empty it without removing the small
        // print or the Add button around it.
        m_mirrorRows = new QVBoxLayout;
        m_mirrorRows->setSpacing(8);
        column->addLayout(m_mirrorRows);
        auto *add = new AccentButtonStyle(QStringLiteral("Add mirror destination"), false, card);
        add->setObjectName(QStringLiteral("addMirrorDestination"));
        add->setSymbolName(symbol("plus"));
        connect(add, &QAbstractButton::clicked, this,
                [this] { addMirrorDestination(m_context, this); });
        column->addWidget(add);
        // Kept as the parent for the mirror rows that rebuildMirrors creates later.
        m_mirrorCard = card;
        return card;
    }

    QWidget *cloudSection()
    {
        QVBoxLayout *column = nullptr;
        QWidget *card = sectionCard(QStringLiteral("Cloud backup (optional)"), &column, this);
        column->addWidget(smallPrint(QStringLiteral("Also upload every shoot to an S3 or Backblaze "
                                                    "B2 bucket, after the local copies are "
                                                    "verified."),
                                     card));
        m_cloudRows = new QVBoxLayout;
        m_cloudRows->setSpacing(8);
        column->addLayout(m_cloudRows);
        // Kept because the form is inserted at this button's index and the button is hidden while
        // the form is shown.
        m_addCloud = new AccentButtonStyle(QStringLiteral("Add S3 / Backblaze bucket"), false, card);
        m_addCloud->setObjectName(QStringLiteral("addCloudDestination"));
        m_addCloud->setSymbolName(symbol("plus"));
        // The button only sets the flag and notifies; the changed handler then calls
        // showCloudForm, which builds the form.
        connect(m_addCloud, &QAbstractButton::clicked, this, [this] {
            m_context.state.showCloudForm = true;
            m_context.state.notify();
        });
        column->addWidget(m_addCloud);
        m_cloudColumn = column;
        m_cloudCard = card;
        return card;
    }

    void refreshMain()
    {
        const QString path = m_context.settings.get(sk::destinationPath);
        m_mainPath->setFullText(mainDestinationText(path));
        // The Choose button is prominent only while no main folder is stored.
        m_choose->setProminent(path.isEmpty());
    }

    void rebuildMirrors()
    {
        // Every row is rebuilt from the stored list, so each row's captured position matches the
        // list as it stands now.
        settingsui::clearRows(m_mirrorRows);
        const QStringList mirrors = m_context.settings.get(sk::extraDestinations);
        for (int position = 0; position < mirrors.size(); ++position) {
            QHBoxLayout *layout = nullptr;
            QWidget *row = plainRow(m_mirrorCard, &layout);
            row->setObjectName(QStringLiteral("mirrorRow"));
            layout->addWidget(new SymbolView(symbol("externaldrive.fill.badge.plus"), 15,
                                             theme::secondaryLabel(), row));
            auto *path = new ElidedLabel(abbreviatedPath(mirrors[position]), row);
            path->setObjectName(QStringLiteral("mirrorPath"));
            path->setFont(theme::systemFont(12));
            layout->addWidget(path, 1);
            // The accessible name uses the full stored path, not the abbreviated text that the
            // label shows.
            QToolButton *trash = rowTrash(QStringLiteral("Remove ") + mirrors[position], row);
            connect(trash, &QToolButton::clicked, this, [this, position] {
                removeMirrorDestination(m_context.settings, position);
            });
            layout->addWidget(trash);
            m_mirrorRows->addWidget(row);
        }
    }

    void rebuildClouds()
    {
        settingsui::clearRows(m_cloudRows);
        for (const CloudDestination &destination : m_context.settings.get(sk::cloudDestinations)) {
            QHBoxLayout *layout = nullptr;
            QWidget *row = plainRow(m_cloudCard, &layout);
            row->setObjectName(QStringLiteral("cloudRow"));
            layout->addWidget(new SymbolView(symbol("icloud.and.arrow.up.fill"), 16,
                                             theme::accentColor(), row));
            layout->addWidget(cloudDestinationLabel(destination, row), 1);
            // The trash button captures the id, not the row's position, so the removal reaches
            // this destination whatever order the list is in.
            const QUuid id = destination.id;
            QToolButton *trash = rowTrash(QStringLiteral("Remove ") + destination.name, row);
            connect(trash, &QToolButton::clicked, this,
                    [this, id] { removeCloudDestination(m_context, id); });
            layout->addWidget(trash);
            m_cloudRows->addWidget(row);
        }
    }

    // The form stands in the add button's place while the wizard says so.
    void showCloudForm()
    {
        const bool show = m_context.state.showCloudForm;
        // Nothing to do when the flag already matches whether a form exists. For example, flag
        // true with a live form returns, and flag false with no form returns.
        if (show == !m_form.isNull())
            return;
        if (show) {
            m_form = new CloudDestinationForm(m_context.settings, m_context.services.cloud,
                                              m_cloudCard);
            connect(m_form, &CloudDestinationForm::done, this, [this] {
                m_context.state.showCloudForm = false;
                m_context.state.notify();
            });
            // The form goes in at the add button's index, so it takes the button's place in the
            // card; the button is then hidden.
            m_cloudColumn->insertWidget(m_cloudColumn->indexOf(m_addCloud), m_form);
            m_addCloud->hide();
        } else {
            // Later: done() comes from inside the form's own handler.
            m_form->hide();
            m_form->deleteLater();
            m_form = nullptr;
            m_addCloud->show();
        }
    }

    WizardContext &m_context;
    ElidedLabel *m_mainPath = nullptr;
    AccentButtonStyle *m_choose = nullptr;
    QWidget *m_mirrorCard = nullptr;
    QVBoxLayout *m_mirrorRows = nullptr;
    QWidget *m_cloudCard = nullptr;
    QVBoxLayout *m_cloudColumn = nullptr;
    QVBoxLayout *m_cloudRows = nullptr;
    AccentButtonStyle *m_addCloud = nullptr;
    // A QPointer, so it reads null if the form is destroyed by any other means; the next
    // showCloudForm with the flag still set then builds a fresh form.
    QPointer<CloudDestinationForm> m_form;
};

} // namespace

QWidget *makeDestinationPage(WizardContext &context)
{
    // The page is created without a parent, so the caller owns it. It keeps a reference to
    // `context`, which must outlive the page.
    return new DestinationPage(context);
}

} // namespace wizard
