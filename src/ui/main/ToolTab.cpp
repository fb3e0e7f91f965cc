/*
 * Draws a checkable sidebar tab by hand. The constructor fixes its font, accessible role, cursor
 * and focus behaviour. sizeHint measures the icon slot plus the title, and paintEvent places the
 * accent fill, the centred symbol, the title and the focus ring. Both read the same padding
 * constants, so changing one of them moves the measured size and the drawing together.
 */
#include "ui/main/ToolTab.h"

#include "ui/kit/Accessibility.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

// Shared by sizeHint and paintEvent: iconSlot is the horizontal room kept for the symbol, iconSide
// the side of the symbol drawn centred inside that slot, radius the corner of the selected fill
// and of the focus ring.
constexpr qreal padX = 10, padY = 7, iconSlot = 18, iconSide = 13, gap = 8, radius = 8;

} // namespace

ToolTab::ToolTab(const QString &title, const QString &symbolName, QWidget *parent)
    : QAbstractButton(parent), m_symbolName(symbolName)
{
    setText(title);
    setAccessibleName(title);
    setCheckable(true);
    // One tool is selected at a time: a click on the selected one leaves it selected.
    setAutoExclusive(true);
    a11y::setRole(this, QAccessible::PageTab);
    setFont(theme::systemFont(12, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    // Reached with the keyboard; a click selects without leaving a focus ring behind.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ToolTab::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Left pad, icon slot, gap, title, right pad; e.g. a title 60 wide gives 10 + 18 + 8 + 60 + 10
    // = 106, rounded up by qCeil.
    const qreal width = padX + iconSlot + gap + metrics.horizontalAdvance(text()) + padX;
    // The row is never shorter than the icon slot, even with a small font.
    const qreal height = padY + std::max(metrics.height(), iconSlot) + padY;
    return QSize(qCeil(width), qCeil(height));
}

QSize ToolTab::minimumSizeHint() const
{
    // The minimum equals the full hint, so a layout cannot squeeze the tab below its whole title
    // width.
    return sizeHint();
}

void ToolTab::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const bool selected = isChecked();
    if (selected)
        painter.fillPath(theme::continuousRoundedRect(bounds, radius), theme::accentFill());

    // White on the accent fill while selected, the theme's label colour otherwise; the symbol
    // below picks its own colour the same way but uses the accent when unselected.
    const QColor ink = selected ? QColor(Qt::white) : theme::primaryLabel();
    const QRectF slot(bounds.left() + padX, bounds.top(), iconSlot, bounds.height());
    symbols::paint(painter,
                   QRectF(slot.center().x() - iconSide / 2, slot.center().y() - iconSide / 2,
                          iconSide, iconSide),
                   m_symbolName, selected ? QColor(Qt::white) : theme::accentColor());

    painter.setPen(ink);
    painter.setFont(font());
    const qreal x = slot.right() + gap;
    // The text box runs from just after the icon slot and gap to padX short of the right edge; no
    // elision is applied to a title longer than that.
    painter.drawText(QRectF(x, bounds.top(), bounds.right() - padX - x, bounds.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());

    // Painted last so the ring lies over the selected fill rather than under it.
    if (theme::showsFocusRing(this))
        theme::paintFocusRing(painter, theme::continuousRoundedRect(bounds, radius));
}
