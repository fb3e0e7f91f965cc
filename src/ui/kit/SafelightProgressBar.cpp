/*
 * Draws a progress capsule whose accent fill eases toward each new fraction. setFraction stores
 * the target and, when the bar is visible, restarts the animation from the value drawn now;
 * otherwise it jumps straight there. The animation's valueChanged writes m_displayed, which
 * paintEvent reads. fillWidth turns that value into a width with a 6-point floor, and paintEvent
 * then caps it at the track. Each accepted change also refreshes the accessible percentage and
 * emits fractionChanged.
 */
#include "ui/kit/SafelightProgressBar.h"

#include "ui/kit/Theme.h"

#include <QAccessible>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {

constexpr qreal barHeight = 7, minimumFill = 6;

} // namespace

SafelightProgressBar::SafelightProgressBar(QWidget *parent)
    : QWidget(parent), m_animation(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(barHeight));
    setAccessibleName(tr("Progress"));
    m_animation->setDuration(300);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_displayed = value.toDouble();
        update();
    });
}

void SafelightProgressBar::setFraction(double fraction)
{
    if (m_fraction == fraction)
        return;
    m_fraction = fraction;
    // Stopping first means a second call mid-ease starts from the half-eased m_displayed rather
    // than letting the old run finish.
    m_animation->stop();
    if (isVisible()) {
        m_animation->setStartValue(m_displayed);
        m_animation->setEndValue(fraction);
        m_animation->start();
    } else {
        // A hidden bar has no ease to watch, so the fill is already at the target when it is next
        // shown.
        m_displayed = fraction;
    }
    // A fraction of 0.426 reads "43%"; NaN or an infinity reads "0%".
    setAccessibleDescription(QStringLiteral("%1%").arg(qRound(std::isfinite(fraction) ? fraction * 100 : 0)));
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
    update();
    Q_EMIT fractionChanged(fraction);
}

qreal SafelightProgressBar::fillWidth(qreal width, double fraction)
{
    const double share = std::isnan(fraction) ? 0.0 : fraction;
    // In a track 120 wide, 0.5 gives 60, while 0 or any negative fraction gives the 6-point stub.
    return std::max(width * share, minimumFill);
}

void SafelightProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, (height() - barHeight) / 2, width(), barHeight);
    painter.fillPath(theme::capsule(track), theme::withOpacity(theme::primaryLabel(), 0.08));
    // The widget shows no more than its track, whatever the fraction (an infinite one included).
    const qreal fill = std::min(fillWidth(track.width(), m_displayed), std::max(track.width(), minimumFill));
    painter.fillPath(theme::capsule(QRectF(track.left(), track.top(), fill, barHeight)),
                     theme::accentColor());
}
