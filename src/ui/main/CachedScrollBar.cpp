#include "ui/main/CachedScrollBar.h"

#include "ui/kit/DrawnOnce.h"

#include <QEvent>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace {

// A few lists' worth of looks: a card list changes height a handful of ways as its copies run.
constexpr qsizetype keptLooks = 48;

QHash<QString, QImage> &keptPictures()
{
    static QHash<QString, QImage> pictures;
    return pictures;
}

bool isOpaque(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return false;
    }
    return true;
}

} // namespace

CachedScrollBar::CachedScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
}

void CachedScrollBar::changeEvent(QEvent *event)
{
    // Another style may paint the bar opaque where this one did not (its looks are its own).
    if (event->type() == QEvent::StyleChange)
        m_seeThrough = false;
    QScrollBar::changeEvent(event);
}

void CachedScrollBar::paintEvent(QPaintEvent *event)
{
    // Pressed or hovered parts are known to the bar alone: the style draws those looks itself.
    if (m_seeThrough || underMouse() || isSliderDown()) {
        QScrollBar::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const qreal scale = paintScale(painter, *this);
    // Rendered into a finer picture than the screen's, the style draws some parts at the bar's
    // own scale and scales them up: only its own drawing shows that.
    if (scale != devicePixelRatioF()) {
        painter.end();
        QScrollBar::paintEvent(event);
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    option.activeSubControls = QStyle::SC_None;
    const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                            .arg(width())
                            .arg(height())
                            .arg(scale)
                            .arg(option.minimum)
                            .arg(option.maximum)
                            .arg(option.sliderPosition)
                            .arg(option.pageStep)
                            .arg(int(option.state))
                            .arg(option.palette.cacheKey()) +
                        QStringLiteral(" %1 %2 %3 ")
                            .arg(int(option.orientation))
                            .arg(option.upsideDown)
                            .arg(int(option.direction)) +
                        style()->name();
    QHash<QString, QImage> &pictures = keptPictures();
    auto kept = pictures.constFind(key);
    if (kept == pictures.constEnd()) {
        QImage picture((QSizeF(size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(scale);
        picture.fill(Qt::transparent);
        {
            QPainter drawing(&picture);
            style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &drawing, this);
        }
        ++m_drawn;
        // Where the style leaves any pixel see-through, its strokes blend with what lies beneath
        // and a picture would round them otherwise: such a bar is drawn directly.
        if (!isOpaque(picture)) {
            m_seeThrough = true;
            painter.end();
            QScrollBar::paintEvent(event);
            return;
        }
        if (pictures.size() >= keptLooks)
            pictures.clear();
        kept = pictures.insert(key, picture);
    }
    painter.drawImage(QPointF(0, 0), *kept);
}
