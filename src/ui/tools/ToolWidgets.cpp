/*
 * Sends the open and reveal actions through two function-local static handlers. When a handler is
 * set, it takes the URL. Otherwise open falls back to QDesktopServices, and reveal falls back to
 * the default task services' reveal service, doing nothing when that is unset.
 */
#include "ui/tools/ToolWidgets.h"

#include "copy/TaskServices.h"
#include "ui/kit/Symbol.h"

#include <QDesktopServices>
#include <QPainter>

namespace tooldesktop {
namespace {

Handler &openHandler()
{
    static Handler handler;
    return handler;
}

Handler &revealHandler()
{
    static Handler handler;
    return handler;
}

} // namespace

void open(const QUrl &file)
{
    if (openHandler())
        openHandler()(file);
    else
        QDesktopServices::openUrl(file);
}

void reveal(const QUrl &folder)
{
    if (revealHandler())
        revealHandler()(folder);
    else if (const auto &service = TaskServices::defaults().reveal)
        service->reveal(folder);
}

void setHandlers(Handler open, Handler reveal)
{
    openHandler() = std::move(open);
    revealHandler() = std::move(reveal);
}

} // namespace tooldesktop
