/*
 * Implements the card's shared widgets. CardLabel is a plain-text label with one font and colour
 * and three modes chosen by its setters: ordinary QLabel behaviour, single-line middle elision,
 * and a break after a separator onto a second line. Its size hints, height-for-width, cut test and
 * painting all split the text through lines(), so the layout measures the same lines that are
 * drawn. IconLabel recolours a symbol and a CardLabel together. ChipRow keeps the last entry list
 * it built and replaces every chip widget only when a different list arrives.
 */
#include "ui/card/TaskCardParts.h"

#include "ui/card/FlowRow.h"
#include "ui/kit/DetailsChip.h"
#include "ui/kit/StatChip.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

namespace taskcard {

bool animationsWanted()
{
    // Qt::UI_General is the application-wide switch for interface effects; ProgressRing::setLook
    // jumps straight to a new fraction when it is off.
    return QApplication::isEffectEnabled(Qt::UI_General);
}

CardLabel::CardLabel(qreal points, QFont::Weight weight, const QColor &colour, QWidget *parent)
    : QLabel(parent)
{
    setFont(theme::systemFont(points, weight));
    setColour(colour);
    // Plain text, so a file or folder name that looks like markup is shown as typed rather than
    // rendered as rich text.
    setTextFormat(Qt::PlainText);
}

void CardLabel::setColour(const QColor &colour)
{
    QPalette p = palette();
    // An unchanged colour returns before setPalette, so a refresh with the same tone causes no
    // palette change or repaint.
    if (p.color(QPalette::WindowText) == colour)
        return;
    p.setColor(QPalette::WindowText, colour);
    setPalette(p);
}

void CardLabel::setElideMiddle(bool elide)
{
    m_elide = elide;
    // Ignored horizontally lets the layout squeeze the label below its text width; paintEvent then
    // elides the middle to fit.
    if (elide)
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    updateGeometry();
}

void CardLabel::setLetterSpacing(qreal spacing)
{
    QFont f = font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    setFont(f);
}

void CardLabel::display(const QString &text)
{
    // The early return also means no NameChanged event reaches assistive technology when a refresh
    // repeats the same text.
    if (this->text() == text)
        return;
    setText(text);
    setAccessibleName(text);
    // The accessible name follows the text, and the event lets a screen reader pick up the new
    // value.
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void CardLabel::setBreaksAfter(const QString &separator)
{
    m_breakAfter = separator;
    // Preferred both ways replaces an Ignored policy left by setElideMiddle, so the label asks for
    // its full one-line width when there is room.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    updateGeometry();
}

QStringList CardLabel::lines(int width) const
{
    const QString full = text();
    // Only the first occurrence counts, and the separator stays at the end of the first line: "Sat
    // 12 Dec 14:10 – Tue 15 Dec 04:38" with " –" splits into "Sat 12 Dec 14:10 –" and "Tue 15 Dec
    // 04:38".
    const qsizetype at = m_breakAfter.isEmpty() ? -1 : full.indexOf(m_breakAfter);
    // One line when no separator is set, the text lacks it, or the whole text fits;
    // minimumSizeHint passes 0, so any text holding the separator is measured split.
    if (at < 0 || fontMetrics().horizontalAdvance(full) <= width)
        return {full};
    return {full.left(at + m_breakAfter.size()).trimmed(),
            full.mid(at + m_breakAfter.size()).trimmed()};
}

void CardLabel::setWrapsName()
{
    setWordWrap(true);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    updateGeometry();
}

bool CardLabel::isCut() const
{
    const int width = contentsRect().width();
    // Word wrap is turned on by setWrapsName or by the status line's wrapping mode.
    if (wordWrap()) {
        // Wrapped at spaces: cut only where one word is wider than the label.
        for (const QString &word : text().split(QLatin1Char(' ')))
            if (fontMetrics().horizontalAdvance(word) > width)
                return true;
        return false;
    }
    // A label in neither mode lets QLabel lay out its text, and is reported as never cut.
    if (!m_elide && m_breakAfter.isEmpty())
        return false;
    // Each line here is what paintEvent draws; a line still wider than the area is the one it
    // elides.
    for (const QString &line : lines(width))
        if (fontMetrics().horizontalAdvance(line) > width)
            return true;
    return false;
}

QSize CardLabel::minimumSizeHint() const
{
    // The narrowest width of a breakable label is its longer half, plus one spare pixel and the
    // side margins.
    if (!m_breakAfter.isEmpty()) {
        int widest = 0;
        for (const QString &line : lines(0))
            widest = std::max(widest, fontMetrics().horizontalAdvance(line));
        const QMargins margins = contentsMargins();
        return QSize(widest + 1 + margins.left() + margins.right(), heightForWidth(widest + 1));
    }
    if (!m_elide)
        return QLabel::minimumSizeHint();
    // An eliding label may shrink to 20 pixels wide while keeping QLabel's height.
    return QSize(20, QLabel::minimumSizeHint().height());
}

QSize CardLabel::sizeHint() const
{
    if (m_breakAfter.isEmpty())
        return QLabel::sizeHint();
    // The preferred width is the whole text on one line, so a layout with room keeps a range
    // unbroken.
    const QMargins margins = contentsMargins();
    return QSize(fontMetrics().horizontalAdvance(text()) + 1 + margins.left() + margins.right(),
                 fontMetrics().height() + margins.top() + margins.bottom());
}

bool CardLabel::hasHeightForWidth() const
{
    return !m_breakAfter.isEmpty() || QLabel::hasHeightForWidth();
}

int CardLabel::heightForWidth(int width) const
{
    if (m_breakAfter.isEmpty())
        return QLabel::heightForWidth(width);
    const QMargins margins = contentsMargins();
    // Two lines when the text splits at this width, which adds one lineSpacing to a single line's
    // height.
    const qsizetype count = lines(width - margins.left() - margins.right()).size();
    return int(count - 1) * fontMetrics().lineSpacing() + fontMetrics().height() + margins.top() +
           margins.bottom();
}

void CardLabel::paintEvent(QPaintEvent *event)
{
    if (!m_breakAfter.isEmpty()) {
        // Breakable text is painted by hand, one row per line in the label's horizontal alignment,
        // each middle-elided if it is still wider than the area.
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect area = contentsRect();
        const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
        QRect line(area.left(), area.top(), area.width(), fontMetrics().height());
        for (const QString &shown : lines(area.width())) {
            painter.drawText(line, int(horizontal | Qt::AlignVCenter) | Qt::TextSingleLine,
                             fontMetrics().elidedText(shown, Qt::ElideMiddle, area.width()));
            line.translate(0, fontMetrics().lineSpacing());
        }
        return;
    }
    // Wrapped labels and labels without elision keep QLabel's own painting; wrap wins over
    // elision.
    if (!m_elide || wordWrap())
        return QLabel::paintEvent(event);
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect area = contentsRect();
    // Middle elision keeps a long name's start and end, replacing the middle with an ellipsis.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
    painter.drawText(area, int(alignment()) | Qt::TextSingleLine, shown);
}

IconLabel::IconLabel(qreal points, QFont::Weight weight, QWidget *parent)
    : QWidget(parent), m_symbol(new SymbolView({}, points, theme::mutedColor(), this)),
      m_label(new CardLabel(points, weight, theme::mutedColor(), this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row->addWidget(m_label, 1, Qt::AlignVCenter);
}

void IconLabel::display(const QString &icon, const QString &text, const QColor &colour)
{
    // An empty icon hides the symbol, so the text does not sit after a blank slot.
    m_symbol->setVisible(!icon.isEmpty());
    m_symbol->setSymbol(icon);
    m_symbol->setTint(colour);
    m_label->setColour(colour);
    m_label->display(text);
}

ChipRow::ChipRow(bool centred, QWidget *parent)
    : QWidget(parent), m_layout(new FlowRow(centred, 8, this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets the layout give the row more height when its chips flow onto further
    // rows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ChipRow::setEntries(const QList<Entry> &entries)
{
    // m_built lets the first call build even when it is given an empty list, which equals the
    // default m_entries.
    if (m_built && entries == m_entries)
        return;
    m_built = true;
    m_entries = entries;
    // takeAt hands each layout item back to the caller, so both the chip widget and its item are
    // deleted before the row is rebuilt.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_chips.clear();
    for (const Entry &entry : entries) {
        QWidget *chip = nullptr;
        // A chip without help is a plain StatChip; with help, its detail lines are the help split
        // at newlines, as in the failed-file names ProgressSection joins.
        if (entry.help.isEmpty()) {
            chip = new StatChip(entry.chip.icon, entry.chip.text, entry.tint, this);
        } else {
            // Its lines open from the keyboard too, and a screen reader reads them.
            auto *details = new DetailsChip(entry.chip.icon, entry.chip.text, entry.tint, this);
            details->setDetails(entry.chip.text, entry.help.split(QLatin1Char('\n')));
            chip = details;
        }
        m_layout->addWidget(chip);
        m_chips.append(chip);
    }
}

} // namespace taskcard
