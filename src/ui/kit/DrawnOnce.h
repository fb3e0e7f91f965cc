#pragma once

// A picture many widgets paint alike (a card's corners, a ring's faint track), drawn once per
// colour and scale and kept in the application's pixmap cache, so a repaint is one copy.

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <functional>
#include <initializer_list>

class QPainter;

// The picture `name` of `size` points at `scale`, in `colours`: from the cache, or drawn now by
// `draw` (in points, on transparent) and kept. The name, size and colours together say what
// `draw` paints; another scale (a picture of the window can be finer than the screen) or colour
// (the theme) draws it afresh.
QPixmap drawnOnce(const QString &name, const QSize &size, qreal scale,
                  std::initializer_list<QColor> colours,
                  const std::function<void(QPainter &painter)> &draw);
