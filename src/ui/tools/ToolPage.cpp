/*
 * Builds the shared pieces of the tool pages. textLabel returns a QLabel with a theme font and its
 * own text colour. scrollingColumn fills a page with a scroll area and returns the content column,
 * not yet attached to it. StepBadge paints its number on an accent disc.
 */
#include "ui/tools/ToolPage.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace toolpage {

QLabel *textLabel(const QString &text, qreal points, QFont::Weight weight, const QColor &colour,
                  QWidget *parent, theme::FontDesign design)
{
    auto *label = new QLabel(text, parent);
    label->setFont(theme::systemFont(points, weight, design));
    // The colour goes into the label's own copy of its palette, under the WindowText role that a
    // QLabel draws its text with.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

ScrollColumn scrollingColumn(QWidget *page)
{
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(page);
    scroll->setFocusPolicy(Qt::NoFocus); // its controls take the focus; it follows them
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    // The content is only parented to the scroll area here, not set as its widget. The returned
    // struct carries all three pieces so the caller can do that later.
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    return {scroll, content, column};
}

StepBadge::StepBadge(int number, QWidget *parent, theme::FontDesign design)
    : QWidget(parent), m_number(number), m_design(design)
{
    // Fixing the size at 18 by 18 makes the ellipse drawn over rect() a circle.
    setFixedSize(18, 18);
}

void StepBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::accentColor());
    painter.drawEllipse(QRectF(rect()));
    painter.setPen(Qt::white);
    painter.setFont(theme::systemFont(11, QFont::Bold, m_design));
    painter.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
}

} // namespace toolpage
