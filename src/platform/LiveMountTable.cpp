#include "platform/LiveMountTable.h"

#include <QFile>

#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <unistd.h>

namespace {

// The mark is an exceptional condition on the open table, as the mount watcher uses; it is taken
// with a poll that does not wait.
class LiveMountTable {
public:
    static LiveMountTable &shared()
    {
        static LiveMountTable *const table = new LiveMountTable; // used by every thread to the end
        return *table;
    }

    MountTableRead current()
    {
        const std::lock_guard lock(m_mutex);
        if (m_fd < 0)
            return MountTable::read();
        pollfd changed{m_fd, POLLPRI, 0};
        // Each poll takes the mark it reports; an unreadable table is read again next time.
        if (::poll(&changed, 1, 0) != 0 || !m_read || m_read->error)
            m_read = MountTable::read();
        return *m_read;
    }

private:
    // Opened before the first read, so that a change after it is marked.
    LiveMountTable()
        : m_fd(::open(QFile::encodeName(MountTable::liveTablePath()).constData(),
                      O_RDONLY | O_CLOEXEC))
    {
    }

    std::mutex m_mutex;
    int m_fd;
    std::optional<MountTableRead> m_read;
};

} // namespace

MountTableRead currentMountTable()
{
    return LiveMountTable::shared().current();
}
