/*
 * Wraps a QLineEdit in a padded rounded frame whose border follows the field's keyboard focus. An
 * event filter on the field turns FocusIn and FocusOut into setFocused, which runs a 150 ms
 * animation from the current blend towards 1 or 0. Each animation step stores m_blend and
 * repaints. borderWidth and borderColour both read m_blend, so a focus change partway through
 * eases on from the border as it is, not from either end.
 */
#include "ui/kit/ObviousFieldChrome.h"

#include "ui/kit/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVariantAnimation>

namespace {

constexpr qreal radius = 8;

// Linear blend of each channel and alpha: t = 0 gives a, t = 1 gives b, 0.5 the midpoint.
QColor mix(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

ObviousFieldChrome::ObviousFieldChrome(QLineEdit *content, QWidget *parent)
    : QWidget(parent), m_content(content), m_animation(new QVariantAnimation(this))
{
    m_content->setParent(this);
    m_content->setFrame(false);
    // The field draws no background of its own: the chrome's fill shows through.
    QPalette palette = m_content->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_content->setPalette(palette);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 7, 10, 7);
    layout->addWidget(m_content);
    // Focus given to the chrome, by Tab or a label buddy, passes on to the field.
    setFocusProxy(m_content);
    m_content->installEventFilter(this);

    m_animation->setDuration(150);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_blend = value.toReal();
        update();
    });
    // m_focused starts false, so an unfocused field returns at once here; the next line sets the
    // blend to match the starting focus.
    setFocused(m_content->hasFocus());
    m_blend = m_focused ? 1 : 0;
}

qreal ObviousFieldChrome::borderWidth() const
{
    // Width runs from 1 at blend 0 to 1.5 at blend 1, so halfway it is 1.25.
    return 1.0 + 0.5 * m_blend;
}

QColor ObviousFieldChrome::borderColour() const
{
    return mix(theme::withOpacity(theme::primaryLabel(), 0.22), theme::accentColor(), m_blend);
}

bool ObviousFieldChrome::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content) {
        if (event->type() == QEvent::FocusIn)
            setFocused(true);
        else if (event->type() == QEvent::FocusOut)
            setFocused(false);
    }
    return QWidget::eventFilter(watched, event);
}

void ObviousFieldChrome::setFocused(bool focused)
{
    if (m_focused == focused)
        return;
    m_focused = focused;
    // Restarting from m_blend makes a reversal partway through continue from the border as
    // currently drawn.
    m_animation->stop();
    m_animation->setStartValue(m_blend);
    m_animation->setEndValue(focused ? 1.0 : 0.0);
    m_animation->start();
    Q_EMIT isFocusedChanged(focused);
}

void ObviousFieldChrome::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.fillPath(theme::continuousRoundedRect(bounds, radius), theme::textBackground());
    const qreal width = borderWidth();
    painter.setPen(QPen(borderColour(), width));
    painter.setBrush(Qt::NoBrush);
    // Insetting by half the pen keeps the whole stroke inside the widget: at width 1.5 the path is
    // inset 0.75 and its radius drops to 7.25, following the fill's curve.
    const qreal inset = width / 2;
    painter.drawPath(theme::continuousRoundedRect(bounds.adjusted(inset, inset, -inset, -inset),
                                                  radius - inset));
}
