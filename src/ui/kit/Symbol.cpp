/*
 * Turns the monochrome SVG symbols into tinted pixmaps. pixmap renders the file at the device
 * pixel size, recolours it through tinted and caches the result by name, pixel size and tint, so a
 * repeated request returns the cached pixmap. paint fits a symbol into a square centred in a rect
 * at the painter's pixel ratio. SymbolIconEngine lets a QIcon go through the same pixmap path at
 * any size, fading the tint when disabled. image renders the untinted pictures from a separate
 * resource folder, without tint or cache.
 */
#include "ui/kit/Symbol.h"

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <QtGlobal>

#include <cmath>

namespace symbols {
namespace {

QImage renderSvg(const QString &path, const QSize &pixels)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    // An unparseable file gives a null image, which passes through tinted and QPixmap::fromImage
    // as null.
    if (!renderer.isValid())
        return {};
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    return image;
}

// Black becomes the tint, white becomes clear; grey edges in between keep their share.
QImage tinted(const QImage &source, const QColor &tint)
{
    QImage result(source.size(), QImage::Format_ARGB32_Premultiplied);
    const float tr = tint.redF(), tg = tint.greenF(), tb = tint.blueF(), ta = tint.alphaF();
    for (int y = 0; y < source.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        auto *out = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const int a = qAlpha(in[x]);
            if (a == 0) {
                out[x] = 0;
                continue;
            }
            // Premultiplied: the luminance of the straight colour is (channel / alpha).
            const float lum = (0.299f * qRed(in[x]) + 0.587f * qGreen(in[x]) +
                               0.114f * qBlue(in[x])) / float(a);
            // The min keeps alpha from going negative if lum lands just above 1.
            const float alpha = (a / 255.0f) * (1.0f - std::min(1.0f, lum)) * ta;
            // The output is premultiplied, with each tint channel scaled by the same alpha.
            out[x] = qRgba(qRound(tr * alpha * 255), qRound(tg * alpha * 255),
                           qRound(tb * alpha * 255), qRound(alpha * 255));
        }
    }
    return result;
}

QSize pixelSize(const QSizeF &logicalSize, qreal devicePixelRatio)
{
    // A 10-point side at ratio 1.5 needs 15 pixels; 10.2 at 1.5 is 15.3 and rounds up to 16;
    // neither side is ever below 1.
    return QSize(std::max(1, int(std::ceil(logicalSize.width() * devicePixelRatio))),
                 std::max(1, int(std::ceil(logicalSize.height() * devicePixelRatio))));
}

void warnMissing(const QString &name)
{
    // A static set, so each absent name warns once per process however often it is painted.
    static QSet<QString> warned;
    if (!warned.contains(name)) {
        warned.insert(name);
        qWarning("No symbol named \"%s\"", qPrintable(name));
    }
}

class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(QString name, QColor tint) : m_name(std::move(name)), m_tint(tint) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        symbols::paint(*painter, rect, m_name, colourFor(mode));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // A plain pixmap request is taken at scale 1.
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        // Passes `size` as the logical size and `scale` as the pixel ratio, so the pixmap holds
        // size × scale device pixels.
        QPixmap result = symbols::pixmap(m_name, size, colourFor(mode), scale);
        return result;
    }

    QIconEngine *clone() const override { return new SymbolIconEngine(m_name, m_tint); }
    QString key() const override { return QStringLiteral("tarnwick-symbol"); }

private:
    QColor colourFor(QIcon::Mode mode) const
    {
        // Only disabled mode changes the colour: its alpha drops to 35%, so an opaque tint becomes
        // about 0.35 alpha.
        return mode == QIcon::Disabled ? theme_disabled(m_tint) : m_tint;
    }
    static QColor theme_disabled(QColor colour)
    {
        colour.setAlphaF(colour.alphaF() * 0.35f);
        return colour;
    }

    QString m_name;
    QColor m_tint;
};

} // namespace

QString resourcePath(const QString &name)
{
    return QStringLiteral(":/icons/%1.svg").arg(name);
}

bool exists(const QString &name)
{
    // An empty name fails before any file lookup.
    return !name.isEmpty() && QFile::exists(resourcePath(name));
}

QPixmap pixmap(const QString &name, const QSizeF &logicalSize, const QColor &tint,
               qreal devicePixelRatio)
{
    if (!exists(name)) {
        warnMissing(name);
        return {};
    }
    const QSize pixels = pixelSize(logicalSize, devicePixelRatio);
    // The tint enters the key as hex of its ARGB value, so tints differing only in alpha get
    // separate entries.
    const QString key = QStringLiteral("%1|%2x%3|%4").arg(name).arg(pixels.width())
                            .arg(pixels.height()).arg(tint.rgba(), 8, 16);
    // Entries are never removed; the cache grows with each distinct name, pixel size and tint.
    static QHash<QString, QPixmap> cache;
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    QPixmap result = QPixmap::fromImage(tinted(renderSvg(resourcePath(name), pixels), tint));
    // With the ratio set, the pixmap draws at its logical size on a high-density screen.
    result.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, result);
    return result;
}

void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &tint)
{
    // A 20×12 rect gives a 12-point square centred in it; a zero or negative side paints nothing.
    const qreal side = std::min(rect.width(), rect.height());
    if (side <= 0)
        return;
    const QRectF square(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    // A painter without a device falls back to ratio 1.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pm = pixmap(name, square.size(), tint, dpr);
    if (!pm.isNull())
        painter.drawPixmap(square, pm, QRectF(QPointF(0, 0), QSizeF(pm.size())));
}

QIcon icon(const QString &name, const QColor &tint)
{
    return QIcon(new SymbolIconEngine(name, tint));
}

QPixmap image(const QString &name, const QSizeF &logicalSize, qreal devicePixelRatio)
{
    // No exists check or warning here: an absent file yields a null image from renderSvg.
    QPixmap result = QPixmap::fromImage(
        renderSvg(QStringLiteral(":/images/%1.svg").arg(name), pixelSize(logicalSize, devicePixelRatio)));
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

} // namespace symbols
