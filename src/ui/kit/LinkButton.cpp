/*
 * A chrome-less button that draws its text centred in the accent, at 70 % opacity while pressed,
 * with a focus underline only when theme::showsFocusRing allows. Its size hint is the measured
 * text plus m_room.
 */
#include "ui/kit/LinkButton.h"

#include "ui/kit/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

LinkButton::LinkButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    setFont(theme::systemFont(11, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void LinkButton::setRoom(const QSize &room)
{
    if (m_room == room)
        return;
    m_room = room;
    updateGeometry();
}

QSize LinkButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Each measure is rounded up so the hint never clips the text: a 37.2 × 14.4 text with the
    // default room gives 42 × 17.
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))),
                 int(std::ceil(metrics.height()))) +
           m_room;
}

void LinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(isDown() ? 0.7 : 1.0);
    painter.setFont(font());
    painter.setPen(theme::accentColor());
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (theme::showsFocusRing(this)) {
        painter.setOpacity(1.0);
        painter.setPen(QPen(theme::focusRing(), 2));
        // The underline runs along the bottom row, 2 in from each side.
        painter.drawLine(QPointF(2, height() - 1), QPointF(width() - 2, height() - 1));
    }
}
