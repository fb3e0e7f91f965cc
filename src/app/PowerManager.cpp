#include "app/PowerManager.h"

std::shared_ptr<PowerManager> PowerManager::shared()
{
    static const std::shared_ptr<PowerManager> instance = std::make_shared<PowerManager>();
    return instance;
}

void PowerManager::addActiveCopy(const QObject *) {}
void PowerManager::removeActiveCopy(const QObject *) {}
void PowerManager::updateSleepAssertion() {}
void PowerManager::applyWakeSchedule() {}
void PowerManager::setLoginItemEnabled(bool) {}
