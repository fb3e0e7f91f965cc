/*
 * Shows a help text in a popover beside a small info symbol. Every opening and closing goes
 * through setHovering(), which shows or hides the popover, repaints the dot at full or reduced
 * opacity and emits hoveringChanged. Pointer entry and leaving, a left click, Space, Return and
 * Escape all call it. The popover is built on first show as a parentless tool-tip window holding a
 * wrapped label. An event filter on it clears the hover state when the popover hides without being
 * asked.
 */
#include "ui/kit/InfoDot.h"

#include "ui/kit/Accessibility.h"
#include "ui/kit/PopoverPanel.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int popoverWidth = 260, popoverPadding = 12, dotSide = 11;

} // namespace

InfoDot::InfoDot(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::WhatsThisCursor);
    setAccessibleName(tr("More information"));
    setAccessibleDescription(text);
    // Return and Space open the help, as a button's press.
    a11y::setRole(this, QAccessible::Button);
}

InfoDot::~InfoDot()
{
    // The popover has no parent, so the dot deletes it here; as a QPointer it reads null if it was
    // destroyed already, and deleting null does nothing.
    delete m_popover;
}

void InfoDot::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    setAccessibleDescription(text);
    // Before the first show there is no label yet; showPopover copies m_text into it when it
    // builds the popover.
    if (m_popoverText) {
        m_popoverText->setText(text);
        m_popover->adjustSize();
    }
    Q_EMIT textChanged(text);
}

void InfoDot::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    if (hovering)
        showPopover();
    else
        hidePopover();
    update();
    Q_EMIT hoveringChanged(hovering);
}

void InfoDot::showPopover()
{
    if (!m_popover) {
        // A tool window: it never takes the focus or the pointer from the window beneath.
        m_popover = new PopoverPanel(nullptr);
        m_popover->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
        m_popover->setAttribute(Qt::WA_TranslucentBackground);
        m_popover->setAttribute(Qt::WA_ShowWithoutActivating);
        m_popover->setObjectName(QStringLiteral("infoPopover"));
        auto *layout = new QVBoxLayout(m_popover);
        layout->setContentsMargins(popoverPadding, popoverPadding, popoverPadding, popoverPadding);
        m_popoverText = new QLabel(m_text, m_popover);
        m_popoverText->setWordWrap(true);
        m_popoverText->setFont(theme::systemFont(11.5));
        m_popoverText->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        m_popoverText->setFixedWidth(popoverWidth);
        layout->addWidget(m_popoverText);
        // Watching the popover lets eventFilter notice hides the dot did not ask for.
        m_popover->installEventFilter(this);
    }
    // Sized before placing, since the position below uses the popover's width and height.
    m_popover->adjustSize();
    // Beside the dot on its trailing side, centred on it.
    const QPoint anchor = mapToGlobal(QPoint(layoutDirection() == Qt::RightToLeft ? -4 : width() + 4,
                                             height() / 2));
    // Vertically centred on the anchor: a 60-high popover beside a dot whose middle is at global y
    // 300 gets its top at 270. In right-to-left layouts it extends leftward from 4 left of the
    // dot.
    QPoint topLeft(layoutDirection() == Qt::RightToLeft ? anchor.x() - m_popover->width() : anchor.x(),
                   anchor.y() - m_popover->height() / 2);
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // Only the vertical position is kept on the screen's available area. The std::max keeps
        // the upper bound at or above the top, so a popover taller than the area is pinned to its
        // top rather than handing clamp an inverted range.
        topLeft.setY(std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() - m_popover->height())));
    }
    m_popover->move(topLeft);
    m_popover->show();
}

void InfoDot::hidePopover()
{
    if (m_popover)
        m_popover->hide();
}

// setHovering stores false before hiding, so the Hide it causes finds m_hovering already false and
// does not call it again.
bool InfoDot::eventFilter(QObject *watched, QEvent *event)
{
    // The desktop closed the popover by itself: the dot follows.
    if (watched == m_popover && event->type() == QEvent::Hide && m_hovering)
        setHovering(false);
    return QWidget::eventFilter(watched, event);
}

void InfoDot::enterEvent(QEnterEvent *event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void InfoDot::leaveEvent(QEvent *event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void InfoDot::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a release inside the dot toggles, so pressing and then dragging off changes nothing.
    // Since entry already opened the popover, a click while hovering closes it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        setHovering(!m_hovering);
    QWidget::mouseReleaseEvent(event);
}

void InfoDot::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) {
        setHovering(!m_hovering);
        return;
    }
    // Escape is taken only while the popover is open; otherwise it goes to the base class like any
    // other key.
    if (event->key() == Qt::Key_Escape && m_hovering) {
        setHovering(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

void InfoDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_hovering ? 1.0 : 0.55);
    // The 11-wide symbol is centred in whatever size the layout gives: in the hinted 14×14 it
    // spans 1.5 to 12.5.
    const QRectF dot(QRectF(rect()).center() - QPointF(dotSide / 2.0, dotSide / 2.0),
                     QSizeF(dotSide, dotSide));
    symbols::paint(painter, dot, symbol("info.circle"), theme::secondaryLabel());
}
