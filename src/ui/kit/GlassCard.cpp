#include "ui/kit/GlassCard.h"

#include "ui/kit/Theme.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

namespace {

constexpr qreal radius = 14;

} // namespace

GlassCard::GlassCard(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, false);
}

QRectF GlassCard::cardRect(const QRectF &bounds)
{
    return bounds.adjusted(1, 0, -1, -2);
}

void GlassCard::paintEvent(QPaintEvent *event)
{
    const qreal scale = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * scale).toSize();
    if (m_drawn.size() != pixels || m_drawn.devicePixelRatio() != scale) {
        m_drawn = QPixmap(pixels);
        m_drawn.setDevicePixelRatio(scale);
        m_drawn.fill(Qt::transparent);
        QPainter painter(&m_drawn);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF card = cardRect(QRectF(rect()));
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
        painter.drawPath(
            theme::continuousRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
    }
    QPainter painter(this);
    const QRect dirty = event->rect();
    painter.drawPixmap(dirty, m_drawn,
                       QRectF(QPointF(dirty.topLeft()) * scale, QSizeF(dirty.size()) * scale));
}

void GlassCard::changeEvent(QEvent *event)
{
    // New colours or a new screen: draw the card afresh.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        m_drawn = QPixmap();
    QWidget::changeEvent(event);
}
