#pragma once

// The tray icon: its menu says whether cards are copying and when the next backup runs, reopens
// the main window, opens the family's other applications, checks for updates and writes to
// support. The menu is built afresh each time it opens; the icon follows `menuBarIcon`.

#include "app/SuiteStatusMenu.h"

#include <QDateTime>
#include <QObject>

#include <functional>

class QMenu;
class QSystemTrayIcon;

class SuiteStatusItem : public QObject {
    Q_OBJECT

public:
    static SuiteStatusItem &shared();

    // Stores the given actions (an empty one leaves the stored action as it was) and creates the
    // tray icon the first time.
    void install(std::function<void()> openMain, std::function<void()> checkForUpdates);

    // What the menu is built from, and the clock it reads when it opens; tests replace them.
    void setMenuSources(SuiteStatusMenu::Environment environment,
                        std::function<QDateTime()> clock = {});

    // None until install().
    QSystemTrayIcon *trayIcon() const { return m_statusItem; }
    QMenu *menu() const { return m_menu; }

private:
    SuiteStatusItem() = default;
    void rebuildMenu();

    QSystemTrayIcon *m_statusItem = nullptr;
    QMenu *m_menu = nullptr; // never deleted, like the item itself: both live for the whole run
    std::function<void()> m_openMain;
    std::function<void()> m_checkForUpdates;
    SuiteStatusMenu::Environment m_menuEnvironment;
    std::function<QDateTime()> m_clock;
};
