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
class QWidget;

// The picture `name` of `size` points at `scale`, in `colours`: from the cache, or drawn now by
// `draw` (in points, on transparent) and kept. The name, size and colours together say what
// `draw` paints; another scale (a picture of the window can be finer than the screen) or colour
// (the theme) draws it afresh.
QPixmap drawnOnce(const QString &name, const QSize &size, qreal scale,
                  std::initializer_list<QColor> colours,
                  const std::function<void(QPainter &painter)> &draw);

// The scale `painter` draws `widget` at: that of the device it paints on, which is finer than the
// screen's when the window is rendered into a picture.
qreal paintScale(const QPainter &painter, const QWidget &widget);

// Paints one layer of `widget` (a single fill or stroke, in the widget's points) from its picture
// kept by drawnOnce under `name` with the widget's size. Large translucent fills and glows go in
// slices to Qt's shared threads while the window's thread waits, and several cards changing
// together waited behind busy cores. Alone in its picture and landing on whole device pixels, the
// layer blends onto what lies beneath exactly as drawing it there would; with an opacity or a
// fractional scale it is drawn there instead.
void paintLayerOnce(QPainter &painter, const QWidget &widget, const QString &name,
                    std::initializer_list<QColor> colours,
                    const std::function<void(QPainter &layer)> &draw);
