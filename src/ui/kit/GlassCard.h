#pragma once

// A card behind content: a rounded rectangle (radius 14) in the card background with a faint
// shadow and a 1-wide border in the faint accent. It adds no padding: the host gives it a layout
// with the margins it wants.

#include <QWidget>

class QPainter;

class GlassCard : public QWidget {
    Q_OBJECT

public:
    explicit GlassCard(QWidget *parent = nullptr);

    // The card's shape inside `bounds`: the shadow takes the bottom 2 and the sides 1.
    static QRectF cardRect(const QRectF &bounds);
    // Draws the whole card (shadow, body, border) filling `bounds`.
    static void paintCard(QPainter &painter, const QRectF &bounds);

protected:
    // Drawn from nine pieces of one small card made once: a repaint costs copies whatever the
    // card's size, so a label changing on a large card costs what the label covers.
    void paintEvent(QPaintEvent *event) override;
};
