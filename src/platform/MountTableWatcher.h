#pragma once

// Tells when the process's mount table changes (a mount or an unmount anywhere in its mount
// namespace). The kernel marks /proc/self/mountinfo with an exceptional condition (POLLPRI) on
// every change; file-change watchers see nothing there. What changed is for the reader to work
// out by reading the table again.

#include "platform/MountTable.h"

#include <QObject>
#include <QString>

class QSocketNotifier;

class MountTableWatcher : public QObject {
    Q_OBJECT
public:
    explicit MountTableWatcher(const QString &path = MountTable::liveTablePath(),
                               QObject *parent = nullptr);
    ~MountTableWatcher() override;

    // False when the table could not be opened; errorString() then says why.
    bool isWatching() const { return m_notifier != nullptr; }
    QString errorString() const { return m_error; }

Q_SIGNALS:
    // One or more mounts or unmounts happened since the last signal.
    void changed();

private:
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QString m_error;
};
