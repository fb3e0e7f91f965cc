/*
 * Draws the wizard's progress row and eases it between steps. setCurrent keeps the old step in
 * m_previous and restarts a 0-to-1 animation; each paint blends every capsule's width and colour
 * from its look under m_previous to its look under m_current by the animation's value. Before any
 * change, and after settle, both steps are equal, so the row paints settled whatever the value.
 */
#include "ui/wizard/ProgressCapsules.h"

#include "ui/kit/Theme.h"

#include <QEasingCurve>
#include <QPainter>

#include <cmath>

namespace wizard {

namespace {

// Sizes in pixels: capsule height, the gap between capsules, and the widths of the current and the
// other capsules.
constexpr qreal capsuleHeight = 4;
constexpr qreal spacing = 6;
constexpr qreal wide = 22;
constexpr qreal narrow = 8;

QColor fill(bool filled)
{
    return filled ? theme::accentColor() : theme::withOpacity(theme::primaryLabel(), 0.12);
}

// A straight per-channel blend, alpha included: t = 0 gives from, t = 1 gives to, t = 0.5 the
// midpoint of each channel.
QColor mix(const QColor &from, const QColor &to, qreal t)
{
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t,
                            from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t,
                            from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

} // namespace

ProgressCapsules::ProgressCapsules(Step current, QWidget *parent)
    : QWidget(parent), m_current(current), m_previous(current)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Progress"));
    m_animation.setDuration(200);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void ProgressCapsules::setCurrent(Step step)
{
    // Setting the step already shown restarts nothing.
    if (step == m_current)
        return;
    m_previous = m_current;
    m_current = step;
    // Stopping first makes a change during a running animation restart from 0 towards the new pair
    // of steps.
    m_animation.stop();
    m_animation.start();
    update();
}

void ProgressCapsules::settle()
{
    m_animation.stop();
    // With previous equal to current, both ends of every blend match, so paint shows the settled
    // look.
    m_previous = m_current;
    update();
}

qreal ProgressCapsules::capsuleWidth(Step capsule, Step current)
{
    return capsule == current ? wide : narrow;
}

bool ProgressCapsules::isFilled(Step capsule, Step current)
{
    return rawValue(capsule) <= rawValue(current);
}

QSize ProgressCapsules::sizeHint() const
{
    // One wide capsule plus the narrow ones with a gap each; for example five steps give 22 + 4 ×
    // (8 + 6) = 78.
    const qreal width = wide + (stepCount - 1) * (narrow + spacing);
    return {int(std::ceil(width)), int(capsuleHeight)};
}

void ProgressCapsules::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Outside a run t is 1, so the row paints the current step.
    const qreal t = m_animation.state() == QAbstractAnimation::Running
                        ? m_animation.currentValue().toReal()
                        : 1.0;
    qreal x = 0;
    for (Step capsule : allSteps()) {
        // Linear width blend: the capsule leaving the current step at t = 0.5 is 22 + (8 − 22) ×
        // 0.5 = 15 while the one arriving is 15, so the row's total width stays the same
        // throughout.
        const qreal width = capsuleWidth(capsule, m_previous)
                            + (capsuleWidth(capsule, m_current) - capsuleWidth(capsule, m_previous)) * t;
        const QColor colour = mix(fill(isFilled(capsule, m_previous)),
                                  fill(isFilled(capsule, m_current)), t);
        painter.fillPath(theme::capsule(QRectF(x, 0, width, capsuleHeight)), colour);
        x += width + spacing;
    }
}

} // namespace wizard
