#pragma once

// A card behind content: a rounded rectangle (radius 14) in the card background with a faint
// shadow and a 1-wide border in the faint accent. It adds no padding: the host gives it a layout
// with the margins it wants.

#include <QPixmap>
#include <QWidget>

class GlassCard : public QWidget {
    Q_OBJECT

public:
    explicit GlassCard(QWidget *parent = nullptr);

    // The card's shape inside `bounds`: the shadow takes the bottom 2 and the sides 1.
    static QRectF cardRect(const QRectF &bounds);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The card drawn once per size and scale; a repaint copies only the part that needs it, so a
    // label changing on a large card costs what the label covers.
    QPixmap m_drawn;
};
