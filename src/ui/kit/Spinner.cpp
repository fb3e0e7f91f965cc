/*
 * Animates twelve spokes with a 50 ms timer that runs only between showEvent and hideEvent. Each
 * tick steps m_angle by 30 degrees and repaints, and paintEvent shades each spoke by its angular
 * distance from m_angle.
 */
#include "ui/kit/Spinner.h"

#include "ui/kit/Theme.h"

#include <QPainter>
#include <QTimerEvent>
#include <QtMath>

#include <algorithm>

Spinner::Spinner(qreal side, QWidget *parent) : QWidget(parent), m_side(side)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Working"));
}

QSize Spinner::sizeHint() const
{
    return QSize(qCeil(m_side), qCeil(m_side));
}

void Spinner::showEvent(QShowEvent *)
{
    // The guard keeps a repeated show from starting a second timer.
    if (!m_timer)
        m_timer = startTimer(50);
}

void Spinner::hideEvent(QHideEvent *)
{
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
}

void Spinner::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer)
        return QWidget::timerEvent(event);
    // Stays in 0, 30, …, 330, so a full turn takes twelve ticks, 0.6 s.
    m_angle = (m_angle + 30) % 360;
    update();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // Spokes run from half the radius out to 1 inside the edge.
    const qreal outer = m_side / 2 - 1, inner = outer * 0.5;
    // Twelve spokes, the brightest at the turning angle.
    for (int i = 0; i < 12; ++i) {
        // The +720 keeps the dividend positive before %. At angle 60, spoke 2 gets fade 1, spoke 3
        // about 0.92 and spoke 1 about 0.08.
        const qreal fade = 1.0 - ((i * 30 - m_angle + 720) % 360) / 360.0;
        painter.save();
        painter.translate(centre);
        painter.rotate(i * 30);
        painter.setPen(QPen(theme::withOpacity(theme::mutedColor(), 0.25 + 0.75 * fade),
                            std::max(1.5, m_side / 10), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer));
        painter.restore();
    }
}
