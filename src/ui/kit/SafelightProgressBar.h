#pragma once

// A thin (7 high) progress capsule: a faint track over the full width and an accent fill from the
// leading edge, never narrower than 6, so a bar at 0 still shows a stub. A new fraction eases the
// fill over 0.3 s. The fraction is not clamped: the host passes 0 to 1.

#include <QWidget>

class QVariantAnimation;

class SafelightProgressBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double fraction READ fraction WRITE setFraction NOTIFY fractionChanged)

public:
    explicit SafelightProgressBar(QWidget *parent = nullptr);

    double fraction() const { return m_fraction; }
    void setFraction(double fraction);

    // The fill's width in a track `width` wide at `fraction`; a fraction that is not a number
    // draws as 0.
    static qreal fillWidth(qreal width, double fraction);
    // The fraction drawn now (it trails `fraction` while the fill eases).
    double displayedFraction() const { return m_displayed; }

    QSize sizeHint() const override { return QSize(120, 7); }
    QSize minimumSizeHint() const override { return QSize(12, 7); }

Q_SIGNALS:
    void fractionChanged(double fraction);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation *m_animation;
    double m_fraction = 0;
    double m_displayed = 0;
};
