#include "ui/main/CardColumn.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Before placing the cards, gives the column the height they need at its width. A card that
// shows its new look lays out every layout up to the column at once, long before the scroll area
// resizes the column to fit; placed in the old height, the cards were squeezed and then placed
// again. Only growing: a column with height to spare fits already, and the scroll area shrinks it.
class GrowingColumn : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;

    void setGeometry(const QRect &rect) override
    {
        QWidget *column = parentWidget();
        const int needed = hasHeightForWidth() ? totalHeightForWidth(rect.width())
                                               : totalMinimumSize().height();
        if (column && needed > rect.height()) {
            // A visible column lays itself out again from its resize; this call is then done.
            column->resize(rect.width(), needed);
            if (geometry() == column->rect())
                return;
            QVBoxLayout::setGeometry(column->rect());
            return;
        }
        QVBoxLayout::setGeometry(rect);
    }
};

} // namespace

QVBoxLayout *addCardColumn(QScrollArea &scroll)
{
    auto *column = new QWidget;
    auto *layout = new GrowingColumn(column);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    layout->addStretch(1);
    scroll.setWidget(column);
    return layout;
}
