#pragma once

// The kit's switch: a capsule with a knob that slides to the trailing end and fills with the
// accent when on. Its state is QAbstractButton's `checked` (signal `toggled`).

#include <QAbstractButton>

class QVariantAnimation;

class Toggle : public QAbstractButton {
    Q_OBJECT

public:
    explicit Toggle(QWidget *parent = nullptr);

    QSize sizeHint() const override { return QSize(32, 18); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &position) const override { return rect().contains(position); }

private:
    QVariantAnimation *m_animation;
    qreal m_position = 0;
};
