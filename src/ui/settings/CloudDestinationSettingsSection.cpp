/*
 * Lists the saved cloud destinations, one row each, and swaps the add button for a
 * CloudDestinationForm while one is being added. The rows are rebuilt from the cloudDestinations
 * setting whenever it changes, so saves from the form, file-kind edits and removals all reach the
 * list through the settings rather than directly. The form's done signal hides and deletes it and
 * brings the add button back. The services given to the section are copied into each form and also
 * used to delete secrets on removal.
 */
#include "ui/settings/CloudDestinationSettingsSection.h"

#include "model/AppSettings.h"
#include "platform/Keychain.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"
#include "ui/settings/FileKindMenu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

CloudDestinationSettingsSection::CloudDestinationSettingsSection(AppSettings &settings,
                                                                 CloudFormServices services,
                                                                 QWidget *parent)
    : settingsui::Section(QStringLiteral("Cloud destinations (S3 / Backblaze B2)"),
                          QStringLiteral("Every shoot can also be uploaded to an S3-compatible "
                                         "bucket — AWS S3 or Backblaze B2 — after the local "
                                         "copies are verified."),
                          parent),
      m_settings(settings), m_services(std::move(services)), m_list(new QWidget(this))
{
    setObjectName(QStringLiteral("cloudDestinationsSection"));
    // Same keyring fallback as the form, so removal always has a writer to call.
    if (!m_services.writeSecret)
        m_services.writeSecret = CloudFormServices::live().writeSecret;
    auto *list = new QVBoxLayout(m_list);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    // The list row comes before the add row, and the form is later inserted just above the add
    // button, taking its place.
    addRow(m_list);
    auto *add = new AccentButtonStyle(QStringLiteral("Add cloud destination…"), false, this);
    add->setObjectName(QStringLiteral("addCloudDestination"));
    connect(add, &QAbstractButton::clicked, this, [this] { setShowCloudForm(true); });
    auto *addRowBox = new QWidget(this);
    auto *addLayout = new QHBoxLayout(addRowBox);
    addLayout->setContentsMargins(0, 0, 0, 0);
    addLayout->addWidget(add);
    addLayout->addStretch(1);
    m_addButton = addRowBox;
    addRow(m_addButton);
    // rebuildRows runs again whenever the cloudDestinations setting changes, and once now for the
    // initial rows.
    settingsui::follow(m_settings, this, {SettingKey::cloudDestinations}, [this] { rebuildRows(); });
    rebuildRows();
}

QString CloudDestinationSettingsSection::locationLine(const CloudDestination &destination)
{
    QString line = QStringLiteral("s3://") + destination.bucket;
    if (!destination.prefix.isEmpty())
        line += u'/' + destination.prefix;
    return line + QStringLiteral(" · ") + destination.endpoint;
}

void CloudDestinationSettingsSection::setShowCloudForm(bool show)
{
    // Asking for the current state does nothing, so no second form is made and the signal is not
    // emitted twice.
    if (show == showCloudForm())
        return;
    if (show) {
        // Each form gets its own copy of the services.
        m_form = new CloudDestinationForm(m_settings, m_services, this);
        connect(m_form, &CloudDestinationForm::done, this, [this] { setShowCloudForm(false); });
        rows()->insertWidget(rows()->indexOf(m_addButton), m_form);
        m_addButton->hide();
        m_form->setFocus();
    } else {
        // Later: done() may be emitted from inside the form's own handler.
        m_form->hide();
        m_form->deleteLater();
        // Clearing the pointer is what makes showCloudForm() report false.
        m_form = nullptr;
        m_addButton->show();
    }
    Q_EMIT showCloudFormChanged(show);
}

void CloudDestinationSettingsSection::rebuildRows()
{
    auto *list = static_cast<QVBoxLayout *>(m_list->layout());
    // Rows go later: the menu or button that asked for this rebuild is still on the stack.
    while (QLayoutItem *item = list->takeAt(0)) {
        // Hidden now so the old rows vanish at once although their deletion waits; every item here
        // is a widget added below.
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    const QList<CloudDestination> destinations = m_settings.get(settingkeys::cloudDestinations);
    for (const CloudDestination &destination : destinations) {
        auto *row = new QWidget(m_list);
        row->setObjectName(QStringLiteral("cloudRow"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto *icon = new QLabel(row);
        icon->setPixmap(symbols::icon(symbol("icloud.and.arrow.up.fill"), theme::secondaryLabel())
                            .pixmap(QSize(16, 16)));
        layout->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new QLabel(destination.name, row);
        name->setObjectName(QStringLiteral("cloudName"));
        name->setFont(theme::systemFont(12, QFont::Medium));
        texts->addWidget(name);
        auto *location = new QLabel(row);
        location->setObjectName(QStringLiteral("cloudLocation"));
        location->setFont(theme::systemFont(10.5));
        const QString line = locationLine(destination);
        // The line is elided in the middle to 300 pixels; the full text stays in the tooltip and
        // the accessible name.
        location->setText(QFontMetrics(location->font()).elidedText(line, Qt::ElideMiddle, 300));
        location->setToolTip(line);
        location->setAccessibleName(line);
        QPalette palette = location->palette();
        palette.setColor(QPalette::WindowText, theme::secondaryLabel());
        location->setPalette(palette);
        texts->addWidget(location);
        layout->addLayout(texts, 1);
        auto *kinds = new FileKindMenu(destination.kinds, row);
        kinds->setSubject(destination.name);
        // Handlers capture the id rather than the row or an index, because rows are rebuilt
        // whenever the list changes.
        const QUuid id = destination.id;
        connect(kinds, &FileKindMenu::kindsChanged, this,
                [this, id](const QStringList &chosen) { setKinds(id, chosen); });
        layout->addWidget(kinds);
        QToolButton *trash =
            settingsui::trashButton(QStringLiteral("Remove ") + destination.name, row);
        connect(trash, &QToolButton::clicked, this, [this, id] { remove(id); });
        layout->addWidget(trash);
        list->addWidget(row);
    }
    // With no destinations the empty list row is hidden.
    m_list->setVisible(!destinations.isEmpty());
}

// Only the first entry with the id is changed and written; an unknown id writes nothing.
void CloudDestinationSettingsSection::setKinds(const QUuid &id, const QStringList &kinds)
{
    QList<CloudDestination> list = m_settings.get(settingkeys::cloudDestinations);
    for (CloudDestination &destination : list) {
        if (destination.id == id) {
            destination.kinds = kinds;
            m_settings.set(settingkeys::cloudDestinations, list);
            return;
        }
    }
}

void CloudDestinationSettingsSection::remove(const QUuid &id)
{
    removeDestination(m_settings, m_services, id);
}

void CloudDestinationSettingsSection::removeDestination(AppSettings &settings,
                                                        const CloudFormServices &services,
                                                        const QUuid &id)
{
    // The secret goes first; a missing item is not an error and the entry goes all the same.
    if (services.writeSecret)
        services.writeSecret(std::nullopt, cloudSecretAccount(id));
    else
        setKeychainString(std::nullopt, cloudSecretAccount(id));
    // Every entry with this id is removed, whatever the keyring call returned.
    settings.set(settingkeys::cloudDestinations,
                 settingsui::removingAll(settings.get(settingkeys::cloudDestinations),
                                         [&id](const CloudDestination &d) { return d.id == id; }));
}
