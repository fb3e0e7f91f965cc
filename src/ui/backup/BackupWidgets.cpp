/*
 * Paints small backup-tool widgets by hand with the theme's colours and shapes: a read-only badge,
 * a checkable capsule chip, a removable extension chip, and a frame that can ring the widget it
 * holds. The badge and chips size themselves from their font metrics plus fixed padding, and their
 * fixed size policy keeps that hint as their size. The badge's and frame's setters act only when
 * the value differs, then ask for a repaint. Both chips draw the theme's focus ring on top
 * whenever the theme says focus is shown.
 */
#include "ui/backup/BackupWidgets.h"

#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"

#include <QPainter>
#include <QVBoxLayout>
#include <QPainterPath>

BackupBadge::BackupBadge(QWidget *parent) : QWidget(parent)
{
    setFont(theme::systemFont(8, QFont::Bold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void BackupBadge::setText(const QString &text)
{
    // An equal text returns early, so no relayout or repaint happens for it.
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // The size hint depends on the text width, so the fixed-size badge must ask its layout to
    // measure again; without this it would keep its old width.
    updateGeometry();
    update();
}

QSize BackupBadge::sizeHint() const
{
    const QFontMetrics metrics(font());
    // That is 5 pixels of padding either side of the text and 2 above and below it.
    return QSize(metrics.horizontalAdvance(m_text) + 10, metrics.height() + 4);
}

void BackupBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::withOpacity(theme::accentColor(), 0.15));
    // The capsule is a 15% accent wash behind accent-coloured text.
    painter.drawPath(theme::capsule(QRectF(rect())));
    painter.setPen(theme::accentColor());
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

BackupChip::BackupChip(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    // Being checkable, a click toggles the checked state, which paintEvent reads to choose between
    // the accent fill with white text and a faint wash with label text.
    setCheckable(true);
    setAccessibleName(text);
    setFont(theme::systemFont(10.5, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BackupChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    // That is 10 pixels either side and 5 above and below, so the radius of half the height in
    // paintEvent gives fully round ends.
    return QSize(metrics.horizontalAdvance(text()) + 20, metrics.height() + 10);
}

void BackupChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? theme::accentColor()
                                 : theme::withOpacity(theme::primaryLabel(), 0.07));
    painter.drawPath(theme::continuousRoundedRect(QRectF(rect()), height() / 2.0));
    painter.setPen(isChecked() ? QColor(Qt::white) : theme::primaryLabel());
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (theme::showsFocusRing(this))
        theme::paintFocusRing(painter, theme::continuousRoundedRect(QRectF(rect()), height() / 2.0));
}

BackupExtensionChip::BackupExtensionChip(const QString &extension, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(QStringLiteral(".") + extension);
    setAccessibleName(tr("Remove .%1").arg(extension));
    setFont(theme::systemFont(10, QFont::DemiBold, theme::FontDesign::Monospaced));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BackupExtensionChip::sizeHint() const
{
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
    // The inset of 6 across and 3 down matches the 12 and 6 that sizeHint adds.
    const QRectF inner = QRectF(rect()).adjusted(6, 3, -6, -3);
    const qreal textWidth = QFontMetricsF(font()).horizontalAdvance(text());
    painter.setPen(theme::primaryLabel());
    // The text box is only the measured text width plus one, so the remove mark can be placed
    // right after it.
    painter.drawText(QRectF(inner.left(), inner.top(), textWidth + 1, inner.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
    // The 9 by 9 mark starts 3 after the text and is centred vertically by going up half its size,
    // 4.5.
    const QRectF mark(inner.left() + textWidth + 3, inner.center().y() - 4.5, 9, 9);
    symbols::paint(painter, mark, symbol("xmark.circle.fill"), theme::secondaryLabel());
    if (theme::showsFocusRing(this))
        theme::paintFocusRing(painter, theme::continuousRoundedRect(QRectF(rect()), 6));
}

BackupAttentionFrame::BackupAttentionFrame(QWidget *content, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    // The 2-pixel margin leaves room around the content for the 1.5-pixel ring drawn at the
    // frame's edge.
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
    // Nothing is drawn while no attention is wanted, so the frame shows only its content.
    if (!m_wants)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme::withOpacity(theme::accentColor(), 0.7), 1.5));
    painter.setBrush(Qt::NoBrush);
    // The rect is inset by 0.75, half the pen width, so the whole stroke falls inside the widget
    // instead of half of it being clipped.
    painter.drawPath(theme::continuousRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 8));
}
