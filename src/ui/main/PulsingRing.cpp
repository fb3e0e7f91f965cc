/*
 * Draws one accent ring whose diameter and opacity follow a single progress value, driven from 0
 * to 1 by a looping eased animation. Showing the widget starts the animation; hiding it stops the
 * animation and puts progress back to 0. Each change of progress repaints the ring and emits
 * progressChanged.
 */
#include "ui/main/PulsingRing.h"

#include "ui/kit/Theme.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {

// The desktop's ease-out: quick at first, settling at the end.
QEasingCurve easeOut()
{
    // A cubic Bézier with control points (0, 0) and (0.58, 1) rises steeply and then flattens
    // toward 1.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

PulsingRing::PulsingRing(QWidget *parent) : QWidget(parent), m_animation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(cycleMs);
    m_animation->setEasingCurve(easeOut());
    // Each pulse starts again from the rest circle rather than shrinking back.
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setProgress(value.toReal()); });
}

qreal PulsingRing::diameter() const
{
    // Linear in the eased progress: at 0.5 it is 130 + 45 × 0.5 = 152.5.
    return restDiameter + (pulseDiameter - restDiameter) * m_progress;
}

qreal PulsingRing::opacity() const
{
    // Fades to nothing at the widest: 0.45 at rest, 0.225 halfway.
    return restOpacity * (1 - m_progress);
}

QSize PulsingRing::sizeHint() const
{
    // Room for the widest ring and its stroke: ceil(175 + 2) = 177 on each side.
    const int side = int(std::ceil(pulseDiameter + lineWidth));
    return QSize(side, side);
}

void PulsingRing::setAnimate(bool animate)
{
    if (m_animate == animate)
        return;
    m_animate = animate;
    if (animate) {
        m_animation->start();
    } else {
        m_animation->stop();
        // Back to 0 so the next appearance starts from the rest circle.
        setProgress(0);
    }
    Q_EMIT animateChanged(animate);
}

void PulsingRing::setProgress(qreal progress)
{
    // Adding 1 lets the fuzzy compare work near zero, where it would otherwise call tiny values
    // different.
    if (qFuzzyCompare(m_progress + 1, progress + 1))
        return;
    m_progress = progress;
    update();
    Q_EMIT progressChanged(progress);
}

void PulsingRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setAnimate(true);
}

void PulsingRing::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    setAnimate(false);
}

void PulsingRing::paintEvent(QPaintEvent *)
{
    // At full progress the ring is invisible, so nothing is painted.
    if (opacity() <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    painter.setPen(QPen(theme::accentColor(), lineWidth));
    painter.setBrush(Qt::NoBrush);
    const qreal d = diameter();
    // Centred in the widget whatever its size.
    painter.drawEllipse(QRectF(QPointF(width() / 2.0 - d / 2, height() / 2.0 - d / 2), QSizeF(d, d)));
}
