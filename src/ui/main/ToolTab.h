#pragma once

// One tab of the main window's sidebar: the tool's symbol and title in a row as wide as the
// sidebar, on an accent rounded rectangle while selected. The whole row is the hit area.

#include <QAbstractButton>

class ToolTab : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QString symbolName READ symbolName CONSTANT)

public:
    ToolTab(const QString &title, const QString &symbolName, QWidget *parent = nullptr);

    QString symbolName() const { return m_symbolName; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbolName;
};
