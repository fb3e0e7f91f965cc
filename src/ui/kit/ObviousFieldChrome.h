#pragma once

// The frame of a text field that should be obvious: the field drawn plain inside padding 10 × 7 on
// a rounded (radius 8) text background, bordered in the accent at 1.5 while the field has keyboard
// focus and in a faint label colour at 1 otherwise; the border eases between the two over 0.15 s.

#include <QWidget>

class QLineEdit;
class QVariantAnimation;

class ObviousFieldChrome : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool isFocused READ isFocused NOTIFY isFocusedChanged)

public:
    // Takes `content` as its child; the field keeps its text, placeholder and actions.
    explicit ObviousFieldChrome(QLineEdit *content, QWidget *parent = nullptr);

    QLineEdit *content() const { return m_content; }
    // True while the framed field has keyboard focus.
    bool isFocused() const { return m_focused; }

    // The border as drawn now: 0 is the faint 1-wide border, 1 the accent 1.5-wide one.
    qreal focusBlend() const { return m_blend; }
    qreal borderWidth() const;
    QColor borderColour() const;

Q_SIGNALS:
    void isFocusedChanged(bool focused);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setFocused(bool focused);

    QLineEdit *m_content;
    QVariantAnimation *m_animation;
    bool m_focused = false;
    qreal m_blend = 0;
};
