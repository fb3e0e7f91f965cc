/*
 * Sizes and paints a status capsule of an optional symbol and a text in one tint. Setting the icon
 * or text calls changed, which re-lays out and repaints because either alters the width; a tint
 * change only repaints. sizeHint and paintEvent walk the text by the same rule, each digit taking
 * the widest digit's advance, so the measured width matches what is drawn. A text change also
 * updates and announces the accessible name.
 */
#include "ui/kit/StatChip.h"

#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPainter>

namespace {

constexpr qreal padX = 8, padY = 4, gap = 4, iconSide = 10;

QFont chipFont()
{
    return theme::systemFont(11, QFont::Medium);
}

// Every digit gets the width of the widest digit.
qreal digitCell(const QFontMetricsF &metrics)
{
    // If the widest digit is 7.0 wide, every digit measures 7.0, so "11" and "88" take the same
    // width.
    qreal widest = 0;
    for (char d = '0'; d <= '9'; ++d)
        widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(d)));
    return widest;
}

} // namespace

StatChip::StatChip(const QString &icon, const QString &text, const QColor &tint, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_text(text), m_tint(tint)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

// An empty chip in the muted colour measures only its padding: 16 wide.
StatChip::StatChip(QWidget *parent) : StatChip({}, {}, theme::mutedColor(), parent) {}

void StatChip::setIcon(const QString &icon)
{
    if (m_icon == icon)
        return;
    m_icon = icon;
    // Geometry must be updated too: adding or clearing the icon adds or removes 14 points of icon
    // plus gap.
    changed();
    Q_EMIT iconChanged(icon);
}

void StatChip::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    setAccessibleName(text);
    changed();
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
    Q_EMIT textChanged(text);
}

void StatChip::setTint(const QColor &tint)
{
    if (m_tint == tint)
        return;
    m_tint = tint;
    // The tint changes only colour, so no geometry update is needed.
    update();
    Q_EMIT tintChanged(tint);
}

void StatChip::changed()
{
    updateGeometry();
    update();
}

qreal StatChip::textWidth() const
{
    const QFontMetricsF metrics(chipFont());
    const qreal cell = digitCell(metrics);
    qreal width = 0;
    for (const QChar c : m_text)
        width += c.isDigit() ? cell : metrics.horizontalAdvance(c);
    return width;
}

QSize StatChip::sizeHint() const
{
    const QFontMetricsF metrics(chipFont());
    const qreal iconPart = m_icon.isEmpty() ? 0 : iconSide + gap;
    // With an icon, text "12" and a 7-point digit cell: 16 padding + 14 icon and gap + 14 text =
    // 44 wide.
    return QSize(qCeil(padX * 2 + iconPart + textWidth()),
                 qCeil(std::max(metrics.height(), iconSide) + padY * 2));
}

void StatChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.fillPath(theme::capsule(bounds), theme::withOpacity(theme::primaryLabel(), 0.06));
    qreal x = padX;
    if (!m_icon.isEmpty()) {
        symbols::paint(painter, QRectF(x, bounds.center().y() - iconSide / 2, iconSide, iconSide),
                       m_icon, m_tint);
        x += iconSide + gap;
    }
    const QFont font = chipFont();
    const QFontMetricsF metrics(font);
    const qreal cell = digitCell(metrics);
    painter.setFont(font);
    painter.setPen(m_tint);
    // Placing the baseline half of ascent minus descent below the centre centres the glyphs
    // vertically.
    const qreal baseline = bounds.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    // Digits are centred in equal cells; other characters take their own advance.
    for (const QChar c : m_text) {
        const qreal advance = metrics.horizontalAdvance(c);
        if (c.isDigit()) {
            // A digit narrower than the cell gets the slack split evenly on both sides.
            painter.drawText(QPointF(x + (cell - advance) / 2, baseline), QString(c));
            x += cell;
        } else {
            painter.drawText(QPointF(x, baseline), QString(c));
            x += advance;
        }
    }
}
