#include "copy/TaskClock.h"

#include <condition_variable>
#include <mutex>

namespace {

class SystemClock final : public TaskClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }

    bool sleep(std::chrono::milliseconds duration, std::stop_token stop) const override
    {
        std::mutex lock;
        std::condition_variable_any woken;
        std::unique_lock held(lock);
        // Nothing notifies the variable: only the time running out or a stop request ends it.
        woken.wait_for(held, stop, duration, [] { return false; });
        return !stop.stop_requested();
    }
};

} // namespace

std::shared_ptr<TaskClock> TaskClock::system()
{
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}
