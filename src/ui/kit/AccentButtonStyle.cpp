/*
 * Draws the capsule button declared in the header. The constructor fixes the font, cursor, focus
 * and button accessibility role. The setters act only on a real change and then emit their
 * property signal. sizeHint and paintEvent use the same sums (padding, a symbol 0.9 of the line
 * height, a gap only when both symbol and text exist), so the hinted size fits what paint draws.
 */
#include "ui/kit/AccentButtonStyle.h"

#include "ui/kit/Accessibility.h"
#include "ui/kit/DrawnOnce.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

namespace {

// padX and padY are added on each side of the label; symbolGap is only used between a symbol and
// non-empty text.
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
    // A symbol changes the width, so the layout must ask sizeHint again; prominence changes only
    // colours, so setProminent just repaints.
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
    // The disabled look is drawn at reduced opacity, so enabling or disabling needs a repaint.
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

void AccentButtonStyle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    // Scaling about the centre shrinks the capsule in place instead of toward the top-left corner.
    if (isDown()) {
        painter.setOpacity(0.7);
        painter.translate(bounds.center());
        painter.scale(0.98, 0.98);
        painter.translate(-bounds.center());
    }
    // Multiplying keeps the pressed dimming, so a pressed disabled button draws at 0.7 × 0.45 =
    // 0.315.
    if (!isEnabled())
        painter.setOpacity(painter.opacity() * 0.45);

    const QColor fill =
        m_prominent ? theme::accentColor() : theme::withOpacity(theme::primaryLabel(), 0.07);
    // Five cards switching their buttons at once would each fill a capsule this size in slices.
    paintLayerOnce(painter, *this, QStringLiteral("accent-button-capsule"), {fill},
                   [bounds, fill](QPainter &capsule) {
                       capsule.setRenderHint(QPainter::Antialiasing);
                       capsule.fillPath(theme::capsule(bounds), fill);
                   });
    const QColor ink = m_prominent ? QColor(Qt::white) : theme::primaryLabel();

    const QFontMetricsF metrics(font());
    const qreal symbolSide = m_symbolName.isEmpty() ? 0 : metrics.height() * 0.9;
    const qreal gap = (m_symbolName.isEmpty() || text().isEmpty()) ? 0 : symbolGap;
    const qreal contentWidth = symbolSide + gap + metrics.horizontalAdvance(text());
    // Symbol and text are centred as one block, so x starts half the block's width left of the
    // centre.
    qreal x = bounds.center().x() - contentWidth / 2;
    if (symbolSide > 0) {
        symbols::paint(painter, QRectF(x, bounds.center().y() - symbolSide / 2, symbolSide, symbolSide),
                       m_symbolName, ink);
        x += symbolSide + gap;
    }
    painter.setPen(ink);
    painter.setFont(font());
    // The text rectangle starts where the symbol ended and runs to the right edge, left-aligned,
    // so the text follows the symbol.
    painter.drawText(QRectF(x, bounds.top(), bounds.right() - x, bounds.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());

    // The ring is drawn last, over the fill, along the same capsule path.
    if (theme::showsFocusRing(this))
        theme::paintFocusRing(painter, theme::capsule(bounds));
}
