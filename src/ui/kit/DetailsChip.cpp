#include "ui/kit/DetailsChip.h"

#include "ui/kit/Accessibility.h"
#include "ui/kit/PopoverPanel.h"
#include "ui/kit/StatChip.h"
#include "ui/kit/Theme.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int popoverWidth = 320, popoverPadding = 12, visibleRows = 8;

// The item box of the list's style below, and room for the margins the view keeps round a text.
constexpr int itemBorder = 2, itemPaddingX = 4, itemPaddingY = 2, textSlack = 8;

// The height of `text` wrapped as the view wraps it: at word boundaries, or anywhere in a word
// longer than the line.
int wrappedHeight(const QFont &font, const QString &text, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetrics metrics(font);
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return std::max(lines, 1) * metrics.lineSpacing();
}

QString css(const QColor &colour)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

// The list in the kit's look rather than the desktop's selection colour: rows on the popover's
// own surface, the chosen row in a soft accent wash with the label colour (readable in light and
// dark), and the row the keyboard is on ringed in the focus ring's colour while the list has the
// focus. The popover is made anew each time it opens, so the colours follow the current theme.
QString listStyle()
{
    const bool dark = theme::windowBackground().lightnessF() < 0.5;
    return QStringLiteral("QListWidget { background: transparent; outline: 0; color: %1; }"
                          "QListWidget::item { border: %4px solid transparent; border-radius: 6px;"
                          " padding: %5px %6px; color: %1; }"
                          "QListWidget::item:selected { background: %2; color: %1; }"
                          "QListWidget::item:selected:focus { border-color: %3; }")
        .arg(css(theme::primaryLabel()),
             css(theme::withOpacity(theme::accentColor(), dark ? 0.35 : 0.22)),
             css(theme::focusRing()), QString::number(itemBorder), QString::number(itemPaddingY),
             QString::number(itemPaddingX));
}

} // namespace

DetailsChip::DetailsChip(const QString &icon, const QString &text, const QColor &tint,
                         QWidget *parent)
    : QAbstractButton(parent), m_chip(new StatChip(icon, text, tint, this))
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_chip);
    // The chip only shows; every click lands here.
    m_chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    a11y::setRole(this, QAccessible::Button);
    connect(this, &QAbstractButton::clicked, this, &DetailsChip::showPopover);
}

void DetailsChip::setDetails(const QString &heading, const QStringList &lines)
{
    m_heading = heading;
    m_lines = lines;
    const QString joined = lines.join(QLatin1Char('\n'));
    setToolTip(joined);
    setAccessibleDescription(joined);
    if (m_popover) {
        m_popover->close();
        m_popover->deleteLater();
    }
}

QListWidget *DetailsChip::list() const
{
    return m_list;
}

QSize DetailsChip::sizeHint() const
{
    return m_chip->sizeHint();
}

void DetailsChip::paintEvent(QPaintEvent *)
{
    if (!theme::showsFocusRing(this))
        return;
    QPainter painter(this);
    theme::paintFocusRing(painter, theme::capsule(QRectF(rect())));
}

void DetailsChip::showPopover()
{
    if (!m_popover) {
        // A popup: it takes the keyboard while open and closes on Escape or a click elsewhere.
        auto *panel = new PopoverPanel(this);
        panel->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
        panel->setAttribute(Qt::WA_TranslucentBackground);
        panel->setAttribute(Qt::WA_DeleteOnClose);
        panel->setObjectName(QStringLiteral("detailsPopover"));
        a11y::setRole(panel, QAccessible::Dialog);
        panel->setAccessibleName(m_heading);
        auto *column = new QVBoxLayout(panel);
        column->setContentsMargins(popoverPadding, popoverPadding, popoverPadding, popoverPadding);
        column->setSpacing(8);
        // Exactly as tall as the heading and the rows: no gap left over above or below.
        column->setSizeConstraint(QLayout::SetFixedSize);
        auto *heading = new QLabel(m_heading, panel);
        heading->setFont(theme::systemFont(12, QFont::DemiBold));
        column->addWidget(heading);
        m_list = new QListWidget(panel);
        m_list->setObjectName(QStringLiteral("detailsList"));
        m_list->setAccessibleName(m_heading);
        m_list->setFrameShape(QFrame::NoFrame);
        m_list->setWordWrap(true);
        m_list->setTextElideMode(Qt::ElideNone);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setFont(theme::systemFont(11.5));
        m_list->viewport()->setAutoFillBackground(false);
        m_list->setStyleSheet(listStyle());
        m_list->addItems(m_lines);
        m_list->setFixedWidth(popoverWidth);
        // Each row as tall as its line wrapped to the list's width: a long path or reason shows
        // whole rather than cut off. The view does not work that out for itself.
        const int scrollBar = m_lines.size() > visibleRows
                                  ? m_list->verticalScrollBar()->sizeHint().width()
                                  : 0;
        const int textWidth = popoverWidth - scrollBar - 2 * (itemBorder + itemPaddingX) - textSlack;
        int shownHeight = 0;
        for (int row = 0; row < m_list->count(); ++row) {
            QListWidgetItem *item = m_list->item(row);
            const int height = wrappedHeight(m_list->font(), item->text(), textWidth) +
                               2 * (itemBorder + itemPaddingY);
            item->setSizeHint(QSize(popoverWidth - scrollBar, height));
            if (row < visibleRows)
                shownHeight += height;
        }
        m_list->setFixedHeight(std::max(shownHeight, 18) + 4);
        if (!m_lines.isEmpty())
            m_list->setCurrentRow(0);
        column->addWidget(m_list);
        m_popover = panel;
    }
    m_popover->adjustSize();
    QPoint topLeft = mapToGlobal(QPoint(0, height() + 4));
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        topLeft.setX(std::clamp(topLeft.x(), area.left(),
                                std::max(area.left(), area.right() - m_popover->width())));
        topLeft.setY(std::clamp(topLeft.y(), area.top(),
                                std::max(area.top(), area.bottom() - m_popover->height())));
    }
    m_popover->move(topLeft);
    m_popover->show();
    m_list->setFocus(Qt::PopupFocusReason);
}
