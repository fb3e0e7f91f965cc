#pragma once

// One section of a grouped settings form: a header (a caption, optionally with an InfoDot) above a
// card that holds the section's rows.

#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

class FormSection : public QWidget {
    Q_OBJECT

public:
    // `help` empty: no InfoDot.
    FormSection(const QString &title, const QString &help, QWidget *parent = nullptr);

    // Where the rows go, top to bottom.
    QVBoxLayout *rows() const { return m_rows; }
    // A row of widgets laid out side by side (centre-aligned), added to the card.
    QHBoxLayout *addRow(int spacing = -1);

private:
    QVBoxLayout *m_rows;
};
