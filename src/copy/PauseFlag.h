#pragma once

// The pause switch a task shares with its copy jobs: written on the main thread (start, cancel,
// Pause and Resume), read between chunks by worker threads.

#include <mutex>

class PauseFlag {
public:
    bool value() const;
    void setValue(bool value);

private:
    mutable std::mutex m_lock;
    bool m_value = false;
};
