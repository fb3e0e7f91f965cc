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
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int popoverWidth = 320, popoverPadding = 12, visibleRows = 8;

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
        m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
        m_list->addItems(m_lines);
        m_list->setFixedWidth(popoverWidth);
        const int rowHeight = m_list->sizeHintForRow(0) > 0 ? m_list->sizeHintForRow(0) : 18;
        m_list->setFixedHeight(rowHeight * std::min<int>(std::max<qsizetype>(m_lines.size(), 1), visibleRows) + 4);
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
