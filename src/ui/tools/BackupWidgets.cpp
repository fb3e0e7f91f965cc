/*
 * Small widgets that paint themselves for the backup tool. Each setter returns early when nothing
 * changes, and calls update() only on a real change; sizes come from font metrics or a fixed side.
 * The label elides its full text to its current width on each resize. The spinner's timer advances
 * one step of eight per tick, and it runs only while the spinner is shown.
 */
#include "ui/tools/BackupWidgets.h"

#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"

#include <QPainter>
#include <QVBoxLayout>
#include <QPainterPath>
#include <QTimer>

BackupSymbol::BackupSymbol(const QString &name, qreal size, const QColor &tint, QWidget *parent)
    : QWidget(parent), m_name(name), m_size(size), m_tint(tint)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void BackupSymbol::setSymbol(const QString &name, const QColor &tint)
{
    // Returns early on an unchanged name and tint, so repeated calls cause no repaint.
    if (name == m_name && tint == m_tint)
        return;
    m_name = name;
    m_tint = tint;
    update();
}

QSize BackupSymbol::sizeHint() const
{
    // The side is rounded up, so a size of 13.5 gives a 14 by 14 hint.
    const int side = qCeil(m_size);
    return QSize(side, side);
}

void BackupSymbol::paintEvent(QPaintEvent *)
{
    // An empty name leaves the widget blank.
    if (m_name.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    symbols::paint(painter, QRectF(rect()), m_name, m_tint);
}

BackupElidedLabel::BackupElidedLabel(QWidget *parent) : QLabel(parent)
{
    // Ignored horizontally lets the layout give the label less than its text width, which is what
    // makes elision happen.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

// The accessible name and the tooltip get the full text; only the shown text is cut, at once for
// the current width.
void BackupElidedLabel::setFullText(const QString &text)
{
    m_text = text;
    setAccessibleName(text);
    setToolTip(text);
    elide();
}

QSize BackupElidedLabel::minimumSizeHint() const
{
    // Allows shrinking down to 40 wide and one line high.
    return QSize(40, fontMetrics().height());
}

void BackupElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void BackupElidedLabel::elide()
{
    // Takes a width of at least 40, so a label not yet laid out (width 0) still shows a cut text.
    // It cuts in the middle, so the start and the end stay visible, and it sets the text only when
    // the cut result changes.
    const QString shown = fontMetrics().elidedText(m_text, Qt::ElideMiddle, qMax(width(), 40));
    if (shown != QLabel::text())
        QLabel::setText(shown);
}

BackupBadge::BackupBadge(QWidget *parent) : QWidget(parent)
{
    setFont(theme::systemFont(8, QFont::Bold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void BackupBadge::setText(const QString &text)
{
    // An unchanged text returns here with no relayout.
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // The hint depends on the text width, so the layout is told to ask again.
    updateGeometry();
    update();
}

QSize BackupBadge::sizeHint() const
{
    const QFontMetrics metrics(font());
    // 5 points of padding each side and 2 above and below; a 30-point text gives 40 wide.
    return QSize(metrics.horizontalAdvance(m_text) + 10, metrics.height() + 4);
}

void BackupBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A 15% accent fill under full-accent text.
    painter.setBrush(theme::withOpacity(theme::accentColor(), 0.15));
    painter.drawPath(theme::capsule(QRectF(rect())));
    painter.setPen(theme::accentColor());
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

BackupChip::BackupChip(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    // Checkable, so a click toggles the state that paintEvent reads.
    setCheckable(true);
    setAccessibleName(text);
    setFont(theme::systemFont(10.5, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BackupChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    // 10 points each side; a 40-point title makes a 60-wide chip.
    return QSize(metrics.horizontalAdvance(text()) + 20, metrics.height() + 10);
}

void BackupChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? theme::accentColor()
                                 : theme::withOpacity(theme::primaryLabel(), 0.07));
    // A radius of half the height gives fully round ends.
    painter.drawPath(theme::continuousRoundedRect(QRectF(rect()), height() / 2.0));
    painter.setPen(isChecked() ? QColor(Qt::white) : theme::primaryLabel());
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus()) {
        painter.setPen(QPen(theme::accentColor(), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Inset by 0.75, half the 1.5 pen, so the whole focus ring stays inside the widget.
        painter.drawPath(theme::continuousRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75),
                                                      height() / 2.0));
    }
}

BackupExtensionChip::BackupExtensionChip(const QString &extension, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(QStringLiteral(".") + extension);
    // The accessible name says what a click does, not just the extension.
    setAccessibleName(tr("Remove .%1").arg(extension));
    setFont(theme::systemFont(10, QFont::DemiBold, theme::FontDesign::Monospaced));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BackupExtensionChip::sizeHint() const
{
    // Example: a 30-point ".jpg" gives 30 + 24 = 54, raised to 62; a 50-point text gives 74.
    const QFontMetrics metrics(font());
    // Text, 3 before the 8-point mark, 6 either side; at least the grid's 62.
    return QSize(qMax(62, metrics.horizontalAdvance(text()) + 3 + 9 + 12), metrics.height() + 6);
}

void BackupExtensionChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::withOpacity(theme::primaryLabel(), 0.06));
    painter.drawPath(theme::continuousRoundedRect(QRectF(rect()), 6));
    // The same 6 and 3 inset the size hint reserves.
    const QRectF inner = QRectF(rect()).adjusted(6, 3, -6, -3);
    const qreal textWidth = QFontMetricsF(font()).horizontalAdvance(text());
    painter.setPen(theme::primaryLabel());
    // One extra point of width keeps the last glyph from being clipped.
    painter.drawText(QRectF(inner.left(), inner.top(), textWidth + 1, inner.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
    // A 9 by 9 mark, 3 points after the text and centred on the inner rect's middle.
    const QRectF mark(inner.left() + textWidth + 3, inner.center().y() - 4.5, 9, 9);
    symbols::paint(painter, mark, symbol("xmark.circle.fill"), theme::secondaryLabel());
    if (hasFocus()) {
        painter.setPen(QPen(theme::accentColor(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(theme::continuousRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6));
    }
}

BackupAttentionFrame::BackupAttentionFrame(QWidget *content, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    // The 2-point margin leaves room for the 1.5 ring drawn around the content.
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(content);
}

void BackupAttentionFrame::setWantsAttention(bool wants)
{
    if (wants == m_wants)
        return;
    m_wants = wants;
    update();
}

void BackupAttentionFrame::paintEvent(QPaintEvent *)
{
    // Nothing is painted without attention, so the frame is invisible then.
    if (!m_wants)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme::withOpacity(theme::accentColor(), 0.7), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(theme::continuousRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 8));
}

BackupSpinner::BackupSpinner(QWidget *parent) : QWidget(parent), m_timer(new QTimer(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // At 80 ms per step, one turn of eight steps takes 640 ms.
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 8;
        update();
    });
}

void BackupSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const qreal radius = qMin(width(), height()) / 2.0 - 1.5;
    for (int i = 0; i < 8; ++i) {
        const qreal angle = (i * 45.0) * M_PI / 180.0;
        // A spoke's age is how many steps ago it was lit. Example: at step 3, spoke 3 has age 0
        // and alpha 1.0, spoke 2 has age 1 and 0.89, and spoke 4 has age 7 and 0.23.
        const int age = (m_step - i + 8) % 8;
        QColor colour = theme::secondaryLabel();
        colour.setAlphaF(1.0 - age * 0.11);
        painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
        const QPointF direction(std::sin(angle), -std::cos(angle));
        // Each spoke runs from 45% of the radius out to the full radius, leaving the centre empty.
        painter.drawLine(centre + direction * radius * 0.45, centre + direction * radius);
    }
}

void BackupSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The timer starts on show and stops on hide, so a hidden spinner uses no ticks.
    m_timer->start();
}

void BackupSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}
