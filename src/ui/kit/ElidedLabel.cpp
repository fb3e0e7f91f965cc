/*
 * Keeps the full text apart from what is painted. paintEvent elides it to the contents width on
 * every paint, while the size hints ask for the whole text but accept as little as "W…W".
 */
#include "ui/kit/ElidedLabel.h"

#include <QPainter>

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    setFullText(text);
}

void ElidedLabel::setFullText(const QString &text)
{
    m_fullText = text;
    setText(text);
    setToolTip(text);
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    m_mode = mode;
    update();
}

QSize ElidedLabel::minimumSizeHint() const
{
    // The width floor is two letters around the ellipsis, so a squeezed label still shows a little
    // of its text, not a bare "…".
    return {fontMetrics().horizontalAdvance(QStringLiteral("W…W")),
            QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_fullText) + 2, QLabel::sizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(m_fullText, m_mode, area.width());
    painter.drawText(area, int(alignment() | Qt::TextSingleLine), shown);
}
