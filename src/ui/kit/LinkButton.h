#pragma once

// A plain text button: no chrome, the label alone in the accent ("Change", "Undo"). Only focus the
// keyboard brought here is drawn: a 2-pixel line in the focus ring's colour under the label (a
// ring would cover the letters, which fill the button).

#include <QAbstractButton>

class LinkButton : public QAbstractButton {
    Q_OBJECT
    // The room around the label's line, in all: across and down (4 by 2 unless set).
    Q_PROPERTY(QSize room READ room WRITE setRoom)

public:
    explicit LinkButton(const QString &text, QWidget *parent = nullptr);

    QSize room() const { return m_room; }
    void setRoom(const QSize &room);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize m_room{4, 2};
};
