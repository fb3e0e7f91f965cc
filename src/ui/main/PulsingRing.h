#pragma once

// The ring that breathes out of the empty state's card emblem: an accent circle that grows from
// 130 to 175 across while it fades from 0.45 to nothing, easing out over 2.2 s, and starts again,
// for as long as it is shown. Each appearance starts it afresh.

#include <QWidget>

class QVariantAnimation;

class PulsingRing : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool animate READ animate NOTIFY animateChanged)
    Q_PROPERTY(qreal progress READ progress NOTIFY progressChanged)

public:
    static constexpr qreal restDiameter = 130;
    static constexpr qreal pulseDiameter = 175;
    static constexpr qreal restOpacity = 0.45;
    static constexpr qreal lineWidth = 2;
    static constexpr int cycleMs = 2200;

    explicit PulsingRing(QWidget *parent = nullptr);

    // Whether the ring is pulsing (from its appearance until it is hidden).
    bool animate() const { return m_animate; }
    // How far the current pulse has gone, eased: 0 at rest, 1 at its widest.
    qreal progress() const { return m_progress; }
    qreal diameter() const;
    qreal opacity() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void animateChanged(bool animate);
    void progressChanged(qreal progress);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setAnimate(bool animate);
    void setProgress(qreal progress);

    bool m_animate = false;
    qreal m_progress = 0;
    QVariantAnimation *m_animation = nullptr;
};
