#pragma once

// One entry of an exclusion editor: its text in bold monospace on a faint capsule, followed by a
// borderless "xmark.circle.fill" button that asks for the entry's removal.

#include <QWidget>

class QLabel;
class QToolButton;

class RemovablePill : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text CONSTANT)

public:
    // `shown` is what the pill displays (a space as "␣"); `removeHelp` the button's hover help.
    RemovablePill(const QString &shown, qreal points, const QString &removeHelp,
                  QWidget *parent = nullptr);

    QString text() const;
    QToolButton *removeButton() const { return m_remove; }

Q_SIGNALS:
    void removeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_label;
    QToolButton *m_remove;
};
