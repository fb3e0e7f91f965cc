#pragma once

// The frame and pieces the tool pages share: a coloured text label, the scrolling column a page
// lays its cards in, and the numbered badge of a form step.

#include "ui/kit/Theme.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace toolpage {

QLabel *textLabel(const QString &text, qreal points, QFont::Weight weight, const QColor &colour,
                  QWidget *parent, theme::FontDesign design = theme::FontDesign::Default);

// Fills `page` with a frameless scroll area (vertical bar always shown, never a horizontal one)
// and makes the content for it, a column with 20 points of margin and 14 between cards. The
// caller hands the content to the scroll area when it has filled it as far as it should be sized
// at first (the scroll area sizes a content it is given to the content's size hint).
struct ScrollColumn {
    QScrollArea *scroll;
    QWidget *content;
    QVBoxLayout *column;
};
ScrollColumn scrollingColumn(QWidget *page);

// The numbered badge of a form step: the number in white on an accent circle.
class StepBadge : public QWidget {
public:
    StepBadge(int number, QWidget *parent, theme::FontDesign design = theme::FontDesign::Default);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_number;
    theme::FontDesign m_design;
};

} // namespace toolpage
