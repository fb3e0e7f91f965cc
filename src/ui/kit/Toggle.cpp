/*
 * Draws the switch from one position between 0 (off) and 1 (on) that sets both the track colour
 * and the knob's place. The toggled signal drives a short animation whose valueChanged writes the
 * position and repaints. While the switch is hidden, the position jumps straight to its end, so a
 * switch checked before it is shown appears already in its final state.
 */
#include "ui/kit/Toggle.h"

#include "ui/kit/Theme.h"

#include <QPainter>
#include <QVariantAnimation>

Toggle::Toggle(QWidget *parent) : QAbstractButton(parent), m_animation(new QVariantAnimation(this))
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // 120 ms from end to end, eased out so the knob slows as it arrives.
    m_animation->setDuration(120);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_position = value.toReal();
        update();
    });
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        // Stopping first and starting from the current position means a toggle mid-slide reverses
        // from where the knob is rather than jumping.
        m_animation->stop();
        if (isVisible()) {
            m_animation->setStartValue(m_position);
            m_animation->setEndValue(on ? 1.0 : 0.0);
            m_animation->start();
        } else {
            m_position = on ? 1.0 : 0.0;
            update();
        }
    });
}

void Toggle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);
    // The track is always the size hint (32 × 18) centred in the widget, so a larger widget draws
    // the same switch with space around it.
    const QRectF track = QRectF(QPointF(0, 0), QSizeF(sizeHint())).translated(
        (width() - sizeHint().width()) / 2.0, (height() - sizeHint().height()) / 2.0);
    const QColor off = theme::withOpacity(theme::primaryLabel(), 0.15);
    const QColor on = theme::accentColor();
    QColor fill = off;
    // A per-channel blend from the off colour to the accent: at position 0.5 each channel, alpha
    // included, lies halfway between the two.
    fill.setRgbF(float(off.redF() + (on.redF() - off.redF()) * m_position),
                 float(off.greenF() + (on.greenF() - off.greenF()) * m_position),
                 float(off.blueF() + (on.blueF() - off.blueF()) * m_position),
                 float(off.alphaF() + (on.alphaF() - off.alphaF()) * m_position));
    painter.fillPath(theme::capsule(track), fill);
    const qreal knob = track.height() - 4;
    // The knob is 14 pixels across with a 2-pixel inset; its left edge runs from left + 2 at
    // position 0 to left + 16 at position 1.
    const qreal x = track.left() + 2 + (track.width() - knob - 4) * m_position;
    painter.setPen(QPen(QColor(0, 0, 0, 30), 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (theme::showsFocusRing(this))
        theme::paintFocusRing(painter, theme::capsule(track));
}
