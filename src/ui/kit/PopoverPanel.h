#pragma once

// The face of the kit's popovers (the help dot's text, a chip's list of failed files): a rounded
// panel in the card background with a faint border.

#include "ui/kit/Theme.h"

#include <QPainter>
#include <QWidget>

class PopoverPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(theme::withOpacity(theme::primaryLabel(), 0.15), 1));
        painter.setBrush(theme::cardBackground());
        painter.drawPath(theme::continuousRoundedRect(bounds, 8));
    }
};
