/*
 * Runs the one process-wide tray icon: shared() makes an instance that is never destroyed,
 * install() stores the open-main and update actions and creates the icon and its menu once, and
 * the menu is refilled from a SuiteStatusMenu model each time it is about to show. The icon's
 * visibility follows the menuBarIcon setting through the settings' changed signal.
 */
#include "shell/SuiteStatusItem.h"

#include "app/ProductLinks.h"
#include "model/AppSettings.h"
#include "model/SettingsKeys.h"
#include "platform/DesktopApps.h"

#include <QDesktopServices>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace {

const QString iconPath = QStringLiteral(":/icons/MenuBarIcon.svg");

// A monochrome glyph, like the desktop's own status icons; the text stands in when the image is
// missing from the build.
QIcon statusIcon()
{
    // With the resource present, the SVG is used as a mask so the desktop can tint it; otherwise
    // bold 18-pixel text is drawn on a transparent 44×44 pixmap.
    if (QFile::exists(iconPath)) {
        QIcon icon(iconPath);
        icon.setIsMask(true);
        return icon;
    }
    QPixmap pixmap(44, 44);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(18);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("T.C"));
    painter.end();
    return QIcon(pixmap);
}

} // namespace

SuiteStatusItem &SuiteStatusItem::shared()
{
    // Heap-allocated on the first call and never deleted.
    static SuiteStatusItem *instance = new SuiteStatusItem;
    return *instance;
}

void SuiteStatusItem::install(std::function<void()> openMain, std::function<void()> checkForUpdates)
{
    // Empty callbacks keep the stored ones, so a later call can replace just one action.
    if (openMain)
        m_openMain = std::move(openMain);
    if (checkForUpdates)
        m_checkForUpdates = std::move(checkForUpdates);
    // The icon and menu are created only once; later calls only update the actions.
    if (m_statusItem)
        return;

    m_statusItem = new QSystemTrayIcon(statusIcon(), this);
    m_statusItem->setToolTip(QStringLiteral("Tarnwick Copy"));
    // Made without a parent: setContextMenu does not take ownership of the menu.
    m_menu = new QMenu;
    connect(m_menu, &QMenu::aboutToShow, this, &SuiteStatusItem::rebuildMenu);
    m_statusItem->setContextMenu(m_menu);

    AppSettings &settings = AppSettings::shared();
    m_statusItem->setVisible(settings.get(settingkeys::menuBarIcon));
    // The key name is worked out once and captured, so each changed signal only compares strings.
    const QString watchedKey = AppSettings::keyName(SettingKey::menuBarIcon);
    connect(&settings, &AppSettings::changed, this,
            [this, &settings, watchedKey](const QString &key) {
                if (key == watchedKey)
                    m_statusItem->setVisible(settings.get(settingkeys::menuBarIcon));
            });
}

void SuiteStatusItem::setMenuSources(SuiteStatusMenu::Environment environment,
                                     std::function<QDateTime()> clock)
{
    m_menuEnvironment = std::move(environment);
    m_clock = std::move(clock);
}

void SuiteStatusItem::rebuildMenu()
{
    // clear() deletes the previous actions, which also drops their connections.
    m_menu->clear();
    const SuiteStatusMenu model(AppSettings::shared(), m_menuEnvironment);
    // A clock from setMenuSources takes precedence; otherwise the current local time decides the
    // entries.
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    using Kind = SuiteMenuEntry::Kind;
    for (const SuiteMenuEntry &entry : model.entries(now)) {
        if (entry.kind == Kind::separator) {
            m_menu->addSeparator();
            continue;
        }
        QAction *action = m_menu->addAction(entry.text);
        action->setEnabled(entry.enabled);
        switch (entry.kind) {
        case Kind::openMain:
            // m_openMain is read when the action is clicked, and may still be empty then.
            connect(action, &QAction::triggered, this, [this] {
                if (m_openMain)
                    m_openMain();
            });
            break;
        case Kind::openApp:
            action->setData(entry.desktopId);
            // The desktop id is copied into the lambda, so it stays valid after the entry list is
            // gone.
            connect(action, &QAction::triggered, this,
                    [desktopId = entry.desktopId] { desktopapps::launchApplication(desktopId); });
            break;
        case Kind::checkForUpdates:
            connect(action, &QAction::triggered, this, [this] {
                if (m_checkForUpdates)
                    m_checkForUpdates();
            });
            break;
        case Kind::contactSupport:
            connect(action, &QAction::triggered, this,
                    [] { QDesktopServices::openUrl(productlinks::supportMail()); });
            break;
        case Kind::status:
        // Status entries get no handler and stay plain text; separators were handled above.
        case Kind::separator:
            break;
        }
    }
}
