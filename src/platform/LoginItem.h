#pragma once

// The login item: an XDG autostart entry that starts the application when the user logs in.
// The entry's presence is the registration; nothing else is kept.

#include <QString>

#include <optional>

class LoginItem {
public:
    // `executable` is the program the entry starts: the running binary's absolute path.
    explicit LoginItem(QString executable);
    // The running binary.
    static LoginItem current();

    // $XDG_CONFIG_HOME/autostart/tarnwick-copy.desktop
    static QString filePath();
    bool isEnabled() const;

    // Each returns the failure as the user reads it, or none.
    std::optional<QString> enable() const;
    // Removes the entry when it is there; otherwise does nothing.
    std::optional<QString> disable() const;
    // enable() or disable(), a failure logged as one line and otherwise ignored.
    void setEnabled(bool enabled) const;

    // The entry's text for the program.
    static QByteArray desktopEntry(const QString &executable);
    // The program as one argument of an Exec value: quoted where it must be, with percent signs
    // and the value escapes of a desktop entry applied.
    static QString execValue(const QString &executable);

private:
    QString m_executable;
};
