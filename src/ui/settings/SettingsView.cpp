/*
 * Builds the settings window's tab view and keeps its selected tab in step with AppState's
 * settings pane in both directions: a tab switch writes the pane, and a pane change selects the
 * tab. The services are stored once in m_services and handed to the General pane and to every
 * preset pane the Copy Memory Card editor builds. The view also fixes its own size from whether a
 * preset is being edited, and on show asks the parent window's layout to follow that size.
 */
#include "ui/settings/SettingsView.h"

#include "app/AppState.h"
#include "model/AppSettings.h"
#include "model/SettingsSync.h"
#include "naming/CalendarService.h"
#include "platform/Keychain.h"
#include "ui/kit/ScreenFit.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"
#include "ui/settings/AppBehaviorSettings.h"
#include "ui/settings/PresetPanes.h"
#include "ui/presets/CopyFilesSettings.h"
#include "ui/presets/MemoryCardSettings.h"

#include <QLabel>
#include <QLayout>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

using Pane = AppState::SettingsPane;

} // namespace

// Fills each service from the application's shared instances; lightroom stays null, so the
// Lightroom checks read "not available" until the shell sets it.
SettingsServices SettingsServices::live()
{
    SettingsServices services;
    services.cloud = CloudFormServices::live();
    services.sync = &SettingsSync::shared();
    services.secretExists = &keychainItemExists;
    services.calendar = &CalendarService::shared();
    services.timers = AppTimers::system();
    return services;
}

// Delegates to the full constructor with the live services, so the two constructors build the same
// view.
SettingsView::SettingsView(AppState &state, AppSettings &settings, QWidget *parent)
    : SettingsView(state, settings, SettingsServices::live(), parent)
{
}

// Tabs are added in a fixed order (General 0, Copy Memory Card 1, Copy Files 2); the object names
// and the index-to-Pane cast below both rely on that order.
SettingsView::SettingsView(AppState &state, AppSettings &settings, SettingsServices services,
                           QWidget *parent)
    : QWidget(parent), m_state(state), m_settings(settings), m_services(std::move(services)),
      m_tabs(new QTabWidget(this))
{
    setObjectName(QStringLiteral("settingsView"));
    setWindowTitle(QStringLiteral("Settings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
    m_tabs->setDocumentMode(true);
    m_tabs->setIconSize(QSize(16, 16));
    // The General pane reads the keyring when it is built, which is now.
    m_tabs->addTab(new AppBehaviorSettings(m_settings, m_services),
                   symbols::icon(symbol("gearshape"), theme::primaryLabel()),
                   QStringLiteral("General"));
    // The preset editor builds each pane afresh over the live settings when it is chosen.
    auto panes = [this](PresetDetailView::Pane pane, QWidget *parent) {
        // The editor's pane value is cast straight to PresetPane, so the two enums must list their
        // panes in the same order.
        return makePresetPane(static_cast<PresetPane>(pane), m_settings, m_services, parent);
    };
    m_tabs->addTab(new MemoryCardSettings(m_settings, m_state, panes),
                   symbols::icon(symbol("sdcard"), theme::primaryLabel()),
                   QStringLiteral("Copy Memory Card"));
    // The Copy Files tab is built afresh whenever it is chosen, so it shows the stored values.
    auto *copyFiles = new QWidget;
    auto *copyFilesLayout = new QVBoxLayout(copyFiles);
    copyFilesLayout->setContentsMargins(0, 0, 0, 0);
    copyFilesLayout->addWidget(new CopyFilesSettings(m_settings, copyFiles));
    m_tabs->addTab(copyFiles, symbols::icon(symbol("doc.on.doc"), theme::primaryLabel()),
                   QStringLiteral("Copy Files"));
    // The slot is bound to copyFiles, so it goes away with that widget. Each time the Copy Files
    // tab becomes current, it deletes the direct CopyFilesSettings child and adds a new one, so
    // the tab reads the settings as they are stored now.
    connect(m_tabs, &QTabWidget::currentChanged, copyFiles, [this, copyFiles, copyFilesLayout] {
        if (m_tabs->currentWidget() != copyFiles)
            return;
        if (auto *old =
                copyFiles->findChild<CopyFilesSettings *>(QString(), Qt::FindDirectChildrenOnly))
            delete old;
        copyFilesLayout->addWidget(new CopyFilesSettings(m_settings, copyFiles));
    });
    m_tabs->widget(0)->setObjectName(QStringLiteral("generalTab"));
    m_tabs->widget(1)->setObjectName(QStringLiteral("memoryCardTab"));
    m_tabs->widget(2)->setObjectName(QStringLiteral("copyFilesTab"));

    // The tab index becomes the pane value, so index 2 selects the copyFiles pane.
    connect(m_tabs, &QTabWidget::currentChanged, this,
            [this](int index) { m_state.setSettingsPane(static_cast<Pane>(index)); });
    // followPane sets the tab only when it differs, which ends the round trip from state to tab
    // and back to state.
    connect(&m_state, &AppState::settingsPaneChanged, this, &SettingsView::followPane);
    connect(&m_state, &AppState::editPresetIDChanged, this, &SettingsView::followEditing);
    // Applies the pane and the size once at construction, so a pane chosen before the window opens
    // is already selected.
    followPane();
    followEditing();
}

void SettingsView::followPane()
{
    const int index = static_cast<int>(m_state.settingsPane());
    if (m_tabs->currentIndex() != index)
        m_tabs->setCurrentIndex(index);
}

// Example: with no preset being edited, 560 by 560 is requested; while one is edited, 560 by 620.
// Either request goes through screenfit::bounded before being fixed.
void SettingsView::followEditing()
{
    // Its panes scroll where the screen is shorter than the view.
    setFixedSize(screenfit::bounded(*this, QSize(width, m_state.editPresetID() ? editingHeight : height)));
}

// Runs on every show. Setting SetFixedSize on the parent's layout makes the window resize with the
// view's fixed size; this does nothing when there is no parent or the parent has no layout.
void SettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window hugs the view, so it follows the height change while a preset is edited.
    if (parentWidget() && parentWidget()->layout())
        parentWidget()->layout()->setSizeConstraint(QLayout::SetFixedSize);
}
