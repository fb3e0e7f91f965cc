#pragma once

// A rule across its column in the primary label colour at `opacity`, one point high. A hairline
// rule is one device pixel at the top of that point whatever the scale (the wizard window's rules
// under its header and above its footer).

#include <QWidget>

class Divider : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)
    Q_PROPERTY(bool hairline READ isHairline WRITE setHairline)

public:
    explicit Divider(QWidget *parent = nullptr);

    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);
    bool isHairline() const { return m_hairline; }
    void setHairline(bool hairline);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_opacity = 0.1;
    bool m_hairline = false;
};
