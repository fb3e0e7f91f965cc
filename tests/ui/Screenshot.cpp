/*
 * Writes PNG snapshots of widgets for visual review, and gives tests a plain canvas to compare
 * drawings on. saveScreenshot does nothing unless TARNWICK_SCREENSHOT_DIR is set; otherwise it
 * sizes the widget, shows it if it is top level, processes pending events and renders it twice, at
 * scale 1 and 2, into files named after `name`.
 */
#include "ui/Screenshot.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace uitest {

QImage filledCanvas(const QSize &size, qreal scale, const QColor &colour)
{
    // The pixel buffer is the logical size times the scale and the ratio records the scale, so
    // 100×50 at 2 holds 200×100 pixels yet paints as 100×50.
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(colour);
    return image;
}

bool screenshotsWanted()
{
    return !qEnvironmentVariableIsEmpty("TARNWICK_SCREENSHOT_DIR");
}

QStringList saveScreenshot(QWidget &widget, const QString &name, const QSize &size)
{
    if (!screenshotsWanted())
        return {};
    const QDir dir(qEnvironmentVariable("TARNWICK_SCREENSHOT_DIR"));
    dir.mkpath(QStringLiteral("."));
    widget.ensurePolished();
    // An empty size takes the size hint, grown to at least the minimum size hint in each
    // dimension.
    widget.resize(size.isEmpty() ? widget.sizeHint().expandedTo(widget.minimumSizeHint()) : size);
    // Only a hidden top-level widget is shown; a child widget is rendered as it stands.
    if (!widget.isVisible() && !widget.parentWidget())
        widget.show();
    QApplication::processEvents();
    QStringList written;
    for (const int scale : {1, 2}) {
        QImage image(widget.size() * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        // A window paints its own background; a bare kit piece sits on the window colour.
        image.fill(widget.palette().color(QPalette::Window));
        QPainter painter(&image);
        widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.end();
        const QString path = dir.filePath(QStringLiteral("%1@%2x.png").arg(name).arg(scale));
        // A file that fails to save is left out of the returned list.
        if (image.save(path))
            written.append(path);
    }
    return written;
}

} // namespace uitest
