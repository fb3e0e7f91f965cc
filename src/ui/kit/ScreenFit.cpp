/*
 * Computes how large a window's content may be on its screen. availableSize takes the screen's
 * available area, or the size tests set through the function-local optional, and subtracts
 * frameAllowance, the largest frame of any visible top-level window. The bounded overloads clip a
 * wanted size to that, and boundedSheet also clips to the shown parent window.
 */
#include "ui/kit/ScreenFit.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace screenfit {

namespace {

std::optional<QSize> &areaForTests()
{
    // While empty, real screens are consulted; setAvailableAreaForTests fills or clears it.
    static std::optional<QSize> area;
    return area;
}

// A title bar as the common window managers draw it, with thin borders, in points: at scale 2
// they draw it twice as large.
constexpr QMargins titleBarRoom{4, 36, 4, 4};

} // namespace

QMargins frameAllowance()
{
    QMargins largest;
    for (const QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        const QRect frame = window->frameGeometry();
        const QRect inside = window->geometry();
        const QMargins margins(inside.left() - frame.left(), inside.top() - frame.top(),
                               frame.right() - inside.right(), frame.bottom() - inside.bottom());
        // Each side is maxed on its own, so one window's wide border and another's tall title bar
        // combine.
        largest = QMargins(std::max(largest.left(), margins.left()),
                           std::max(largest.top(), margins.top()),
                           std::max(largest.right(), margins.right()),
                           std::max(largest.bottom(), margins.bottom()));
    }
    // Null means all four sides are zero, as when no window is visible yet or none reports a
    // frame.
    return largest.isNull() ? titleBarRoom : largest;
}

QSize availableSize(const QWidget &widget)
{
    QSize area;
    if (areaForTests()) {
        area = *areaForTests();
    } else {
        QScreen *screen = widget.screen();
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (!screen)
            return {};
        area = screen->availableGeometry().size();
    }
    const QMargins frame = frameAllowance();
    // A 960×540 area less the fallback room gives 952×500. expandedTo keeps at least 1×1, since an
    // empty size would make bounded apply no limit.
    return area.shrunkBy(frame).expandedTo(QSize(1, 1));
}

QSize bounded(const QSize &wanted, const QSize &available)
{
    // An empty size, as availableSize gives with no screen, leaves `wanted` untouched instead of
    // shrinking it to nothing.
    if (available.isEmpty())
        return wanted;
    return wanted.boundedTo(available);
}

QSize bounded(const QWidget &widget, const QSize &wanted)
{
    return bounded(wanted, availableSize(widget));
}

QSize boundedSheet(const QWidget &sheet, const QSize &wanted)
{
    QSize size = bounded(sheet, wanted);
    // Only a shown parent window bounds the sheet; a hidden parent's size is ignored.
    if (const QWidget *parent = sheet.parentWidget(); parent && parent->window()->isVisible())
        size = size.boundedTo(parent->window()->size());
    return size;
}

void setAvailableAreaForTests(std::optional<QSize> area)
{
    areaForTests() = area;
}

} // namespace screenfit
