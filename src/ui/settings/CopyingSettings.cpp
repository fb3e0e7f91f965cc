/*
 * Builds the Copying pane from four sections: copy speed and verification, type subfolders,
 * card-insertion behaviour and additional destinations. Every control reads and writes AppSettings
 * directly and keeps no state of its own. Two follow subscriptions redraw the pane when settings
 * change. refresh() shows, hides and enables the rows that depend on other settings.
 * rebuildDestinations() throws away the mirror rows and recreates them from the stored path list
 * and kind maps. The static helpers addMirror, isDestinationAlready and setMirrorKinds work on any
 * AppSettings, so they can be used without building the pane.
 */
#include "ui/settings/CopyingSettings.h"

#include "model/AppSettings.h"
#include "platform/FolderPaths.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/Dialogs.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"
#include "ui/kit/Toggle.h"
#include "ui/settings/FileKindMenu.h"
#include "ui/settings/SettingsRows.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using settingsui::Section;
using settingsui::SettingToggle;
namespace sk = settingkeys;

CopyingSettings::CopyingSettings(AppSettings &settings, QWidget *parent)
    : QWidget(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("copyingPane"));
    auto *column = new settingsui::PaneColumn;
    // The section builders must run before refresh() and rebuildDestinations(). Those two
    // dereference m_stepperRow, m_subfolderFields, m_caption, m_autoStart and m_destinations,
    // which only the builders assign.
    column->column()->insertWidget(0, copyingSection());
    column->column()->insertWidget(1, subfolderSection());
    column->column()->insertWidget(2, cardsSection());
    column->column()->insertWidget(3, destinationsSection());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(settingsui::scrolling(column, this));
    // These keys are exactly the ones refresh() reads. A key that refresh() starts reading must be
    // added here too, or its row goes stale. videoSubfolderName is left out because the caption
    // names only the JPG and RAW folders.
    settingsui::follow(m_settings, this,
                       {SettingKey::concurrentFilesAutomatic, SettingKey::typeSubfoldersEnabled,
                        SettingKey::jpegSubfolderName, SettingKey::rawSubfolderName,
                        SettingKey::autoCreateTaskOnInsert},
                       [this] { refresh(); });
    // Any change to the path list or to either kinds map rebuilds every destination row. This
    // includes a change made by one of the rows' own FileKindMenus.
    settingsui::follow(m_settings, this,
                       {SettingKey::extraDestinations, SettingKey::mirrorKinds,
                        SettingKey::primaryKinds},
                       [this] { rebuildDestinations(); });
    // Fills the pane once from the current values. The subscriptions above only cover later
    // changes.
    refresh();
    rebuildDestinations();
}

// A blank name is shown as "the shoot folder". For example, jpegName "JPG" and rawName "" give:
// e.g. JPGs land in "JPG", RAW files in "the shoot folder". The sentence after that is fixed.
QString CopyingSettings::subfolderCaption(const QString &jpegName, const QString &rawName)
{
    auto shown = [](const QString &name) {
        return name.isEmpty() ? QStringLiteral("the shoot folder") : name;
    };
    return QStringLiteral("e.g. JPGs land in \"") + shown(jpegName) +
           QStringLiteral("\", RAW files in \"") + shown(rawName) +
           QStringLiteral("\". Leave a name blank to keep that kind in the shoot folder itself.");
}

QWidget *CopyingSettings::copyingSection()
{
    auto *section = new Section(QStringLiteral("Copying"), QString());
    section->addRow(new SettingToggle(
        m_settings, sk::concurrentFilesAutomatic,
        QStringLiteral("Choose copy speed automatically"),
        QStringLiteral("Picks 3–8 files at a time from the card's file sizes and whether the "
                       "destination is a network share. Spinning-disk destination? Switch to "
                       "manual and use 1–2.")));
    // The stepper allows 1 to 16 files. Its row is kept in m_stepperRow so that refresh() can hide
    // it while automatic speed is on.
    m_stepperRow = settingsui::labelledRow(
        QStringLiteral("Files copied at a time"),
        new settingsui::SettingStepper(m_settings, sk::concurrentFiles, 1, 16, false), section);
    section->addRow(m_stepperRow);

    auto *verify = new QComboBox(section);
    verify->setObjectName(QStringLiteral("verifyMode"));
    // The picker takes the row's whole width, so its longest text shows whole.
    verify->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    verify->setMinimumContentsLength(18);
    verify->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QStringList texts = {
        QStringLiteral("File size (fast)"),
        QStringLiteral("xxHash64 checksum (thorough + fast — the industry standard)"),
        QStringLiteral("SHA-256 checksum (paranoid)")};
    // Each item's data is the mode's raw value, and its text is looked up by int(mode). Selection
    // is therefore matched by data, never by position.
    for (VerifyMode mode : allVerifyModes())
        verify->addItem(texts.value(int(mode)), rawValue(mode));
    auto showVerify = [this, verify] {
        // findData gives -1 when the stored mode matches no item, and that leaves the picker with
        // no selection.
        verify->setCurrentIndex(verify->findData(rawValue(m_settings.get(sk::verifyMode))));
    };
    showVerify();
    // activated fires only for a user's choice. The programmatic setCurrentIndex in showVerify
    // therefore never writes the value back into the settings.
    connect(verify, &QComboBox::activated, this, [this, verify](int index) {
        // A raw value that maps to no mode stores nothing.
        if (auto mode = verifyModeFromRawValue(verify->itemData(index).toString()))
            m_settings.set(sk::verifyMode, *mode);
    });
    settingsui::follow(m_settings, verify, {SettingKey::verifyMode}, showVerify);
    // Label above the picker: beside it, the picker would be left too narrow for its texts.
    auto *verifyRow = new QWidget(section);
    auto *verifyColumn = new QVBoxLayout(verifyRow);
    verifyColumn->setContentsMargins(0, 0, 0, 0);
    verifyColumn->setSpacing(6);
    auto *verifyLabel = new QLabel(QStringLiteral("Verify copies by"), verifyRow);
    verifyLabel->setBuddy(verify);
    // The picker was created under the section. It is moved into the new row so the vertical
    // layout can own it beside its label.
    verify->setParent(verifyRow);
    verify->setAccessibleName(verifyLabel->text());
    verifyColumn->addWidget(verifyLabel);
    verifyColumn->addWidget(verify);
    section->addRow(verifyRow);

    section->addRow(new SettingToggle(
        m_settings, sk::preserveFolderStructure,
        QStringLiteral("Preserve folder structure from the card"),
        QStringLiteral("Off = all files land directly in the shoot folder (no DCIM subfolders).")));
    return section;
}

// The three name fields and the caption sit in m_subfolderFields. refresh() shows or hides them as
// a group with the subfolder toggle.
QWidget *CopyingSettings::subfolderSection()
{
    auto *section = new Section(QString(), QString());
    section->addRow(new SettingToggle(m_settings, sk::typeSubfoldersEnabled,
                                      QStringLiteral("Sort copies into subfolders by file type")));
    m_subfolderFields = new QWidget(section);
    auto *fields = new QVBoxLayout(m_subfolderFields);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(6);
    // One row per kind. The label doubles as the field's name passed to boundLineEdit.
    const struct {
        Setting<QString> setting;
        const char *label;
    } names[] = {{sk::jpegSubfolderName, "JPG subfolder"},
                 {sk::rawSubfolderName, "RAW subfolder"},
                 {sk::videoSubfolderName, "Video subfolder"}};
    for (const auto &name : names) {
        // The edit is created without a parent. framed() then places it in its frame under
        // m_subfolderFields.
        QLineEdit *field = settingsui::boundLineEdit(m_settings, name.setting,
                                                     QString::fromUtf8(name.label), nullptr);
        QWidget *chrome = settingsui::framed(field, m_subfolderFields);
        chrome->setFixedWidth(220);
        fields->addWidget(
            settingsui::labelledRow(QString::fromUtf8(name.label), chrome, m_subfolderFields));
    }
    // The caption starts empty. refresh() fills it from the stored JPG and RAW names.
    m_caption = settingsui::captionLabel(QString(), m_subfolderFields);
    m_caption->setObjectName(QStringLiteral("subfolderCaption"));
    fields->addWidget(m_caption);
    section->addRow(m_subfolderFields);
    return section;
}

QWidget *CopyingSettings::cardsSection()
{
    auto *section = new Section(
        QStringLiteral("Cards"),
        QStringLiteral("Auto-start uses your usual destination and the AI-suggested folder name "
                       "without waiting for confirmation."));
    section->addRow(new SettingToggle(m_settings, sk::autoCreateTaskOnInsert,
                                      QStringLiteral("Create a task automatically when a card is "
                                                     "inserted")));
    // Kept so that refresh() can disable auto-start whenever automatic task creation is off.
    m_autoStart = new SettingToggle(m_settings, sk::autoStartCopy,
                                    QStringLiteral("Start copying automatically"));
    section->addRow(m_autoStart);
    section->addRow(new SettingToggle(
        m_settings, sk::copyOneCardAtATime, QStringLiteral("Copy one card at a time"),
        QStringLiteral("With several cards inserted, each waits its turn so the destination drive "
                       "isn't split between competing copies. Turn off to copy all cards at "
                       "once.")));
    return section;
}

QWidget *CopyingSettings::destinationsSection()
{
    auto *section = new Section(
        QStringLiteral("Additional destinations"),
        QStringLiteral("Every card copies to your main destination only. Add more to mirror each "
                       "copy — e.g. an external drive and the server at the same time. Each "
                       "destination can take different file kinds — e.g. RAW to the main disk, "
                       "only JPGs to a backup drive."));
    // m_destinations is the only part rebuildDestinations() empties. The Add button sits outside
    // it, so the button survives every rebuild.
    m_destinations = new QWidget(section);
    auto *rows = new QVBoxLayout(m_destinations);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    section->addRow(m_destinations);
    auto *add = new AccentButtonStyle(QStringLiteral("Add destination…"), false, section);
    add->setObjectName(QStringLiteral("addDestination"));
    connect(add, &QAbstractButton::clicked, this, &CopyingSettings::addDestination);
    auto *addRow = new QHBoxLayout;
    addRow->addWidget(add);
    addRow->addStretch(1);
    section->addRow(addRow);
    return section;
}

// This runs on every change to the destinations or kinds settings, often from inside a handler of
// one of the rows it is about to remove.
void CopyingSettings::rebuildDestinations()
{
    auto *rows = static_cast<QVBoxLayout *>(m_destinations->layout());
    // takeAt(0) is repeated until it returns null. Each widget is hidden so it disappears at once,
    // and deleted later because the row's trash button or kind menu may still be emitting the
    // signal that led here.
    while (QLayoutItem *item = rows->takeAt(0)) {
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    const QStringList paths = m_settings.get(sk::extraDestinations);
    // The main destination's kinds row appears only while at least one mirror exists. With no
    // mirrors, every kind goes to the main destination anyway.
    if (!paths.isEmpty()) {
        auto *primary = new FileKindMenu(m_settings.get(sk::primaryKinds));
        primary->setObjectName(QStringLiteral("primaryKinds"));
        primary->setSubject(QStringLiteral("the main destination"));
        connect(primary, &FileKindMenu::kindsChanged, this,
                [this](const QStringList &kinds) { m_settings.set(sk::primaryKinds, kinds); });
        rows->addWidget(settingsui::labelledRow(QStringLiteral("Main destination receives"),
                                                primary, m_destinations));
    }
    // The map is keyed by path. value(path) is an empty list for a mirror with no entry, which the
    // menu shows as "All types".
    const MirrorKinds mirror = m_settings.get(sk::mirrorKinds);
    for (int i = 0; i < paths.size(); ++i) {
        const QString path = paths[i];
        auto *row = new QWidget(m_destinations);
        row->setObjectName(QStringLiteral("destinationRow"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto *icon = new QLabel(row);
        icon->setPixmap(symbols::icon(symbol("externaldrive.fill.badge.plus"),
                                      theme::secondaryLabel())
                            .pixmap(QSize(16, 16)));
        layout->addWidget(icon);
        auto *label = new QLabel(row);
        label->setObjectName(QStringLiteral("destinationPath"));
        // An Ignored horizontal policy keeps a long path from widening the row. The text is elided
        // in the middle to 260 pixels, and the full path goes in the tooltip.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        const QString shown = settingsui::abbreviatingHome(path);
        label->setText(QFontMetrics(label->font()).elidedText(shown, Qt::ElideMiddle, 260));
        label->setToolTip(path);
        label->setAccessibleName(shown);
        layout->addWidget(label, 1);
        auto *kinds = new FileKindMenu(mirror.value(path), row);
        kinds->setSubject(shown);
        // The lambda captures the path, not the index, so kind changes land on the right mirror
        // whatever its position in the list.
        connect(kinds, &FileKindMenu::kindsChanged, this, [this, path](const QStringList &chosen) {
            setMirrorKinds(m_settings, path, chosen);
        });
        layout->addWidget(kinds);
        QToolButton *trash = settingsui::trashButton(QStringLiteral("Remove ") + shown, row);
        // Capturing the index is sound only because any change to the path list rebuilds every row
        // with fresh indices.
        connect(trash, &QToolButton::clicked, this, [this, i] { removeDestination(i); });
        layout->addWidget(trash);
        rows->addWidget(row);
    }
    // With no mirrors, the container is hidden and only the Add button remains.
    m_destinations->setVisible(!paths.isEmpty());
}

void CopyingSettings::addDestination()
{
    Dialogs::FilePanel panel;
    panel.title = QStringLiteral("Each card will also be copied into a shoot folder inside this "
                                 "location");
    // A cancelled picker (no value) or an empty path adds nothing. A folder that is already a
    // destination is refused by addMirror without any message.
    Dialogs::current().openFolder(this, panel, [this](std::optional<QString> path) {
        if (path && !path->isEmpty())
            addMirror(m_settings, *path);
    });
}

// Returns true if path is the main destination or any mirror. An empty main destination is never
// compared, and an empty mirror list returns false.
bool CopyingSettings::isDestinationAlready(const AppSettings &settings, const QString &path)
{
    const QString main = settings.get(sk::destinationPath);
    if (!main.isEmpty() && folderpaths::sameFolder(path, main))
        return true;
    const QStringList mirrors = settings.get(sk::extraDestinations);
    return std::any_of(mirrors.cbegin(), mirrors.cend(), [&path](const QString &mirror) {
        return folderpaths::sameFolder(path, mirror);
    });
}

bool CopyingSettings::addMirror(AppSettings &settings, const QString &path)
{
    if (path.isEmpty() || isDestinationAlready(settings, path))
        return false;
    // Read-modify-write of the whole list. The new mirror goes at the end, so existing rows keep
    // their indices.
    QStringList paths = settings.get(sk::extraDestinations);
    paths.append(path);
    settings.set(sk::extraDestinations, paths);
    return true;
}

void CopyingSettings::setMirrorKinds(AppSettings &settings, const QString &path,
                                     const QStringList &kinds)
{
    // Storing an empty list would mean the same as having no entry. Removing the entry keeps the
    // map holding only real restrictions.
    MirrorKinds map = settings.get(sk::mirrorKinds);
    if (kinds.isEmpty())
        map.remove(path);
    else
        map.insert(path, kinds);
    settings.set(sk::mirrorKinds, map);
}

void CopyingSettings::removeDestination(int index)
{
    QStringList paths = m_settings.get(sk::extraDestinations);
    // An index outside the stored list is ignored. This can happen if the list changed before a
    // stale row's button was clicked.
    if (index < 0 || index >= paths.size())
        return;
    MirrorKinds map = m_settings.get(sk::mirrorKinds);
    // The path has to be read here, before removeAt. Dropping its kinds means that re-adding the
    // same folder later starts again at all kinds.
    map.remove(paths[index]);
    m_settings.set(sk::mirrorKinds, map);
    paths.removeAt(index);
    m_settings.set(sk::extraDestinations, paths);
}

void CopyingSettings::refresh()
{
    // Each line maps one setting onto one widget's visibility or enabled state. For example,
    // automatic speed set to true hides the stepper row.
    m_stepperRow->setVisible(!m_settings.get(sk::concurrentFilesAutomatic));
    m_subfolderFields->setVisible(m_settings.get(sk::typeSubfoldersEnabled));
    m_caption->setText(subfolderCaption(m_settings.get(sk::jpegSubfolderName),
                                        m_settings.get(sk::rawSubfolderName)));
    m_autoStart->setEnabled(m_settings.get(sk::autoCreateTaskOnInsert));
}
