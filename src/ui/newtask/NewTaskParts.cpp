/*
 * Paints each small control of the new-task sheet directly with QPainter instead of styling stock
 * widgets. Shared helpers measure one line of text, rounded up to whole pixels, and draw a line
 * elided to a rectangle, so each class's sizeHint and paintEvent agree on the heights they add up.
 * The buttons dim to 0.7 opacity while held down and draw the theme's focus ring only when the
 * theme reports one is due. NewTaskWhiteCard's static cardRect and paintCard are reused by
 * NewTaskManualCard, so both cards get the same inset, corner and shadow.
 */
#include "ui/newtask/NewTaskParts.h"

#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

// Corner radius of the source rows, used for the fill, the selected border and the focus ring so
// all three line up.
constexpr qreal rowRadius = 12;

// The text's one-line width in the font, rounded up.
int textWidth(const QFont &font, const QString &text)
{
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

// One text line's height rounded up to whole pixels; the sizeHint methods below build their
// heights by adding these.
int lineHeight(const QFont &font)
{
    return int(std::ceil(QFontMetricsF(font).height()));
}

// The text is elided to the rectangle's width before drawing, so it never runs under a
// neighbouring symbol; it is vertically centred, so a box taller than the line leaves equal room
// above and below.
void drawLine(QPainter &painter, const QRectF &rect, const QFont &font, const QColor &colour,
              const QString &text, Qt::TextElideMode elide = Qt::ElideRight)
{
    painter.setFont(font);
    painter.setPen(colour);
    const QString shown = QFontMetricsF(font).elidedText(text, elide, rect.width());
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

// Black at the given alpha; used for text on the white cards and for each layer of the card
// shadow.
QColor blackAt(qreal opacity)
{
    return QColor::fromRgbF(0, 0, 0, float(opacity));
}

} // namespace

NewTaskSymbol::NewTaskSymbol(const QString &name, qreal size, const QColor &tint, int frameWidth,
                             QWidget *parent)
    : QWidget(parent), m_name(name), m_size(size), m_tint(tint)
{
    // The rounded-up symbol size plus 2; e.g. size 10.5 gives 11 + 2 = 13.
    const int side = int(std::ceil(size)) + 2;
    // frameWidth only widens the frame when larger than that side: 0 keeps it square, while 24
    // with size 15 gives 24 by 17, which lines up symbols of different sizes in the card rows.
    setFixedSize(std::max(frameWidth, side), side);
    // Mouse events pass through to the widget underneath, so a symbol placed inside a button never
    // takes its clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void NewTaskSymbol::setSymbol(const QString &name)
{
    // Same name means no repaint; tint and rotation always repaint.
    if (m_name == name)
        return;
    m_name = name;
    update();
}

void NewTaskSymbol::setTint(const QColor &tint)
{
    m_tint = tint;
    update();
}

void NewTaskSymbol::setRotation(qreal degrees)
{
    m_rotation = degrees;
    update();
}

void NewTaskSymbol::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The painter is moved to the frame's centre before rotating, so setRotation turns the symbol
    // about its own middle and it stays in place.
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.rotate(m_rotation);
    symbols::paint(painter, QRectF(-m_size / 2, -m_size / 2, m_size, m_size), m_name, m_tint);
}

NewTaskIconButton::NewTaskIconButton(const QString &symbolName, qreal size, const QColor &tint,
                                     const QColor &circle, qreal padding,
                                     const QString &accessibleName, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbolName), m_size(size), m_tint(tint), m_circle(circle),
      m_padding(padding)
{
    setAccessibleName(accessibleName);
    setToolTip(accessibleName);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Fixed to the hint so layouts never stretch the circle into an oval.
    setFixedSize(sizeHint());
}

QSize NewTaskIconButton::sizeHint() const
{
    // Symbol plus padding on both sides, rounded up; e.g. size 11 and padding 7 give 25 by 25.
    const int side = int(std::ceil(m_size + 2 * m_padding));
    return {side, side};
}

void NewTaskIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        painter.setOpacity(0.7);
    const QRectF bounds = rect();
    // A fully transparent circle colour means no circle at all, as for the buttons given
    // Qt::transparent.
    if (m_circle.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_circle);
        painter.drawEllipse(bounds);
    }
    if (theme::showsFocusRing(this)) {
        QPainterPath circle;
        circle.addEllipse(bounds);
        theme::paintFocusRing(painter, circle);
    }
    // The symbol keeps its own size centred in the widget; padding only enlarges the circle and
    // the hit area around it.
    const QRectF icon(bounds.center() - QPointF(m_size / 2, m_size / 2), QSizeF(m_size, m_size));
    symbols::paint(painter, icon, m_symbol, m_tint);
}

NewTaskStepHeader::NewTaskStepHeader(int number, const QString &title, QWidget *parent)
    : QWidget(parent), m_number(number), m_title(title)
{
    setFont(theme::systemFont(14, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The accessible name carries the number with the title, e.g. "2. Where do you want to copy it
    // to?".
    setAccessibleName(QStringLiteral("%1. %2").arg(number).arg(title));
}

void NewTaskStepHeader::setNumber(int number)
{
    // An unchanged number does nothing; a new one updates the badge and the accessible name
    // together, while the title stays as constructed.
    if (m_number == number)
        return;
    m_number = number;
    setAccessibleName(QStringLiteral("%1. %2").arg(number).arg(m_title));
    update();
}

QSize NewTaskStepHeader::sizeHint() const
{
    // Width is badge 18 + gap 8 + title; height is the taller of the badge and one line of the
    // header font.
    return {18 + 8 + textWidth(font(), m_title), std::max(18, lineHeight(font()))};
}

void NewTaskStepHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The badge is centred vertically in whatever height the layout gives.
    const QRectF badge(0, (height() - 18) / 2.0, 18, 18);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::accentColor());
    painter.drawEllipse(badge);
    painter.setFont(theme::systemFont(11, QFont::Bold, theme::FontDesign::Rounded));
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, QString::number(m_number));
    // The title starts at 26 = badge 18 + gap 8, the same sum sizeHint uses, and is elided on the
    // right if the width runs short.
    drawLine(painter, QRectF(26, 0, width() - 26, height()), font(), theme::primaryLabel(),
             m_title);
}

NewTaskElidedLabel::NewTaskElidedLabel(const QFont &font, const QColor &colour, QWidget *parent)
    : QWidget(parent), m_colour(colour)
{
    setFont(font);
    // Ignored horizontally lets layouts give the label any width, even below its text; paintEvent
    // then truncates in the middle.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void NewTaskElidedLabel::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    setAccessibleName(text);
    // New text changes sizeHint, so the layout is asked to measure again before the repaint.
    updateGeometry();
    update();
}

QSize NewTaskElidedLabel::sizeHint() const
{
    // Preferred size is the whole text on one line.
    return {textWidth(font(), m_text), lineHeight(font())};
}

QSize NewTaskElidedLabel::minimumSizeHint() const
{
    // Width 0 allows shrinking all the way; the height always stays one line.
    return {0, lineHeight(font())};
}

void NewTaskElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawLine(painter, rect(), font(), m_colour, m_text, Qt::ElideMiddle);
}

NewTaskSourceRow::NewTaskSourceRow(const QString &symbolName, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbolName)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Source rows are plain buttons; their selected look comes from setSelected, not from Qt's
    // checked state.
    setCheckable(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void NewTaskSourceRow::setTitle(const QString &title)
{
    m_title = title;
    setAccessibleName(title);
    update();
}

void NewTaskSourceRow::setSubtitle(const QString &subtitle)
{
    // Only a subtitle appearing or disappearing changes the row's height in sizeHint, so the
    // layout is re-queried just then; a change of wording alone only repaints.
    if (m_subtitle.isEmpty() != subtitle.isEmpty())
        updateGeometry();
    m_subtitle = subtitle;
    setAccessibleDescription(subtitle);
    update();
}

void NewTaskSourceRow::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize NewTaskSourceRow::sizeHint() const
{
    int text = lineHeight(theme::systemFont(12.5, QFont::DemiBold));
    if (!m_subtitle.isEmpty())
        text += 1 + lineHeight(theme::systemFont(10.5));
    // Example: a title line of 16 and a subtitle line of 13 make 16 + 1 + 13 = 30, so the row is
    // 48; with no subtitle the floor of 24 gives 42.
    return {200, std::max(text, 24) + 18};
}

void NewTaskSourceRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        painter.setOpacity(0.7);
    // Inset by half a pixel so the 1-pixel selected border falls on whole pixels and is not cut
    // off at the widget's edges.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = theme::continuousRoundedRect(bounds, rowRadius);
    painter.fillPath(shape, m_selected ? theme::withOpacity(theme::accentColor(), 0.15)
                                       : theme::cardBackground());
    if (m_selected)
        painter.strokePath(shape, QPen(theme::accentSoft(), 1));
    if (theme::showsFocusRing(this))
        theme::paintFocusRing(painter, theme::continuousRoundedRect(QRectF(rect()), rowRadius));

    const qreal left = 12;
    // A 15-pixel symbol centred in a 24-wide slot that begins 12 from the left edge.
    symbols::paint(painter, QRectF(left + 12 - 7.5, height() / 2.0 - 7.5, 15, 15), m_symbol,
                   theme::accentColor());
    // Text starts after the 12 margin, the 24 symbol slot and a 10 gap, at x = 46.
    const qreal textLeft = left + 24 + 10;
    // Text stops before the 12 right margin, the 14 check mark and a 10 gap.
    const qreal textRight = width() - 12 - 14 - 10;
    const QFont titleFont = theme::systemFont(12.5, QFont::DemiBold);
    const QFont subtitleFont = theme::systemFont(10.5);
    const int titleHeight = lineHeight(titleFont);
    // The 1 added to the subtitle height is the gap between the two lines.
    const int subtitleHeight = m_subtitle.isEmpty() ? 0 : 1 + lineHeight(subtitleFont);
    // Title and optional subtitle are centred as one block in the row's height.
    const qreal top = (height() - titleHeight - subtitleHeight) / 2.0;
    drawLine(painter, QRectF(textLeft, top, textRight - textLeft, titleHeight), titleFont,
             theme::primaryLabel(), m_title);
    if (!m_subtitle.isEmpty())
        drawLine(painter,
                 QRectF(textLeft, top + titleHeight + 1, textRight - textLeft, subtitleHeight - 1),
                 subtitleFont, theme::mutedColor(), m_subtitle, Qt::ElideMiddle);
    // The mark is 14 square, 12 in from the right and vertically centred: a filled check when
    // selected, a faint empty circle otherwise.
    const QRectF mark(width() - 12 - 14, height() / 2.0 - 7, 14, 14);
    if (m_selected)
        symbols::paint(painter, mark, symbol("checkmark.circle.fill"), theme::accentColor());
    else
        symbols::paint(painter, mark, symbol("circle"),
                       theme::withOpacity(theme::primaryLabel(), 0.25));
}

NewTaskPresetRow::NewTaskPresetRow(const QString &name, const QString &summary, QWidget *parent)
    : QAbstractButton(parent), m_summary(summary)
{
    setText(name);
    setAccessibleName(name);
    setAccessibleDescription(summary);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize NewTaskPresetRow::sizeHint() const
{
    // Name line plus summary line plus 10 above and 10 below.
    return {200, lineHeight(theme::systemFont(13.5, QFont::Bold)) +
                     lineHeight(theme::systemFont(10.5)) + 20};
}

void NewTaskPresetRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        painter.setOpacity(0.7);
    const QPainterPath shape = theme::continuousRoundedRect(QRectF(rect()), 11);
    // The accent wash is 0.1 normally and 0.16 while the pointer is over the row.
    painter.fillPath(shape, theme::withOpacity(theme::accentColor(), underMouse() ? 0.16 : 0.1));
    if (theme::showsFocusRing(this))
        theme::paintFocusRing(painter, shape);
    const QFont nameFont = theme::systemFont(13.5, QFont::Bold);
    const QFont summaryFont = theme::systemFont(10.5);
    // Width left for text after the 12 left and 12 right margins, the 19-pixel arrow and an 8 gap.
    const qreal textWidthAvailable = width() - 24 - 19 - 8;
    const int nameHeight = lineHeight(nameFont);
    drawLine(painter, QRectF(12, 10, textWidthAvailable, nameHeight), nameFont, blackAt(0.8),
             text());
    // The summary sits directly under the name line, starting at 10 + name height.
    drawLine(painter, QRectF(12, 10 + nameHeight, textWidthAvailable, lineHeight(summaryFont)),
             summaryFont, blackAt(0.45), m_summary);
    symbols::paint(painter, QRectF(width() - 12 - 19, height() / 2.0 - 9.5, 19, 19),
                   symbol("arrow.right.circle.fill"), theme::accentColor());
}

NewTaskWhiteCard::NewTaskWhiteCard(QWidget *parent) : QWidget(parent) {}

// Example: bounds of 400 by 100 give a card from (6, 2) to (394, 88), i.e. 388 by 86, so 14 of
// height and 12 of width go to shadow room.
QRectF NewTaskWhiteCard::cardRect(const QRectF &bounds)
{
    // The shadow (radius 12, 5 down) needs room around the card.
    return bounds.adjusted(6, 2, -6, -12);
}

void NewTaskWhiteCard::paintCard(QPainter &painter, const QRectF &bounds)
{
    const QRectF card = cardRect(bounds);
    painter.setPen(Qt::NoPen);
    // A soft shadow of black at 0.2: layered, widening rings under the card, offset 5 down.
    for (int ring = 6; ring >= 1; --ring) {
        // Six rings, each 1 larger and rounder than the last; the widest is drawn first, and since
        // every ring covers the area under the card, the translucent layers pile up darkest near
        // the card and fade outward.
        const qreal spread = ring * 1.0;
        painter.setBrush(blackAt(0.2 / 6.0));
        painter.drawPath(theme::continuousRoundedRect(
            card.translated(0, 5).adjusted(-spread, -spread, spread, spread), 18 + spread));
    }
    // The white card is painted last so it covers the shadow layers directly beneath it.
    painter.setBrush(Qt::white);
    painter.drawPath(theme::continuousRoundedRect(card, 18));
}

void NewTaskWhiteCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCard(painter, rect());
}

NewTaskManualCard::NewTaskManualCard(QWidget *parent) : QAbstractButton(parent)
{
    // The title and the accessible description are also what paintEvent draws as the two text
    // lines.
    setText(QStringLiteral("Manual Copy"));
    setAccessibleName(text());
    setAccessibleDescription(QStringLiteral("Choose every destination for this task"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize NewTaskManualCard::sizeHint() const
{
    // Measures the shadow room on a sample rect: 100 - 86 = 14, the same for any size since
    // cardRect subtracts fixed amounts.
    const QRectF inner = NewTaskWhiteCard::cardRect(QRectF(0, 0, 400, 100));
    const int content =
        lineHeight(theme::systemFont(17, QFont::Black, theme::FontDesign::Rounded)) +
        lineHeight(theme::systemFont(10.5));
    // Height = title line + subtitle line + 16 above and below the content + the 14 of shadow
    // room.
    return {200, content + 32 + int(100 - inner.height())};
}

void NewTaskManualCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        painter.setOpacity(0.7);
    // The card and its shadow come from the shared painter, so this card matches the preset card.
    NewTaskWhiteCard::paintCard(painter, rect());
    // Content area 16 in from the card on every side.
    const QRectF card = NewTaskWhiteCard::cardRect(rect()).adjusted(16, 16, -16, -16);
    if (theme::showsFocusRing(this))
        theme::paintFocusRing(painter,
                              theme::continuousRoundedRect(NewTaskWhiteCard::cardRect(rect()), 18));
    symbols::paint(painter, QRectF(card.left(), card.center().y() - 10.5, 21, 21),
                   symbol("hand.point.up.left.fill"), theme::accentColor());
    const QFont titleFont = theme::systemFont(17, QFont::Black, theme::FontDesign::Rounded);
    const QFont subtitleFont = theme::systemFont(10.5);
    const qreal textLeft = card.left() + 21 + 12;
    // Text ends before the 19-pixel arrow and a 12 gap on the right.
    const qreal textWidthAvailable = card.right() - 19 - 12 - textLeft;
    const int titleHeight = lineHeight(titleFont);
    // Title and subtitle are centred together on the card's vertical middle.
    const qreal top = card.center().y() - (titleHeight + lineHeight(subtitleFont)) / 2.0;
    drawLine(painter, QRectF(textLeft, top, textWidthAvailable, titleHeight), titleFont,
             blackAt(0.8), text());
    drawLine(painter,
             QRectF(textLeft, top + titleHeight, textWidthAvailable, lineHeight(subtitleFont)),
             subtitleFont, blackAt(0.45), accessibleDescription());
    symbols::paint(painter, QRectF(card.right() - 19, card.center().y() - 9.5, 19, 19),
                   symbol("arrow.right.circle.fill"), theme::accentColor());
}
