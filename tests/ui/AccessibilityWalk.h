#pragma once

// Walks a window as the keyboard and a screen reader meet it (in process, through QAccessible):
// the controls Tab stops at, with the name and role each reports, and the checks every window
// shares: each stop named and in a control role, Return pressing a focused button, and a field's
// text set through its accessible interface.

#include <QAccessible>
#include <QList>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QWidget;

namespace uitest {

struct FocusStop {
    QWidget *widget = nullptr;
    QString name;
    QAccessible::Role role = QAccessible::NoRole;
    QString describe() const; // "Button "Continue" (QObjectName, ClassName)"
};

// The name and role `widget` reports to a screen reader.
QString accessibleName(QWidget *widget);
QAccessible::Role accessibleRole(QWidget *widget);
QAccessible::State accessibleState(QWidget *widget);
// Runs the interface's named action ("Press", "Toggle"…) as a screen reader or voice control does.
void doAccessibleAction(QWidget *widget, const QString &action);

// Shows and activates `window`, then presses Tab until the focus comes back round (at most
// `limit` presses): the controls visited, in order. A real Tab, so the rings show.
QList<FocusStop> tabCycle(QWidget &window, int limit = 200);

// Every shown, enabled control under `root` that Tab can reach.
QList<FocusStop> focusableControls(QWidget &root);

// What is wrong with the stops: a stop with no name, with a role that is no control (a container
// or filler that takes the focus), a button whose "&" the name lost, one of an exclusive group
// of buttons that is no radio button or tab, or a picker with no label (its name on this desktop
// is its value: "Automatic" says nothing of what it sets). Empty when all is well.
QStringList problems(const QList<FocusStop> &stops);

// Controls among the stops that a screen reader cannot tell apart: two buttons (or two pickers)
// with one name. Empty when every name is its own.
QStringList sameNames(const QList<FocusStop> &stops);

// The text of the label a screen reader reads for `widget` (its label relation), or empty.
QString labelOf(QWidget *widget);

// Gives `button` the focus and presses Return; true when that clicked it once.
bool returnPresses(QAbstractButton *button);

// Replaces the text of `field` through its accessible text interface, as voice control and a
// screen reader's edit do (no key is typed).
void setTextAccessibly(QWidget *field, const QString &text);

} // namespace uitest
