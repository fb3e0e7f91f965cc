#pragma once

// A scroll bar that keeps the pictures of its recent looks. The card list's bar is redrawn each
// time a card grows or shrinks, as copies start and end, and the style's groove gradient the
// height of the window goes to Qt's shared threads in slices while the window's thread waits for
// them: under load that took several frames each time. A look seen before (the same style, size,
// range, position, state and palette), in this bar or another, is one copy of its picture: the
// next copy with the same cards goes through the same few looks. The picture is kept only where
// the style paints the bar opaque, so it lands on the window exactly as the style's own drawing;
// a bar under the pointer is drawn by the style as always.

#include <QScrollBar>

class CachedScrollBar : public QScrollBar {
    Q_OBJECT

public:
    explicit CachedScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

    // Pictures drawn by the style so far, for tests.
    int picturesDrawn() const { return m_drawn; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int m_drawn = 0;
    bool m_seeThrough = false;
};
