#pragma once

// The building blocks every settings pane is made of: a grouped section with an optional header
// and help dot, and controls bound to one settings key each. A bound control writes its key the
// moment it changes and follows the key when something else changes it.

#include "model/AppSettings.h"
#include "ui/presets/FormSection.h"

#include <QFont>
#include <QLineEdit>
#include <QSpinBox>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class InfoDot;
class QAbstractButton;
class QComboBox;
class QLabel;
class QToolButton;
class QVBoxLayout;
class Toggle;

namespace settingsui {

// A grouped section of a pane: a header (text and, with help, an InfoDot 6 apart) over a card
// that holds the rows.
class Section : public FormSection {
    Q_OBJECT

public:
    Section(const QString &title, const QString &help, QWidget *parent = nullptr);
    void addRow(QWidget *row);
    void addRow(QLayout *row);
};

// A pane's page: a scrolling column of sections.
class PaneColumn : public QWidget {
    Q_OBJECT

public:
    explicit PaneColumn(QWidget *parent = nullptr);
    void addSection(Section *section);
    QVBoxLayout *column() const { return m_column; }

private:
    QVBoxLayout *m_column;
};

// Wraps a pane's content in a scroll area without a frame.
QWidget *scrolling(QWidget *content, QWidget *parent);

// Runs `onChange` whenever one of the keys changes, for as long as `owner` lives.
void follow(AppSettings &settings, QObject *owner, const QList<SettingKey> &keys,
            std::function<void()> onChange);

// A row of a label and the kit switch at the trailing end, with an optional help dot after the
// label. The switch's object name is the key's name, its accessible name the label.
class SettingToggle : public QWidget {
    Q_OBJECT

public:
    SettingToggle(AppSettings &settings, Setting<bool> setting, const QString &label,
                  const QString &help = {}, QWidget *parent = nullptr);
    Toggle *toggle() const { return m_toggle; }

Q_SIGNALS:
    // After the new value is stored.
    void userToggled(bool on);

private:
    Toggle *m_toggle;
};

// A single-line field bound to a text setting; every keystroke is stored.
QLineEdit *boundLineEdit(AppSettings &settings, Setting<QString> setting,
                         const QString &placeholder, QWidget *parent);

// A labelled row: the text, a stretch and the control.
QWidget *labelledRow(const QString &label, QWidget *control, QWidget *parent);

// A picker bound to a text setting; `choices` are (stored value, shown text). A stored value that
// is none of them shows no selection.
QComboBox *boundPicker(AppSettings &settings, Setting<QString> setting,
                       const QList<std::pair<QString, QString>> &choices, QWidget *parent);

// A stepper bound to an integer setting, with a range. `signedValue` shows "+" before zero and
// positive values.
class SettingStepper : public QSpinBox {
    Q_OBJECT

public:
    SettingStepper(AppSettings &settings, Setting<qint64> setting, int minimum, int maximum,
                   bool signedValue, QWidget *parent = nullptr);

protected:
    QString textFromValue(int value) const override;

private:
    bool m_signed;
};

// A borderless "trash" button with an accessible name.
QToolButton *trashButton(const QString &accessibleName, QWidget *parent);

// A box for a list of rows, without margins, the rows `spacing` apart.
QWidget *rowList(int spacing, QWidget *parent);
// Empties a row list; the rows go later, as one may be asked from inside its own button.
void clearRows(QWidget *list);
// The same for any layout of rows (or cards, chips, blocks).
void clearRows(QLayout *rows);
// Fills a row list afresh with one row per entry of a list setting: the entry's text (in `font`,
// if given) and a trash button that removes every equal entry. Hidden while the list is empty.
void showRemovableEntries(AppSettings &settings, Setting<QStringList> setting, QWidget *list,
                          const QString &rowName, const std::optional<QFont> &font = {});

// A field for adding an entry; the placeholder is also its accessible name.
QLineEdit *entryField(const QString &name, const QString &placeholder);
// A row of the framed field and, if given, a button after it.
QWidget *entryRow(QLineEdit *field, QAbstractButton *button, QWidget *parent);

// A label showing a symbol before the text in a colour, in the caption font.
QWidget *symbolLabel(const QString &symbolName, const QString &text, const QColor &tint,
                     QWidget *parent, qreal points = 11);

// A label in the caption font and secondary colour, wrapping.
QLabel *captionLabel(const QString &text, QWidget *parent);

// A text field in the kit's obvious style; returns the chrome to place and sets `field`.
QWidget *framed(QLineEdit *field, QWidget *parent);

// The path with the home folder written as "~".
QString abbreviatingHome(const QString &path);

// A list with every entry equal to `value` removed, the others in their order.
template <typename T, typename Eq> QList<T> removingAll(const QList<T> &list, Eq equal)
{
    QList<T> kept;
    for (const T &entry : list)
        if (!equal(entry))
            kept.append(entry);
    return kept;
}

} // namespace settingsui
