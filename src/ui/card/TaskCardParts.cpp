#include "ui/card/TaskCardParts.h"

#include "ui/kit/DetailsChip.h"
#include "ui/kit/StatChip.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>

namespace taskcard {

bool animationsWanted()
{
    return QApplication::isEffectEnabled(Qt::UI_General);
}

CardLabel::CardLabel(qreal points, QFont::Weight weight, const QColor &colour, QWidget *parent)
    : QLabel(parent)
{
    setFont(theme::systemFont(points, weight));
    setColour(colour);
    setTextFormat(Qt::PlainText);
}

void CardLabel::setColour(const QColor &colour)
{
    QPalette p = palette();
    if (p.color(QPalette::WindowText) == colour)
        return;
    p.setColor(QPalette::WindowText, colour);
    setPalette(p);
}

void CardLabel::setElideMiddle(bool elide)
{
    m_elide = elide;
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
    if (this->text() == text)
        return;
    setText(text);
    setAccessibleName(text);
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

QSize CardLabel::minimumSizeHint() const
{
    if (!m_elide)
        return QLabel::minimumSizeHint();
    return QSize(20, QLabel::minimumSizeHint().height());
}

void CardLabel::paintEvent(QPaintEvent *event)
{
    if (!m_elide || wordWrap())
        return QLabel::paintEvent(event);
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect area = contentsRect();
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
    m_symbol->setVisible(!icon.isEmpty());
    m_symbol->setSymbol(icon);
    m_symbol->setTint(colour);
    m_label->setColour(colour);
    m_label->display(text);
}

ChipRow::ChipRow(bool centred, QWidget *parent)
    : QWidget(parent), m_layout(new QHBoxLayout(this)), m_centred(centred)
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
}

void ChipRow::setEntries(const QList<Entry> &entries)
{
    if (m_built && entries == m_entries)
        return;
    m_built = true;
    m_entries = entries;
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_chips.clear();
    if (m_centred)
        m_layout->addStretch(1);
    for (const Entry &entry : entries) {
        QWidget *chip = nullptr;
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
    m_layout->addStretch(1);
}

} // namespace taskcard
