/*
 * current() falls back to one lazily made SystemDialogs whenever nothing is installed.
 */
#include "ui/kit/Dialogs.h"

#include "ui/kit/SystemDialogs.h"

namespace {

Dialogs *installed = nullptr;

} // namespace

Dialogs &Dialogs::current()
{
    static SystemDialogs system;
    return installed ? *installed : system;
}

void Dialogs::setCurrent(Dialogs *dialogs)
{
    installed = dialogs;
}
