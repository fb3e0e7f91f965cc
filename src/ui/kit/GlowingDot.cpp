/*
 * Paints a fixed 20×20 dot that lets the mouse through: a radial glow of the accent, flat at 35 %
 * out to half its radius and fading to clear at 10, then a solid accent circle of radius 5 on top.
 * glowingDot() only constructs one.
 */
#include "ui/kit/GlowingDot.h"

#include "ui/kit/Theme.h"

#include <QPainter>
#include <QRadialGradient>

GlowingDot::GlowingDot(QWidget *parent) : QWidget(parent)
{
    setFixedSize(20, 20);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlowingDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // A 20-wide circle blurred by 5: a radial fade that reaches past its edge.
    QRadialGradient glow(centre, 10);
    const QColor glowColour = theme::withOpacity(theme::accentColor(), 0.35);
    glow.setColorAt(0.0, glowColour);
    // Repeating the colour at 0.5 keeps the inner half of the glow at full strength before the
    // fade begins.
    glow.setColorAt(0.5, glowColour);
    glow.setColorAt(1.0, theme::withOpacity(theme::accentColor(), 0.0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, 10, 10);
    painter.setBrush(theme::accentColor());
    painter.drawEllipse(centre, 5, 5);
}

GlowingDot *glowingDot(QWidget *parent)
{
    return new GlowingDot(parent);
}
