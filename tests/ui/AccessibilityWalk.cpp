/*
 * Reads widgets the way an assistive technology does, through their QAccessible interfaces, and
 * checks what it finds. tabCycle and focusableControls collect FocusStop records, each a widget
 * with the name and role stopFor captured at that moment. problems and sameNames then scan such a
 * list and return readable findings, each formatted by FocusStop::describe. doAccessibleAction and
 * setTextAccessibly drive a widget through its action and editable-text interfaces and fail the
 * test when an interface is missing, while tabCycle and returnPresses send real key presses to a
 * shown, activated window.
 */
#include "ui/AccessibilityWalk.h"

#include <QAbstractButton>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleInterface>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QHash>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace uitest {
namespace {

// Every lookup in this file goes through here; the read-only helpers treat a null interface as
// "nothing reported", while the two driving helpers assert on it.
QAccessibleInterface *interfaceOf(QWidget *widget)
{
    return QAccessible::queryAccessibleInterface(widget);
}

// A snapshot: the name and role are read once, so a later change to the widget does not reach the
// stop.
FocusStop stopFor(QWidget *widget)
{
    FocusStop stop;
    stop.widget = widget;
    stop.name = accessibleName(widget);
    stop.role = accessibleRole(widget);
    return stop;
}

// The roles a focus stop may rightly have; any other role (a container or filler that took the
// focus) is reported by problems().
bool isControlRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::PageTabList:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Link:
    case QAccessible::ScrollBar:
        return true;
    default:
        return false;
    }
}

// A checkable button of which only one in its group can be on.
bool isOneOfAChoice(const QAbstractButton *button)
{
    // Not checkable means never part of a choice; autoExclusive buttons are exclusive among their
    // siblings; a group counts only when it is exclusive and holds at least two buttons, so a
    // group of one is no choice.
    if (!button->isCheckable())
        return false;
    if (button->autoExclusive())
        return true;
    const QButtonGroup *group = button->group();
    return group && group->exclusive() && group->buttons().size() > 1;
}

} // namespace

// The role is printed as a hexadecimal number, to be looked up in QAccessible::Role; a null widget
// leaves the object name and class name empty.
QString FocusStop::describe() const
{
    return QStringLiteral("%1 \"%2\" (%3, %4)")
        .arg(QString::number(int(role), 16), name, widget ? widget->objectName() : QString(),
             widget ? QString::fromLatin1(widget->metaObject()->className()) : QString());
}

// With no interface the name is empty, which problems() reports as unnamed.
QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *iface = interfaceOf(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

QAccessible::Role accessibleRole(QWidget *widget)
{
    QAccessibleInterface *iface = interfaceOf(widget);
    return iface ? iface->role() : QAccessible::NoRole;
}

// With no interface every state flag is off, so a check of `checked` reads false.
QAccessible::State accessibleState(QWidget *widget)
{
    QAccessibleInterface *iface = interfaceOf(widget);
    return iface ? iface->state() : QAccessible::State();
}

// The ASSERTs return from this helper only, not from the calling test, which goes on with the
// failure recorded; the action runs only when the interface lists it by that exact name.
void doAccessibleAction(QWidget *widget, const QString &action)
{
    QAccessibleInterface *iface = interfaceOf(widget);
    ASSERT_NE(iface, nullptr);
    QAccessibleActionInterface *actions = iface->actionInterface();
    ASSERT_NE(actions, nullptr) << widget->objectName().toStdString();
    ASSERT_TRUE(actions->actionNames().contains(action))
        << actions->actionNames().join(QLatin1Char(',')).toStdString();
    actions->doAction(action);
}

QList<FocusStop> tabCycle(QWidget &window, int limit)
{
    if (!window.isVisible())
        window.show();
    // A failed wait for activation is recorded, but the walk still runs.
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    QList<FocusStop> stops;
    QWidget *first = nullptr;
    for (int i = 0; i < limit; ++i) {
        // The first press goes to the window itself when nothing has the focus yet; later presses
        // go to the focused control.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(target, Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        // The cycle ends when the focus lands on nothing or returns to the first stop, so that
        // stop is not listed twice: focus moving A, B, C, A yields [A, B, C].
        if (!now || now == first)
            break;
        // A control that keeps Tab (a text area) ends the walk there.
        if (!stops.isEmpty() && stops.last().widget == now)
            break;
        if (!first)
            first = now;
        stops.append(stopFor(now));
    }
    return stops;
}

// findChildren searches recursively in object-tree order, not Tab order; a widget is skipped when
// its policy lacks the TabFocus bit (ClickFocus alone fails, StrongFocus passes), when it hands
// focus to a proxy, is hidden within the root's window, is disabled, or is a window of its own.
QList<FocusStop> focusableControls(QWidget &root)
{
    QList<FocusStop> stops;
    const auto widgets = root.findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if ((widget->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || widget->focusProxy() ||
            !widget->isVisibleTo(root.window()) || !widget->isEnabled() || widget->isWindow())
            continue;
        stops.append(stopFor(widget));
    }
    return stops;
}

QStringList problems(const QList<FocusStop> &stops)
{
    QStringList found;
    for (const FocusStop &stop : stops) {
        // Each stop gives at most one finding, the first check that matches: blank or
        // whitespace-only name, then role, then a button whose text holds "&" but whose name holds
        // none, then an exclusive button with neither RadioButton nor PageTab role, then a combo
        // box whose label relation yields no text. The `button` declared in the "&" test stays in
        // scope for the branches after it.
        if (stop.name.trimmed().isEmpty())
            found.append(QStringLiteral("unnamed: ") + stop.describe());
        else if (!isControlRole(stop.role))
            found.append(QStringLiteral("no control role: ") + stop.describe());
        else if (const auto *button = qobject_cast<const QAbstractButton *>(stop.widget);
                 button && button->text().contains(QLatin1Char('&')) &&
                 !stop.name.contains(QLatin1Char('&')))
            found.append(QStringLiteral("\"&\" lost: ") + stop.describe());
        else if (button && isOneOfAChoice(button) && stop.role != QAccessible::RadioButton &&
                 stop.role != QAccessible::PageTab)
            found.append(QStringLiteral("a single choice not a radio button or tab: ") +
                         stop.describe());
        else if (qobject_cast<QComboBox *>(stop.widget) && labelOf(stop.widget).isEmpty())
            found.append(QStringLiteral("a picker with no label: ") + stop.describe());
    }
    return found;
}

// The first stop seen for each text is kept in the hash and every later stop with that text but
// another widget is reported against it, so three buttons named "Save" give two findings; a widget
// listed twice is not reported. The stored pointers point into `stops`, which is not changed here.
QStringList sameNames(const QList<FocusStop> &stops)
{
    QStringList found;
    QHash<QString, const FocusStop *> named;
    for (const FocusStop &stop : stops) {
        // A picker is told apart by its label, its name being its value.
        const QString told =
            qobject_cast<QComboBox *>(stop.widget) ? labelOf(stop.widget) : stop.name;
        // Stops with nothing to tell them apart are skipped; problems() already reports them.
        if (told.isEmpty())
            continue;
        if (const FocusStop *first = named.value(told); first && first->widget != stop.widget)
            found.append(QStringLiteral("same name: ") + first->describe() +
                         QStringLiteral(" and ") + stop.describe());
        else
            named.insert(told, &stop);
    }
    return found;
}

// The first label relation whose name is non-empty wins, in the order the interface returns its
// relations.
QString labelOf(QWidget *widget)
{
    QAccessibleInterface *iface = interfaceOf(widget);
    if (!iface)
        return {};
    const auto labels = iface->relations(QAccessible::Label);
    for (const auto &[label, relation] : labels) {
        if (label && !label->text(QAccessible::Name).isEmpty())
            return label->text(QAccessible::Name);
    }
    return {};
}

// False as soon as a step fails: the window did not become active, or the button would not take
// the focus (for example a policy without TabFocus). The spy is created after the focus moves, so
// only the Return press counts, and two clicks fail as surely as none.
bool returnPresses(QAbstractButton *button)
{
    QWidget *window = button->window();
    if (!window->isVisible())
        window->show();
    QApplication::setActiveWindow(window);
    if (!QTest::qWaitForWindowActive(window))
        return false;
    button->setFocus(Qt::TabFocusReason);
    if (!button->hasFocus())
        return false;
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    QTest::keyClick(button, Qt::Key_Return);
    return clicks.size() == 1;
}

// Replaces the whole range from 0 to the current character count, so the field ends up holding
// exactly `text`; no key event is sent.
void setTextAccessibly(QWidget *field, const QString &text)
{
    QAccessibleInterface *iface = interfaceOf(field);
    ASSERT_NE(iface, nullptr);
    QAccessibleEditableTextInterface *editable = iface->editableTextInterface();
    QAccessibleTextInterface *current = iface->textInterface();
    ASSERT_NE(editable, nullptr) << field->objectName().toStdString();
    ASSERT_NE(current, nullptr);
    editable->replaceText(0, current->characterCount(), text);
}

} // namespace uitest
