/*
 * Caches painted layers as pixmaps keyed by name, point size, scale and colours. paintLayerOnce
 * takes the scale from paintScale and copies the cached pixmap, or paints straight onto the
 * painter when it has an opacity or a fractional scale.
 */
#include "ui/kit/DrawnOnce.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QWidget>

#include <cmath>

QPixmap drawnOnce(const QString &name, const QSize &size, qreal scale,
                  std::initializer_list<QColor> colours,
                  const std::function<void(QPainter &painter)> &draw)
{
    // Example: "ring" at 40x40 and scale 2 with one colour keys as "ring-40x40-2-" plus that
    // colour's rgba number. A change in any part misses the cache.
    QString key = QStringLiteral("%1-%2x%3-%4").arg(name).arg(size.width()).arg(size.height()).arg(scale);
    for (const QColor &colour : colours)
        key += u'-' + QString::number(colour.rgba());
    QPixmap drawn;
    if (QPixmapCache::find(key, &drawn))
        return drawn;
    // The pixmap holds size times scale device pixels (40x40 at 2 is 80x80), while the pixel ratio
    // lets draw work in points.
    drawn = QPixmap((QSizeF(size) * scale).toSize());
    drawn.setDevicePixelRatio(scale);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    draw(painter);
    painter.end();
    QPixmapCache::insert(key, drawn);
    return drawn;
}

qreal paintScale(const QPainter &painter, const QWidget &widget)
{
    const QPaintEngine *engine = painter.paintEngine();
    return engine && engine->paintDevice() ? engine->paintDevice()->devicePixelRatioF()
                                           : widget.devicePixelRatioF();
}

void paintLayerOnce(QPainter &painter, const QWidget &widget, const QString &name,
                    std::initializer_list<QColor> colours,
                    const std::function<void(QPainter &layer)> &draw)
{
    const qreal scale = paintScale(painter, widget);
    if (painter.opacity() != 1.0 || scale != std::floor(scale)) {
        painter.save();
        draw(painter);
        painter.restore();
        return;
    }
    painter.drawPixmap(0, 0, drawnOnce(name, widget.size(), scale, colours, draw));
}
