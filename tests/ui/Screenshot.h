#pragma once

// Renders a widget to PNG at 1× and 2× into the folder named by TARNWICK_SCREENSHOT_DIR, as
// "<name>@1x.png" and "<name>@2x.png". Nothing is written when the variable is unset.

#include <QImage>
#include <QSize>
#include <QString>

class QWidget;

namespace uitest {

// Lays the widget out (at `size`, or its size hint when `size` is empty), shows it offscreen and
// renders it with its children. Returns the files written (none when the variable is unset).
QStringList saveScreenshot(QWidget &widget, const QString &name, const QSize &size = {});

// Whether screenshots are being taken (TARNWICK_SCREENSHOT_DIR is set).
bool screenshotsWanted();

// A canvas of `size` device-independent pixels at `scale`, filled with `colour`: the backdrop a
// picture is compared on.
QImage filledCanvas(const QSize &size, qreal scale, const QColor &colour);

} // namespace uitest
