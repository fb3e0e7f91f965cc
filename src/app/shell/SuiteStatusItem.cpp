/*
 * Gives the process one status item, made on the first call to shared() and kept for the life of
 * the process.
 */
#include "app/shell/SuiteStatusItem.h"

SuiteStatusItem &SuiteStatusItem::shared()
{
    static SuiteStatusItem *instance = new SuiteStatusItem;
    return *instance;
}

void SuiteStatusItem::install(std::function<void()>, std::function<void()>) {}
