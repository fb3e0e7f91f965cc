#pragma once

// The frame and pieces the tool pages share: a coloured text label, the scrolling column a page
// lays its cards in, and the numbered badge of a form step.

#include "ui/kit/Theme.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace toolpage {

QLabel *textLabel(const QString &text, qreal points, QFont::Weight weight, const QColor &colour,
                  QWidget *parent, theme::FontDesign design = theme::FontDesign::Default);

// Fills `page` with a frameless scroll area (vertical bar always shown, never a horizontal one)
// and returns its content's column: 20 points of margin, 14 between cards.
struct ScrollColumn {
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
