#include "ui/kit/AccentButtonStyle.h"

#include "ui/kit/Accessibility.h"
#include "ui/kit/DrawnOnce.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>

namespace {

constexpr qreal padX = 16, padY = 8, symbolGap = 6;

QFont labelFont()
{
    return theme::systemFont(13, QFont::DemiBold);
}

} // namespace

AccentButtonStyle::AccentButtonStyle(const QString &text, bool prominent, QWidget *parent)
    : QAbstractButton(parent), m_prominent(prominent)
{
    setText(text);
    setFont(labelFont());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    a11y::setRole(this, QAccessible::Button);
}

void AccentButtonStyle::setProminent(bool prominent)
{
    if (m_prominent == prominent)
        return;
    m_prominent = prominent;
    update();
    // Where prominence marks the chosen button, a screen reader hears of the change.
    a11y::notifyChosenChanged(this);
    Q_EMIT prominentChanged(prominent);
}

void AccentButtonStyle::setSymbolName(const QString &name)
{
    if (m_symbolName == name)
        return;
    m_symbolName = name;
    updateGeometry();
    update();
    Q_EMIT symbolNameChanged(name);
}

QSize AccentButtonStyle::sizeHint() const
{
    const QFontMetricsF metrics(font());
    qreal width = metrics.horizontalAdvance(text());
    if (!m_symbolName.isEmpty())
        width += metrics.height() * 0.9 + (text().isEmpty() ? 0 : symbolGap);
    return QSize(qCeil(width + 2 * padX), qCeil(metrics.height() + 2 * padY));
}

void AccentButtonStyle::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

void AccentButtonStyle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    if (isDown()) {
        painter.setOpacity(0.7);
        painter.translate(bounds.center());
        painter.scale(0.98, 0.98);
        painter.translate(-bounds.center());
    }
    if (!isEnabled())
        painter.setOpacity(painter.opacity() * 0.45);

    const QColor fill =
        m_prominent ? theme::accentColor() : theme::withOpacity(theme::primaryLabel(), 0.07);
    // A capsule this size is filled in slices on Qt's shared threads while this thread waits, so
    // five cards switching their buttons at once wait behind busy cores. Drawn once per size,
    // colour and scale onto transparent, its one layer blends onto the card pixel for pixel as the
    // fill would: the same coverage (whole device pixels apart) and the same source-over. Not
    // where an opacity applies (pressed, disabled) or the scale is fractional.
    const qreal scale = painter.paintEngine() && painter.paintEngine()->paintDevice()
                            ? painter.paintEngine()->paintDevice()->devicePixelRatioF()
                            : devicePixelRatioF();
    if (painter.opacity() == 1.0 && scale == std::floor(scale)) {
        painter.drawPixmap(0, 0,
                           drawnOnce(QStringLiteral("accent-button-capsule"), size(), scale, {fill},
                                     [bounds, fill](QPainter &capsule) {
                                         capsule.setRenderHint(QPainter::Antialiasing);
                                         capsule.fillPath(theme::capsule(bounds), fill);
                                     }));
    } else {
        painter.fillPath(theme::capsule(bounds), fill);
    }
    const QColor ink = m_prominent ? QColor(Qt::white) : theme::primaryLabel();

    const QFontMetricsF metrics(font());
    const qreal symbolSide = m_symbolName.isEmpty() ? 0 : metrics.height() * 0.9;
    const qreal gap = (m_symbolName.isEmpty() || text().isEmpty()) ? 0 : symbolGap;
    const qreal contentWidth = symbolSide + gap + metrics.horizontalAdvance(text());
    qreal x = bounds.center().x() - contentWidth / 2;
    if (symbolSide > 0) {
        symbols::paint(painter, QRectF(x, bounds.center().y() - symbolSide / 2, symbolSide, symbolSide),
                       m_symbolName, ink);
        x += symbolSide + gap;
    }
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(QRectF(x, bounds.top(), bounds.right() - x, bounds.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());

    if (theme::showsFocusRing(this))
        theme::paintFocusRing(painter, theme::capsule(bounds));
}
