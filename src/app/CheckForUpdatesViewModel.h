#pragma once

// Mirrors whether the updater can start a check now: false when made, then the updater's own
// value at once and at every change. The File menu's "Check for Updates…" follows it.

#include <QObject>

class Updater;

class CheckForUpdatesViewModel : public QObject {
    Q_OBJECT

public:
    explicit CheckForUpdatesViewModel(Updater &updater, QObject *parent = nullptr);

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);

private:
    void assign(bool canCheck);

    bool m_canCheckForUpdates = false;
};
