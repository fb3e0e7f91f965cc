#pragma once

// Window sizes that fit the screen a window opens on: a window's fixed or minimum size never
// exceeds the screen's available area (at scale 2 a 1920×1080 screen offers 960×540 points);
// what does not fit then scrolls inside the window.

#include <QSize>

class QWidget;

namespace screenfit {

// The area windows may take on the screen `widget` is on, or on the primary screen while it has
// none; empty when there is no screen at all.
QSize availableSize(const QWidget &widget);

// `wanted`, each side no larger than `available` (an empty `available` bounds nothing).
QSize bounded(const QSize &wanted, const QSize &available);

// `wanted` bounded by the available area of the widget's screen.
QSize bounded(const QWidget &widget, const QSize &wanted);

} // namespace screenfit
