#include "ui/settings/ChipGridLayout.h"

#include <algorithm>

ChipGridLayout::ChipGridLayout(int minimumColumnWidth, int spacing, QWidget *parent)
    : QLayout(parent), m_minimumColumnWidth(minimumColumnWidth), m_spacing(spacing)
{
}

ChipGridLayout::~ChipGridLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

int ChipGridLayout::columnsFor(int width) const
{
    return std::max(1, (width + m_spacing) / (m_minimumColumnWidth + m_spacing));
}

void ChipGridLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *ChipGridLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

QSize ChipGridLayout::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const int width = 5 * m_minimumColumnWidth + 4 * m_spacing + margins.left() + margins.right();
    return QSize(width, heightForWidth(width));
}

QSize ChipGridLayout::minimumSize() const
{
    // The height follows the width through heightForWidth; a single column's height here would
    // make every enclosing scroll area as tall as that.
    const QMargins margins = contentsMargins();
    int rowHeight = 0;
    for (const QLayoutItem *item : m_items)
        rowHeight = std::max(rowHeight, item->sizeHint().height());
    return QSize(m_minimumColumnWidth + margins.left() + margins.right(),
                 rowHeight + margins.top() + margins.bottom());
}

int ChipGridLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

void ChipGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int ChipGridLayout::arrange(const QRect &rect, bool apply) const
{
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    const int columns = columnsFor(area.width());
    const int columnWidth =
        std::max(m_minimumColumnWidth, (area.width() - (columns - 1) * m_spacing) / columns);
    int y = area.top();
    for (int start = 0; start < m_items.size(); start += columns) {
        int rowHeight = 0;
        for (int i = start; i < std::min<int>(start + columns, int(m_items.size())); ++i)
            rowHeight = std::max(rowHeight, m_items[i]->sizeHint().height());
        for (int i = start; apply && i < std::min<int>(start + columns, int(m_items.size())); ++i)
            m_items[i]->setGeometry(QRect(area.left() + (i - start) * (columnWidth + m_spacing), y,
                                          columnWidth, rowHeight));
        y += rowHeight + m_spacing;
    }
    if (!m_items.isEmpty())
        y -= m_spacing;
    return y - area.top() + margins.top() + margins.bottom();
}
