/*
 * Builds the After Copy pane as one scrolling column of three sections: the finish toggles, the
 * delete-originals toggle, and a Lightroom section holding both a setup checklist and the
 * Lightroom settings rows. Every widget whose look depends on settings is kept in a member, and
 * refresh() sets visibility, icons and texts from the current settings, the defaults feature
 * switch and the Lightroom controls. refresh() runs once at construction and again on each
 * AppSettings::changed signal and after an install attempt. m_pluginInstalled is read from the
 * controls only at construction and afterwards changes only on a successful install. Catalogue and
 * folder choices go through Dialogs::current(), and their callbacks write the chosen paths into
 * the settings.
 */
#include "ui/settings/AfterCopySettings.h"

#include "model/AppSettings.h"
#include "platform/DefaultsStore.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/Dialogs.h"
#include "ui/kit/InfoDot.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"
#include "ui/settings/LightroomControls.h"
#include "ui/settings/SettingsRows.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using settingsui::Section;
using settingsui::SettingToggle;
namespace sk = settingkeys;

namespace {

// The stored values of the "After each copy" picker; lightroomRows() offers them and refresh()
// compares against them, so both places must keep the same spelling as the saved setting.
const QString master = QStringLiteral("master");
const QString shoot = QStringLiteral("shoot");

// The fixed 16×16 size matches the pixmap size in showSymbol(), so a row keeps its layout when
// refresh() swaps a number symbol for a check mark.
QLabel *iconLabel(QWidget *parent)
{
    auto *icon = new QLabel(parent);
    icon->setFixedSize(16, 16);
    return icon;
}

// The symbol's name is also kept as a property on the label, because the pixmap alone does not
// tell which symbol is currently shown.
void showSymbol(QLabel *icon, const QString &name, const QColor &tint)
{
    icon->setPixmap(symbols::icon(name, tint).pixmap(QSize(16, 16)));
    icon->setProperty("symbolName", name);
}

// The template catalogue gets two of these buttons, one in the checklist and one in the settings
// rows, and they are told apart only by their object names.
AccentButtonStyle *chooseButton(const QString &objectName, const QString &accessible,
                                QWidget *parent)
{
    auto *button = new AccentButtonStyle(QStringLiteral("Choose…"), false, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(accessible);
    return button;
}

// The Ignored horizontal policy stops a long catalogue name or path from widening its row; the row
// gives the label stretch 1, so it takes the leftover space and sits against the Choose button.
QLabel *secondary(QWidget *parent)
{
    auto *label = new QLabel(parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, theme::secondaryLabel());
    label->setPalette(palette);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// Elides in the middle at 220 pixels by default, so both the start and the file name of a long
// path stay visible. The full text stays reachable through the tooltip and the accessible name.
void setElided(QLabel *label, const QString &text, int width = 220)
{
    label->setText(QFontMetrics(label->font()).elidedText(text, Qt::ElideMiddle, width));
    label->setToolTip(text);
    label->setAccessibleName(text);
}

// Shown in the plug-in row of the settings view when the pane was built without Lightroom
// controls.
QString notAvailable()
{
    return QStringLiteral("The Lightroom plug-in installer is not available in this build");
}

} // namespace

// refresh() reads this key from the defaults store rather than from the preset's settings, so a
// preset cannot switch the section on by itself.
QString AfterCopySettings::featureKey()
{
    return settingkeys::lightroomFeatureEnabled;
}

// m_pluginInstalled is false when `lightroom` is null. The constructor calls refresh() last
// because refresh() dereferences every widget member, and those exist only once all three sections
// are built.
AfterCopySettings::AfterCopySettings(AppSettings &settings, LightroomControls *lightroom,
                                     QWidget *parent)
    : QWidget(parent), m_settings(settings), m_lightroom(lightroom),
      m_pluginInstalled(lightroom && lightroom->isPluginInstalled())
{
    setObjectName(QStringLiteral("afterCopyPane"));
    auto *column = new settingsui::PaneColumn;
    column->column()->insertWidget(0, finishSection());
    column->column()->insertWidget(1, deleteSection());
    column->column()->insertWidget(2, lightroomSection());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(settingsui::scrolling(column, this));
    connect(&m_settings, &AppSettings::changed, this, &AfterCopySettings::refresh);
    refresh();
}

QWidget *AfterCopySettings::finishSection()
{
    // The empty description leaves the section with a title only.
    auto *section = new Section(QStringLiteral("When a copy finishes"), QString());
    section->addRow(new SettingToggle(m_settings, sk::afterCopyOpenFinder,
                                      QStringLiteral("Open the new folder in the file manager")));
    section->addRow(
        new SettingToggle(m_settings, sk::afterCopyEject, QStringLiteral("Eject the card")));
    section->addRow(
        new SettingToggle(m_settings, sk::afterCopyNotify, QStringLiteral("Show a notification")));
    return section;
}

QWidget *AfterCopySettings::deleteSection()
{
    // An untitled section that sets the destructive toggle apart from the finish toggles, with its
    // caution given in the toggle's own detail text.
    auto *section = new Section(QString(), QString());
    section->addRow(new SettingToggle(
        m_settings, sk::afterCopyDeleteOriginals, QStringLiteral("Delete originals from the card"),
        QStringLiteral("Originals are only deleted after every file has been copied and verified. "
                       "Off by default — most photographers format in camera instead.")));
    return section;
}

QWidget *AfterCopySettings::lightroomSection()
{
    // The section is kept in m_lightroomSection so that refresh() can hide all of it while the
    // feature switch is off.
    auto *section = new Section(
        QStringLiteral("Add to Lightroom"),
        QStringLiteral("Each finished shoot is handed to Lightroom Classic: photos referenced in "
                       "place, a collection named after the shoot, client keywords applied."));
    section->setObjectName(QStringLiteral("lightroomSection"));
    // Both views are added to the section; refresh() keeps exactly one of them visible, depending
    // on showsChecklist().
    section->addRow(checklist());
    section->addRow(lightroomRows());
    m_lightroomSection = section;
    return section;
}

QWidget *AfterCopySettings::checklist()
{
    m_checklist = new QWidget;
    m_checklist->setObjectName(QStringLiteral("lightroomChecklist"));
    auto *column = new QVBoxLayout(m_checklist);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *title = new QLabel(QStringLiteral("To enable Lightroom integration:"), m_checklist);
    title->setFont(theme::systemFont(12, QFont::DemiBold));
    column->addWidget(title);

    // Step one is always shown, and its icon turns into a check mark once a template catalogue is
    // stored.
    auto *templateRow = new QHBoxLayout;
    m_templateStepIcon = iconLabel(m_checklist);
    m_templateStepIcon->setObjectName(QStringLiteral("templateStepIcon"));
    templateRow->addWidget(m_templateStepIcon);
    auto *templateText = new QLabel(QStringLiteral("Create a blank template catalogue"), m_checklist);
    templateText->setFont(theme::systemFont(12));
    templateRow->addWidget(templateText);
    templateRow->addStretch(1);
    auto *chooseTemplate = chooseButton(QStringLiteral("chooseTemplateStep"),
                                        QStringLiteral("Choose the template catalogue"), m_checklist);
    connect(chooseTemplate, &QAbstractButton::clicked, this, &AfterCopySettings::chooseTemplate);
    templateRow->addWidget(chooseTemplate);
    column->addLayout(templateRow);
    column->addWidget(settingsui::captionLabel(
        QStringLiteral("In Lightroom Classic: File → New Catalog…, name it \"Tarnwick Template\", "
                       "quit Lightroom, then choose the .lrcat here. Each shoot gets a copy of it "
                       "— made by your own Lightroom, so it always matches your version."),
        m_checklist));

    // Step two sits in its own widget so that refresh() can hide its icon, text and Install button
    // together whenever the plug-in is not needed.
    m_pluginStep = new QWidget(m_checklist);
    auto *pluginRow = new QHBoxLayout(m_pluginStep);
    pluginRow->setContentsMargins(0, 0, 0, 0);
    m_pluginStepIcon = iconLabel(m_pluginStep);
    m_pluginStepIcon->setObjectName(QStringLiteral("pluginStepIcon"));
    pluginRow->addWidget(m_pluginStepIcon);
    auto *pluginText = new QLabel(QStringLiteral("Install the Lightroom plug-in"), m_pluginStep);
    pluginText->setFont(theme::systemFont(12));
    pluginRow->addWidget(pluginText);
    pluginRow->addStretch(1);
    auto *install = new AccentButtonStyle(QStringLiteral("Install"), false, m_pluginStep);
    install->setObjectName(QStringLiteral("installPlugin"));
    connect(install, &QAbstractButton::clicked, this, &AfterCopySettings::installPlugin);
    pluginRow->addWidget(install);
    m_installButton = install;
    column->addWidget(m_pluginStep);
    // Empty and hidden until an install attempt sets m_pluginMessage.
    m_checklistMessage = settingsui::captionLabel(QString(), m_checklist);
    m_checklistMessage->setObjectName(QStringLiteral("pluginMessage"));
    column->addWidget(m_checklistMessage);
    return m_checklist;
}

QWidget *AfterCopySettings::lightroomRows()
{
    m_rows = new QWidget;
    m_rows->setObjectName(QStringLiteral("lightroomSettings"));
    auto *column = new QVBoxLayout(m_rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Changing the mode decides which rows refresh() shows: the master row only for "master", the
    // shoot rows only for "shoot", and the auto-open toggle for anything other than "off".
    QComboBox *mode = settingsui::boundPicker(
        m_settings, sk::lightroomMode,
        {{QStringLiteral("off"), QStringLiteral("Do nothing")},
         {master, QStringLiteral("Add to master catalogue")},
         {shoot, QStringLiteral("Create a new catalogue per shoot")}},
        nullptr);
    column->addWidget(settingsui::labelledRow(QStringLiteral("After each copy"), mode, m_rows));

    // Shows only the file name of the chosen master catalogue, or a fallback text when no path is
    // stored.
    m_masterRow = new QWidget(m_rows);
    auto *masterLayout = new QHBoxLayout(m_masterRow);
    masterLayout->setContentsMargins(0, 0, 0, 0);
    masterLayout->addWidget(new QLabel(QStringLiteral("Master catalogue"), m_masterRow));
    m_masterName = secondary(m_masterRow);
    m_masterName->setObjectName(QStringLiteral("masterCatalogName"));
    masterLayout->addWidget(m_masterName, 1);
    auto *chooseMaster = chooseButton(QStringLiteral("chooseMasterCatalog"),
                                      QStringLiteral("Choose the master catalogue"), m_masterRow);
    connect(chooseMaster, &QAbstractButton::clicked, this, &AfterCopySettings::chooseMasterCatalog);
    masterLayout->addWidget(chooseMaster);
    column->addWidget(m_masterRow);

    m_shootRows = new QWidget(m_rows);
    auto *shootColumn = new QVBoxLayout(m_shootRows);
    shootColumn->setContentsMargins(0, 0, 0, 0);
    shootColumn->setSpacing(8);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    nameRow->addWidget(new QLabel(QStringLiteral("Catalogue name"), m_shootRows));
    auto *nameHelp = new InfoDot(QStringLiteral("Same tokens as folder naming: {folder} = the "
                                                "shoot folder's name, plus {name}, {type} and "
                                                "{date}."),
                                 m_shootRows);
    nameHelp->setAccessibleName(QStringLiteral("Catalogue name help"));
    nameRow->addWidget(nameHelp);
    nameRow->addStretch(1);
    QLineEdit *nameField = settingsui::boundLineEdit(m_settings, sk::lightroomCatalogNameTemplate,
                                                     QStringLiteral("Catalogue name"), nullptr);
    QWidget *nameChrome = settingsui::framed(nameField, m_shootRows);
    nameChrome->setFixedWidth(220);
    nameRow->addWidget(nameChrome);
    shootColumn->addLayout(nameRow);
    QComboBox *placement = settingsui::boundPicker(
        m_settings, sk::lightroomCatalogPlacement,
        {{QStringLiteral("withfiles"), QStringLiteral("Same folder as the files")},
         {QStringLiteral("folder"), QStringLiteral("A folder I choose")},
         {QStringLiteral("ask"), QStringLiteral("Ask me each time")}},
        nullptr);
    shootColumn->addWidget(
        settingsui::labelledRow(QStringLiteral("Save catalogue in"), placement, m_shootRows));
    // Hidden unless the placement picker holds "folder". The other two placements need no folder
    // of their own.
    m_folderRow = new QWidget(m_shootRows);
    auto *folderLayout = new QHBoxLayout(m_folderRow);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->addWidget(new QLabel(QStringLiteral("Folder"), m_folderRow));
    m_folderPath = secondary(m_folderRow);
    m_folderPath->setObjectName(QStringLiteral("catalogFolder"));
    folderLayout->addWidget(m_folderPath, 1);
    auto *chooseFolder = chooseButton(QStringLiteral("chooseCatalogFolder"),
                                      QStringLiteral("Choose the catalogue folder"), m_folderRow);
    connect(chooseFolder, &QAbstractButton::clicked, this, &AfterCopySettings::chooseCatalogFolder);
    folderLayout->addWidget(chooseFolder);
    shootColumn->addWidget(m_folderRow);
    shootColumn->addWidget(new SettingToggle(
        m_settings, sk::lightroomDirectWrite,
        QStringLiteral("Build each catalogue directly (fast, no plug-in)"),
        QStringLiteral("Photos are written straight into the shoot's catalogue the moment the copy "
                       "finishes — open it and everything is already there, only previews left "
                       "to render. Turn off to use the old plug-in import queue instead.")));
    shootColumn->addWidget(new SettingToggle(
        m_settings, sk::lightroomBuildPreviews,
        QStringLiteral("Build previews as soon as the catalogue opens"),
        QStringLiteral("Uses the Lightroom plug-in: when the new catalogue opens, Lightroom renders "
                       "a standard preview for every photo in the background — the grid is ready "
                       "instead of building in as you scroll. Needs the plug-in installed (the "
                       "checklist appears if it isn't).")));
    column->addWidget(m_shootRows);

    m_autoOpen = new SettingToggle(m_settings, sk::lightroomAutoOpen,
                                   QStringLiteral("Open the catalogue in Lightroom automatically"));
    column->addWidget(m_autoOpen);
    // Shown only when the Lightroom controls report that the stored template version differs from
    // the one installed now; without controls it stays hidden.
    m_mismatch = settingsui::symbolLabel(
        symbol("exclamationmark.triangle.fill"),
        QStringLiteral("Lightroom has updated since your template catalogue was made — recreate "
                       "the template (File → New Catalog… in Lightroom, then Choose below) to "
                       "avoid upgrade prompts on every shoot."),
        theme::orange(), m_rows);
    m_mismatch->setObjectName(QStringLiteral("versionMismatch"));
    column->addWidget(m_mismatch);

    // A second way to pick the template once the checklist has been passed, so the user can
    // replace it without clearing the setting first.
    auto *templateRow = new QHBoxLayout;
    templateRow->addWidget(new QLabel(QStringLiteral("Template catalogue"), m_rows));
    m_templateName = secondary(m_rows);
    m_templateName->setObjectName(QStringLiteral("templateName"));
    templateRow->addWidget(m_templateName, 1);
    auto *chooseTemplate = chooseButton(QStringLiteral("chooseTemplate"),
                                        QStringLiteral("Choose the template catalogue"), m_rows);
    connect(chooseTemplate, &QAbstractButton::clicked, this, &AfterCopySettings::chooseTemplate);
    templateRow->addWidget(chooseTemplate);
    column->addLayout(templateRow);

    // refresh() fills the icon and text from the controls' presence and the install state. The
    // button reads "Install" or "Reinstall" and is hidden when there are no controls.
    auto *pluginRow = new QHBoxLayout;
    m_pluginRowIcon = iconLabel(m_rows);
    pluginRow->addWidget(m_pluginRowIcon);
    m_pluginRowText = new QLabel(m_rows);
    m_pluginRowText->setObjectName(QStringLiteral("pluginRowText"));
    m_pluginRowText->setFont(theme::systemFont(12));
    m_pluginRowText->setWordWrap(true);
    pluginRow->addWidget(m_pluginRowText, 1);
    auto *reinstall = new AccentButtonStyle(QStringLiteral("Reinstall"), false, m_rows);
    reinstall->setObjectName(QStringLiteral("reinstallPlugin"));
    connect(reinstall, &QAbstractButton::clicked, this, &AfterCopySettings::installPlugin);
    pluginRow->addWidget(reinstall);
    m_reinstall = reinstall;
    column->addLayout(pluginRow);
    // This carries the same object name and text as the checklist's message label; only the one
    // inside the visible view is seen.
    m_rowsMessage = settingsui::captionLabel(QString(), m_rows);
    m_rowsMessage->setObjectName(QStringLiteral("pluginMessage"));
    column->addWidget(m_rowsMessage);
    return m_rows;
}

// False without Lightroom controls. In that case the checklist never asks for the plug-in.
bool AfterCopySettings::needsPlugin() const
{
    return m_lightroom && m_lightroom->needsPlugin(m_settings);
}

// The checklist wins while no template is stored, or while the plug-in is needed but not
// installed. For example, with a template stored, the plug-in needed and not installed, the
// checklist shows; after a successful install the same settings show the rows.
bool AfterCopySettings::showsChecklist() const
{
    if (m_settings.get(sk::lightroomTemplateCatalog).isEmpty())
        return true;
    return needsPlugin() && !m_pluginInstalled;
}

// installPlugin() returns failure text, or nothing on success. The message stays until the next
// attempt. refresh() is called directly because an install changes no setting, so no changed
// signal would redraw the pane.
void AfterCopySettings::installPlugin()
{
    if (!m_lightroom)
        return;
    if (const auto failure = m_lightroom->installPlugin()) {
        m_pluginMessage = QStringLiteral("Couldn't install: ") + *failure;
    } else {
        m_pluginInstalled = true;
        m_pluginMessage = QStringLiteral("Installed — it loads next time Lightroom Classic starts.");
    }
    refresh();
}

// Static so that other callers, such as the wizard, can reuse it without a pane. The callback
// captures plain pointers rather than the pane.
void AfterCopySettings::chooseTemplateCatalog(QWidget *parent, AppSettings &settings,
                                              LightroomControls *lightroom,
                                              std::function<bool(const QString &path)> accepted)
{
    Dialogs::FilePanel panel;
    panel.title = QStringLiteral("Choose your blank template catalogue (.lrcat)");
    // The settings and the Lightroom controls outlive the panes and the wizard's pages.
    AppSettings *stored = &settings;
    Dialogs::current().openFile(
        parent, panel,
        [stored, lightroom, accepted = std::move(accepted)](std::optional<QString> path) {
            // A cancel (no value), an empty path, or a path refused by `accepted` returns before
            // anything is written, so the stored template and its version stay paired.
            if (!path || path->isEmpty() || (accepted && !accepted(*path)))
                return;
            stored->set(sk::lightroomTemplateCatalog, *path);
            // With no controls, or no version found, an empty string is stored, so a version
            // recorded for an earlier template is never left beside a new one.
            const std::optional<QString> version =
                lightroom ? lightroom->installedLightroomVersion() : std::nullopt;
            stored->set(sk::lightroomTemplateLRVersion, version.value_or(QString()));
        });
}

// Passes no filter, so any chosen file is stored as the template.
void AfterCopySettings::chooseTemplate()
{
    chooseTemplateCatalog(this, m_settings, m_lightroom);
}

void AfterCopySettings::chooseMasterCatalog()
{
    Dialogs::FilePanel panel;
    panel.title = QStringLiteral("Choose a Lightroom catalogue (.lrcat)");
    // A cancelled or empty answer leaves the previous master catalogue in place.
    Dialogs::current().openFile(this, panel, [this](std::optional<QString> path) {
        if (path && !path->isEmpty())
            m_settings.set(sk::lightroomMasterCatalog, *path);
    });
}

void AfterCopySettings::chooseCatalogFolder()
{
    Dialogs::FilePanel panel;
    panel.title = QStringLiteral("Choose a folder on a local disk for shoot catalogues");
    // The panel opens at the folder already stored, if there is one.
    panel.directory = m_settings.get(sk::lightroomCatalogLocation);
    Dialogs::current().openFolder(this, panel, [this](std::optional<QString> path) {
        if (path && !path->isEmpty())
            m_settings.set(sk::lightroomCatalogLocation, *path);
    });
}

void AfterCopySettings::refresh()
{
    // A missing or non-boolean defaults value counts as off.
    const bool enabled =
        m_settings.defaults().boolValue(featureKey()).value_or(false);
    m_lightroomSection->setVisible(enabled);
    const bool checklistShown = showsChecklist();
    m_checklist->setVisible(checklistShown);
    m_rows->setVisible(!checklistShown);
    // Both message labels show the same text, and each is hidden while no install has been
    // attempted.
    const QString message = m_pluginMessage.value_or(QString());

    const bool templateChosen = !m_settings.get(sk::lightroomTemplateCatalog).isEmpty();
    if (templateChosen)
        showSymbol(m_templateStepIcon, symbol("checkmark.circle.fill"), theme::successColor());
    else
        showSymbol(m_templateStepIcon, symbol("1.circle"), theme::secondaryLabel());
    // Also false without controls, which hides step two even though the template step still shows.
    m_pluginStep->setVisible(needsPlugin());
    if (m_pluginInstalled)
        showSymbol(m_pluginStepIcon, symbol("checkmark.circle.fill"), theme::successColor());
    else
        showSymbol(m_pluginStepIcon, symbol("2.circle"), theme::secondaryLabel());
    // After a successful install the step keeps its check mark but loses the Install button.
    m_installButton->setVisible(!m_pluginInstalled);
    m_checklistMessage->setText(message);
    m_checklistMessage->setVisible(m_pluginMessage.has_value());

    const QString mode = m_settings.get(sk::lightroomMode);
    m_masterRow->setVisible(mode == master);
    const QString masterPath = m_settings.get(sk::lightroomMasterCatalog);
    // An empty path reads "Whichever is open"; otherwise only the file name is shown, so
    // "/Volumes/Work/Main.lrcat" appears as "Main.lrcat", with the full path in the tooltip.
    setElided(m_masterName, masterPath.isEmpty() ? QStringLiteral("Whichever is open")
                                                 : QFileInfo(masterPath).fileName());
    m_shootRows->setVisible(mode == shoot);
    m_folderRow->setVisible(m_settings.get(sk::lightroomCatalogPlacement) ==
                            QStringLiteral("folder"));
    const QString folder = m_settings.get(sk::lightroomCatalogLocation);
    // An empty location reads "Not set"; otherwise the path is shown with the home folder
    // abbreviated.
    setElided(m_folderPath,
              folder.isEmpty() ? QStringLiteral("Not set") : settingsui::abbreviatingHome(folder));
    m_autoOpen->setVisible(mode != QStringLiteral("off"));
    m_mismatch->setVisible(m_lightroom && m_lightroom->templateVersionMismatch(m_settings));
    // An empty template gives an empty label, but in that case showsChecklist() is true, so the
    // rows holding this label are hidden anyway.
    setElided(m_templateName, QFileInfo(m_settings.get(sk::lightroomTemplateCatalog)).fileName());

    // Without an installer the row says so instead of offering one.
    if (!m_lightroom) {
        showSymbol(m_pluginRowIcon, symbol("exclamationmark.circle"), theme::secondaryLabel());
        m_pluginRowText->setText(notAvailable());
    } else if (m_pluginInstalled) {
        showSymbol(m_pluginRowIcon, symbol("checkmark.circle.fill"), theme::successColor());
        m_pluginRowText->setText(QStringLiteral("Plug-in installed"));
    } else {
        showSymbol(m_pluginRowIcon, symbol("2.circle"), theme::secondaryLabel());
        m_pluginRowText->setText(
            QStringLiteral("Plug-in not installed (these settings don't need it)"));
    }
    // Without controls there is no installer to call, so only the "not available" text remains.
    m_reinstall->setVisible(m_lightroom != nullptr);
    // The cast holds because m_reinstall is always the AccentButtonStyle created in
    // lightroomRows(); the member is only declared as a QWidget.
    static_cast<AccentButtonStyle *>(m_reinstall)
        ->setText(m_pluginInstalled ? QStringLiteral("Reinstall") : QStringLiteral("Install"));
    m_rowsMessage->setText(message);
    m_rowsMessage->setVisible(m_pluginMessage.has_value());
}
