/*
 * Supplies the real clock and the event loop's one-shot timers behind the BackupTimers seam,
 * handing out one shared instance.
 */
#include "backup/BackupTimers.h"

#include <QTimer>

namespace {

class SystemTimers final : public BackupTimers {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }

    void after(std::chrono::milliseconds delay, QObject *context,
               std::function<void()> job) override
    {
        QTimer::singleShot(delay, context, std::move(job));
    }
};

} // namespace

std::shared_ptr<BackupTimers> BackupTimers::system()
{
    // Made on the first call; every caller after that shares the same object.
    static const auto timers = std::make_shared<SystemTimers>();
    return timers;
}
