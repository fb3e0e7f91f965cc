#pragma once

// The small indeterminate spinner of every window: twelve spokes in a square of `side`, the
// brightest at the turning angle. It turns only while it is visible.

#include <QWidget>

class Spinner : public QWidget {
    Q_OBJECT

public:
    explicit Spinner(qreal side, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    qreal m_side;
    int m_timer = 0;
    int m_angle = 0;
};
