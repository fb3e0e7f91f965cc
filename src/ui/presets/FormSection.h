#pragma once

// One section of a grouped settings form: a header (a caption, optionally with an InfoDot) above a
// card that holds the section's rows. The settings panes' own sections are this too, with a
// bolder header.

#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

class FormSection : public QWidget {
    Q_OBJECT

public:
    // How the header reads: the quiet secondary caption of a preset form, or a pane's own header.
    enum class Header { caption, pane };

    // `help` empty: no InfoDot; `title` empty: no header at all.
    FormSection(const QString &title, const QString &help, QWidget *parent = nullptr)
        : FormSection(title, help, Header::caption, parent)
    {
    }
    FormSection(const QString &title, const QString &help, Header header,
                QWidget *parent = nullptr);

    // Where the rows go, top to bottom.
    QVBoxLayout *rows() const { return m_rows; }
    // A row of widgets laid out side by side (centre-aligned), added to the card.
    QHBoxLayout *addRow(int spacing = -1);

private:
    QVBoxLayout *m_rows;
};
