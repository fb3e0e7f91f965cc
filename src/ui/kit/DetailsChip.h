#pragma once

// A status chip whose details (the files that failed, each with its reason) open in a popover:
// from a click, or from Return or Space once the keyboard brings the focus to it. A screen reader
// reads the chip's text as its name and the details as its description; in the popover each line
// is an item of a list.

#include <QAbstractButton>
#include <QPointer>
#include <QStringList>

class QListWidget;
class StatChip;

class DetailsChip : public QAbstractButton {
    Q_OBJECT

public:
    DetailsChip(const QString &icon, const QString &text, const QColor &tint,
                QWidget *parent = nullptr);

    StatChip *chip() const { return m_chip; }
    // The popover's heading and its lines.
    void setDetails(const QString &heading, const QStringList &lines);
    QStringList details() const { return m_lines; }

    // The popover while it exists (for tests and screenshots).
    QWidget *popover() const { return m_popover; }
    QListWidget *list() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showPopover();

    StatChip *m_chip;
    QString m_heading;
    QStringList m_lines;
    QPointer<QWidget> m_popover;
    QPointer<QListWidget> m_list;
};
