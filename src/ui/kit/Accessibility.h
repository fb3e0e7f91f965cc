#pragma once

// What the keyboard and a screen reader get from the kit's custom-drawn controls: the role each
// reports, a name that keeps its "&", Return and Enter pressing the focused button, and a sheet's
// default button.

#include <QAccessible>

class QAbstractButton;
class QWidget;

namespace a11y {

// Reports `widget` as `role`. A button keeps its text as its name ("&" included) and reports its
// checked state (check boxes, radio buttons) or selected state (page tabs); its press action clicks
// it. The state is the button's own checked state, or the bool property `chosenProperty` names
// for a button that keeps its choice itself. Any other widget reports the role alone (a page tab
// list, a dialog). Set it before anything asks about the widget (that is, where it is made): the
// answer is kept for the widget's life.
void setRole(QWidget *widget, QAccessible::Role role, const char *chosenProperty = nullptr);
// Tells a screen reader that the choice of `widget` changed (for buttons with a chosenProperty).
void notifyChosenChanged(QWidget *widget);

// Installs, once per application, the interfaces setRole asks for and the handling of Return and
// Enter: they press the focused button, as Space does (check boxes and radio buttons, and push
// buttons that press themselves, are left to Qt), and a field that acts on Return keeps the key
// once it has (nothing above it acts on the same press). Top-level plain widgets report a window
// role, and Qt's tool and push buttons wear the kit's focus ring. Whatever takes the focus is
// scrolled into view in the scroll areas around it. The kit's buttons call it.
void install();

// The first control Tab stops at inside `scope`, in its window's Tab order: enabled, not hidden
// (or shown once `scope` is), taking the focus from the keyboard and not `passed` (a close button,
// where Return would end the window). None where `scope` has none.
QWidget *firstTabStop(QWidget *scope, const QWidget *passed = nullptr);

// Gives the focus to the first control inside `scope` but `passed`, or to `fallback` where `scope`
// has none and `fallback` can take it. Returns what took the focus, or none.
QWidget *focusFirstControl(QWidget *scope, QWidget *fallback = nullptr,
                           const QWidget *passed = nullptr);

// Tells a screen reader `text`, an outcome that came by itself (a copy that ended), without moving
// the focus: a notice of `source`'s window, out of sight, takes the text and shows again.
void announce(QWidget *source, const QString &text);

// Return or Enter anywhere in `scope` that no control takes (a field that does not use Return
// itself, a label) presses `button` while it is shown and enabled. A field uses Return itself when
// something follows its returnPressed: it keeps the key. Called again for the same scope, the new
// button takes the old one's place.
void setDefaultButton(QWidget *scope, QAbstractButton *button);

} // namespace a11y
