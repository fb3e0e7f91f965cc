#include "ui/kit/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace screenfit {

QSize availableSize(const QWidget &widget)
{
    QScreen *screen = widget.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize();
}

QSize bounded(const QSize &wanted, const QSize &available)
{
    if (available.isEmpty())
        return wanted;
    return wanted.boundedTo(available);
}

QSize bounded(const QWidget &widget, const QSize &wanted)
{
    return bounded(wanted, availableSize(widget));
}

} // namespace screenfit
