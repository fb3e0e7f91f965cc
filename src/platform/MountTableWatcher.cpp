#include "platform/MountTableWatcher.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

MountTableWatcher::MountTableWatcher(const QString &path, QObject *parent) : QObject(parent)
{
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = QStringLiteral("The mount table %1 could not be watched: %2")
                      .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    // Each poll of the file consumes the change it reports, so the notifier does not fire again
    // until the next change and the file need not be read here.
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &MountTableWatcher::changed);
}

MountTableWatcher::~MountTableWatcher()
{
    delete m_notifier; // before the descriptor it watches is closed
    if (m_fd >= 0)
        ::close(m_fd);
}
