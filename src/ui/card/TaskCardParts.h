#pragma once

// Small pieces the task card's contents share: a label with a fixed look (and middle elision),
// a tinted symbol, a symbol-and-text label and a centred row of chips.

#include "ui/kit/SymbolView.h"
#include "ui/card/TaskCardContent.h"

#include <QColor>
#include <QLabel>
#include <QList>
#include <QWidget>

class QHBoxLayout;

namespace taskcard {

// A label in the system font at `points`, in one colour. With middle elision it stays on one
// line and gives up width first; a change of text tells assistive technology.
class CardLabel : public QLabel {
    Q_OBJECT

public:
    CardLabel(qreal points, QFont::Weight weight, const QColor &colour, QWidget *parent = nullptr);

    void setColour(const QColor &colour);
    void setElideMiddle(bool elide);
    void setLetterSpacing(qreal spacing);
    // A range ("Sat 12 Dec 14:10 – Tue 15 Dec 04:38") that does not fit on one line breaks after
    // `separator` onto a second line instead of being cut; its narrowest width is its longer half.
    void setBreaksAfter(const QString &separator);
    // Whether the text is shown cut (elided) at the label's width now.
    bool isCut() const;
    // An elided name that may take a second line, breaking between words, before it is cut.
    void setWrapsName();
    // Sets the text only when it differs, so a redraw with the same state costs nothing.
    void display(const QString &text);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The text as shown at `width`: one line, or the range's two halves.
    QStringList lines(int width) const;

    bool m_elide = false;
    QString m_breakAfter;
};

// A symbol before a text, both in one colour.
class IconLabel : public QWidget {
    Q_OBJECT

public:
    IconLabel(qreal points, QFont::Weight weight, QWidget *parent = nullptr);
    void display(const QString &icon, const QString &text, const QColor &colour);
    CardLabel *label() const { return m_label; }
    SymbolView *symbolView() const { return m_symbol; }

private:
    SymbolView *m_symbol;
    CardLabel *m_label;
};

// A row of chips, centred when asked, wrapping onto further rows where the card is narrow; rebuilt
// only when the list changes.
class ChipRow : public QWidget {
    Q_OBJECT

public:
    explicit ChipRow(bool centred, QWidget *parent = nullptr);
    // Each chip's tint; the help text goes to the chip with that text.
    struct Entry {
        Chip chip;
        QColor tint;
        QString help;
        friend bool operator==(const Entry &, const Entry &) = default;
    };
    void setEntries(const QList<Entry> &entries);
    const QList<Entry> &entries() const { return m_entries; }

private:
    QLayout *m_layout;
    QList<Entry> m_entries;
    QList<QWidget *> m_chips;
    bool m_built = false;
};

// Whether the desktop wants interface animations (off on the offscreen test platform).
bool animationsWanted();

} // namespace taskcard
