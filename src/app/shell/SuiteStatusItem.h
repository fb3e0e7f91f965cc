#pragma once

// The tray icon: its menu says whether cards are copying and when the next backup runs, reopens
// the main window, opens the family's other applications, checks for updates and writes to
// support. The menu is built afresh each time it opens; the icon follows `menuBarIcon`.

#include <QObject>

#include <functional>

class SuiteStatusItem : public QObject {
    Q_OBJECT

public:
    static SuiteStatusItem &shared();

    // Stores the given actions (an empty one leaves the stored action as it was) and creates the
    // tray icon the first time.
    void install(std::function<void()> openMain, std::function<void()> checkForUpdates);
};
