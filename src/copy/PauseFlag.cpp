/*
 * Each read and write of the pause value holds the mutex.
 */
#include "copy/PauseFlag.h"

bool PauseFlag::value() const
{
    std::lock_guard guard(m_lock);
    return m_value;
}

void PauseFlag::setValue(bool value)
{
    std::lock_guard guard(m_lock);
    m_value = value;
}
