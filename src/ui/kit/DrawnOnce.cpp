#include "ui/kit/DrawnOnce.h"

#include <QPainter>
#include <QPixmapCache>

QPixmap drawnOnce(const QString &name, const QSize &size, qreal scale,
                  std::initializer_list<QColor> colours,
                  const std::function<void(QPainter &painter)> &draw)
{
    QString key = QStringLiteral("%1-%2x%3-%4").arg(name).arg(size.width()).arg(size.height()).arg(scale);
    for (const QColor &colour : colours)
        key += u'-' + QString::number(colour.rgba());
    QPixmap drawn;
    if (QPixmapCache::find(key, &drawn))
        return drawn;
    drawn = QPixmap((QSizeF(size) * scale).toSize());
    drawn.setDevicePixelRatio(scale);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    draw(painter);
    painter.end();
    QPixmapCache::insert(key, drawn);
    return drawn;
}
