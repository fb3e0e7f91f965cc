#pragma once

// The accent dot that heads the new task sheet and the setup wizard: a 10-wide accent circle over
// a 20-wide soft glow of the accent at 35 %.

#include <QWidget>

class GlowingDot : public QWidget {
    Q_OBJECT

public:
    explicit GlowingDot(QWidget *parent = nullptr);

    QSize sizeHint() const override { return QSize(20, 20); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The dot as the sheets place it.
GlowingDot *glowingDot(QWidget *parent = nullptr);
