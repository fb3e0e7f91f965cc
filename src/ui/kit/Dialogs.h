#pragma once

// The one way views ask the user something in a modal window: alerts and the open, save and
// folder panels. Every request answers through a callback, never by blocking (no exec()), so a
// test answers it with the scripted implementation (tests/ui/ScriptedDialogs.h) without a window.
// Views reach the current implementation through Dialogs::current(); the shell installs the real
// one (SystemDialogs), which is also what current() gives when nothing else was installed.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

class Dialogs {
public:
    enum class AlertStyle { Information, Warning, Critical };

    struct Alert {
        QString title;           // the window's title ("Tarnwick Copy" when empty)
        QString text;            // the message in bold
        QString informativeText; // the explanation beneath
        AlertStyle style = AlertStyle::Information;
        QStringList buttons = {QStringLiteral("OK")}; // left to right as read; first is the default
        int cancelButton = -1;   // the index Escape answers with, or -1: Escape closes with -1
    };

    struct FilePanel {
        QString title;
        QString directory;     // where the panel opens
        QString suggestedName; // save panels: the file name filled in
        QStringList nameFilters; // "Transfer report (*.html)"; empty: every file
        QString acceptLabel;   // the default button's text, or empty for the platform's word
    };

    // The index of the button pressed, or -1 when the alert was closed without one.
    using AlertDone = std::function<void(int button)>;
    // The chosen path, or none when the panel was cancelled.
    using PathDone = std::function<void(std::optional<QString> path)>;

    virtual ~Dialogs() = default;

    // Each call returns at once; `done` runs later on the main thread, at most once, and not at all
    // when `parent` is gone by then.
    virtual void alert(QWidget *parent, const Alert &alert, AlertDone done) = 0;
    virtual void openFile(QWidget *parent, const FilePanel &panel, PathDone done) = 0;
    virtual void openFolder(QWidget *parent, const FilePanel &panel, PathDone done) = 0;
    virtual void saveFile(QWidget *parent, const FilePanel &panel, PathDone done) = 0;

    static Dialogs &current();
    // Installs `dialogs` (not owned) as current; nullptr restores the system dialogs.
    static void setCurrent(Dialogs *dialogs);
};
