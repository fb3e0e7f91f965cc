#pragma once

// A symbol of the kit painted in one tint, fitted into a fixed square of `side`. Without a name
// it paints nothing (a place kept for a symbol chosen later).

#include <QColor>
#include <QString>
#include <QWidget>

class SymbolView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString symbolName READ symbolName)

public:
    SymbolView(const QString &name, qreal side, const QColor &tint, QWidget *parent = nullptr);
    QString symbolName() const { return m_name; }
    void setSymbol(const QString &name);
    void setSymbol(const QString &name, const QColor &tint);
    void setTint(const QColor &tint);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    qreal m_side;
    QColor m_tint;
};
