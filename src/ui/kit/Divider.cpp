#include "ui/kit/Divider.h"

#include "ui/kit/Theme.h"

#include <QPainter>

Divider::Divider(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::setOpacity(qreal opacity)
{
    if (qFuzzyCompare(m_opacity, opacity))
        return;
    m_opacity = opacity;
    update();
}

void Divider::setHairline(bool hairline)
{
    if (m_hairline == hairline)
        return;
    m_hairline = hairline;
    update();
}

void Divider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor colour = theme::withOpacity(theme::primaryLabel(), m_opacity);
    if (m_hairline) {
        // An unsmoothed line one point wide centred on the top edge: half of it falls outside,
        // which leaves one device pixel at any scale.
        painter.setPen(QPen(colour, 1));
        painter.drawLine(QPoint(0, 0), QPoint(width(), 0));
        return;
    }
    painter.fillRect(rect(), colour);
}
