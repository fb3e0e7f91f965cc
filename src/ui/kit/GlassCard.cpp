#include "ui/kit/GlassCard.h"

#include "ui/kit/DrawnOnce.h"
#include "ui/kit/Theme.h"

#include <QPaintEvent>
#include <QPainter>

namespace {

constexpr qreal radius = 14;
// The corners (rounding and shadow included) lie within this many points of each edge; between
// them every row and column of the card is the same.
constexpr int slice = 24;
constexpr int templateSide = 2 * slice + 1;

// The smallest card, drawn once per scale and colours: its corners are every card's corners and
// its middle row and column stretch along every card's edges.
QPixmap cardTemplate(qreal scale)
{
    return drawnOnce(QStringLiteral("glass-card"), QSize(templateSide, templateSide), scale,
                     {theme::cardBackground(), theme::accentFaint()}, [](QPainter &painter) {
                         GlassCard::paintCard(painter, QRectF(0, 0, templateSide, templateSide));
                     });
}

} // namespace

GlassCard::GlassCard(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, false);
}

QRectF GlassCard::cardRect(const QRectF &bounds)
{
    return bounds.adjusted(1, 0, -1, -2);
}

void GlassCard::paintCard(QPainter &painter, const QRectF &bounds)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect(bounds);
    // A soft shadow one point down: three widening, fading copies of the shape.
    for (int i = 3; i >= 1; --i) {
        const qreal spread = i * 0.5;
        painter.fillPath(theme::continuousRoundedRect(
                             card.translated(0, 1).adjusted(-spread, -spread, spread, spread),
                             radius + spread),
                         QColor(0, 0, 0, 6));
    }
    painter.fillPath(theme::continuousRoundedRect(card, radius), theme::cardBackground());
    // The border lies inside the edge: inset by half its width.
    painter.setPen(QPen(theme::accentFaint(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(theme::continuousRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
    painter.restore();
}

void GlassCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    if (w < templateSide || h < templateSide) {
        paintCard(painter, QRectF(rect()));
        return;
    }
    // Nine pieces of the template: a repaint costs copies, whatever the card's size, and the
    // paint event's region clips them to what changed.
    // The scale of what is painted on: a picture of the window can be finer than the screen.
    const qreal scale = paintScale(painter, *this);
    const QPixmap piece = cardTemplate(scale);
    const auto from = [scale](int x, int y, int width, int height) {
        return QRectF(x * scale, y * scale, width * scale, height * scale);
    };
    const int s = slice;
    const int far = slice + 1;
    painter.drawPixmap(QRectF(0, 0, s, s), piece, from(0, 0, s, s));
    painter.drawPixmap(QRectF(w - s, 0, s, s), piece, from(far, 0, s, s));
    painter.drawPixmap(QRectF(0, h - s, s, s), piece, from(0, far, s, s));
    painter.drawPixmap(QRectF(w - s, h - s, s, s), piece, from(far, far, s, s));
    painter.drawPixmap(QRectF(s, 0, w - 2 * s, s), piece, from(s, 0, 1, s));
    painter.drawPixmap(QRectF(s, h - s, w - 2 * s, s), piece, from(s, far, 1, s));
    painter.drawPixmap(QRectF(0, s, s, h - 2 * s), piece, from(0, s, s, 1));
    painter.drawPixmap(QRectF(w - s, s, s, h - 2 * s), piece, from(far, s, s, 1));
    painter.fillRect(QRect(s, s, w - 2 * s, h - 2 * s), theme::cardBackground());
}
