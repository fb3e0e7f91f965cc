#pragma once

// The application's symbols: monochrome SVG files in resources/icons/<name>.svg, compiled in
// under ":/icons/". Every symbol is named in code through the marker call symbol(…) holding the
// name as a string literal, so a test can read every name the sources use and check that each has its file.
// The images are drawn in black on a clear ground; white marks over black cut holes (the knocked-out
// tick of "checkmark.circle.fill"). When painted, the black takes the given tint and the white
// becomes clear, rendered at the device's pixel ratio so the symbol stays sharp at 2×.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

// Marks a symbol name in code; returns it unchanged.
inline QString symbol(const char *name)
{
    return QString::fromLatin1(name);
}

namespace symbols {

// ":/icons/<name>.svg".
QString resourcePath(const QString &name);
bool exists(const QString &name);

// The symbol at `logicalSize`, tinted, for a screen of `devicePixelRatio`. A name without a file
// gives a null pixmap (and a warning once per name), so a missing icon never stops a window.
QPixmap pixmap(const QString &name, const QSizeF &logicalSize, const QColor &tint,
               qreal devicePixelRatio);

// Draws the symbol tinted, fitted into `rect` and centred, at the painter's pixel ratio.
void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &tint);

// An icon for buttons and menus that draws the symbol at whatever size and scale it is asked for.
QIcon icon(const QString &name, const QColor &tint);

// An image of the application's own (":/images/<name>.svg": "BrandLogo", "PaperTexture"),
// untinted, at `logicalSize` and `devicePixelRatio`.
QPixmap image(const QString &name, const QSizeF &logicalSize, qreal devicePixelRatio);

} // namespace symbols
