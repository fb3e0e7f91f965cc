#pragma once

// The application's button: a capsule with a semibold 13 label (and an optional leading symbol),
// filled with the accent when prominent, otherwise with a faint wash of the label colour. While
// pressed it draws at 70 % opacity and 98 % size, with no animation.

#include <QAbstractButton>

class AccentButtonStyle : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(bool prominent READ prominent WRITE setProminent NOTIFY prominentChanged)
    Q_PROPERTY(QString symbolName READ symbolName WRITE setSymbolName NOTIFY symbolNameChanged)

public:
    explicit AccentButtonStyle(const QString &text = {}, bool prominent = false,
                               QWidget *parent = nullptr);

    bool prominent() const { return m_prominent; }
    void setProminent(bool prominent);
    // A symbol drawn before the text (a name marked with symbol(…)), or empty for none.
    QString symbolName() const { return m_symbolName; }
    void setSymbolName(const QString &name);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void prominentChanged(bool prominent);
    void symbolNameChanged(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool m_prominent = false;
    QString m_symbolName;
};
