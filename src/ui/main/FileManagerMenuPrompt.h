#pragma once

// Asks the user, shortly after the main window appears, to put "Copy from here" and "Copy to
// here" into the file manager's right-click menu: unless they said "Don't Ask Again"
// (finderExtPromptDismissed in the user defaults) or the menus are installed already. The answer
// "Install Menus" runs tarnwick-finder and says how that went. Until tarnwick-finder is built
// beside the application, the prompt says the menus are not available yet.

#include "ui/main/FileManagerMenus.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class AppTimers;
class DefaultsStore;
class QWidget;

class FileManagerMenuPrompt : public QObject {
    Q_OBJECT

public:
    static inline const QString dismissedKey = QStringLiteral("finderExtPromptDismissed");
    static constexpr std::chrono::milliseconds delay{2000};

    // The alert's words; the buttons left to right.
    static QString title();
    static QString informativeText(bool available);
    static QStringList buttons(bool available);
    static QString installButton();
    static QString notNowButton();
    static QString dontAskButton();
    static QString installedTitle();
    static QString installedText();
    static QString failedTitle();

    // Alerts open over `window`, which also ends the prompt when it goes.
    FileManagerMenuPrompt(QWidget *window, DefaultsStore &defaults,
                          std::shared_ptr<AppTimers> timers, FileManagerMenus menus);

    // Run each time the main view appears: reads the dismissed flag now and, unless it is set,
    // looks at the menus after the delay and asks when they are not installed.
    void consider();

private:
    void askIfNeeded();
    void answer(int button, bool available);
    void install();

    QPointer<QWidget> m_window;
    DefaultsStore &m_defaults;
    std::shared_ptr<AppTimers> m_timers;
    FileManagerMenus m_menus;
    // One question at a time: an appearance while one is waiting or open adds none.
    bool m_busy = false;
};
