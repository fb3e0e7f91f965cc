#pragma once

// Window sizes that fit the screen a window opens on: a window, with the title bar and borders the
// window manager puts around it, never exceeds the screen's available area (at scale 2 a
// 1920×1080 screen offers 960×540 points, less its panels); what does not fit then scrolls inside
// the window.

#include <QMargins>
#include <QSize>

#include <optional>

class QWidget;

namespace screenfit {

// What the window manager draws around a window's content: the largest frame of the windows shown
// so far, or, before any has one (a window is sized before it is first shown), room for a title
// bar.
QMargins frameAllowance();

// The content size windows may take on the screen `widget` is on (or on the primary screen while
// it has none): the screen's available area less the frame allowance. Empty when there is no
// screen at all.
QSize availableSize(const QWidget &widget);

// `wanted`, each side no larger than `available` (an empty `available` bounds nothing).
QSize bounded(const QSize &wanted, const QSize &available);

// `wanted` bounded by the size windows may take on the widget's screen.
QSize bounded(const QWidget &widget, const QSize &wanted);

// A sheet's size: bounded as a window's, and no larger than the shown window it belongs to (a
// sheet taller than its window at that window's minimum hangs past it).
QSize boundedSheet(const QWidget &sheet, const QSize &wanted);

// Tests stand in for a desktop whose panels take part of the screen (the offscreen platform
// reports none): while set, every screen's available area is taken to be this size.
void setAvailableAreaForTests(std::optional<QSize> area);

} // namespace screenfit
