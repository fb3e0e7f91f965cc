#include "ui/settings/SettingsView.h"

#include "app/AppState.h"
#include "model/AppSettings.h"
#include "model/SettingsSync.h"
#include "naming/CalendarService.h"
#include "platform/Keychain.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"
#include "ui/settings/AppBehaviorSettings.h"

#include <QLabel>
#include <QLayout>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

using Pane = AppState::SettingsPane;

// The Copy Memory Card and Copy Files tabs hold the preset list, the preset editor (built from
// PresetPanes.h) and the Copy Files defaults; until they exist the tab says what will be there.
QWidget *pendingTab(const QString &title, const QString &text)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    auto *heading = new QLabel(title, box);
    heading->setObjectName(QStringLiteral("placeholderTitle"));
    heading->setFont(theme::systemFont(15, QFont::DemiBold));
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    auto *body = new QLabel(text, box);
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignCenter);
    QPalette palette = body->palette();
    palette.setColor(QPalette::WindowText, theme::secondaryLabel());
    body->setPalette(palette);
    column->addWidget(body);
    column->addStretch(2);
    return box;
}

} // namespace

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

SettingsView::SettingsView(AppState &state, AppSettings &settings, QWidget *parent)
    : SettingsView(state, settings, SettingsServices::live(), parent)
{
}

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
    m_tabs->addTab(pendingTab(QStringLiteral("Copy Memory Card"),
                              QStringLiteral("Card copy presets and their editor are set here.")),
                   symbols::icon(symbol("sdcard"), theme::primaryLabel()),
                   QStringLiteral("Copy Memory Card"));
    m_tabs->addTab(pendingTab(QStringLiteral("Copy Files"),
                              QStringLiteral("The Copy Files tool's defaults are set here.")),
                   symbols::icon(symbol("doc.on.doc"), theme::primaryLabel()),
                   QStringLiteral("Copy Files"));
    m_tabs->widget(0)->setObjectName(QStringLiteral("generalTab"));
    m_tabs->widget(1)->setObjectName(QStringLiteral("memoryCardTab"));
    m_tabs->widget(2)->setObjectName(QStringLiteral("copyFilesTab"));

    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        m_state.setSettingsPane(static_cast<Pane>(index));
    });
    connect(&m_state, &AppState::settingsPaneChanged, this, &SettingsView::followPane);
    connect(&m_state, &AppState::editPresetIDChanged, this, &SettingsView::followEditing);
    followPane();
    followEditing();
}

void SettingsView::followPane()
{
    const int index = static_cast<int>(m_state.settingsPane());
    if (m_tabs->currentIndex() != index)
        m_tabs->setCurrentIndex(index);
}

void SettingsView::followEditing()
{
    setFixedSize(width, m_state.editPresetID() ? editingHeight : height);
}

void SettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window hugs the view, so it follows the height change while a preset is edited.
    if (parentWidget() && parentWidget()->layout())
        parentWidget()->layout()->setSizeConstraint(QLayout::SetFixedSize);
}
