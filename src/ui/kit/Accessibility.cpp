#include "ui/kit/Accessibility.h"

#include "ui/kit/Theme.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>

#include <algorithm>

namespace a11y {
namespace {

constexpr const char *roleProperty = "tarnwickAccessibleRole";
constexpr const char *chosenNameProperty = "tarnwickAccessibleChosen";

bool isReturn(const QKeyEvent *key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// A custom-drawn button as the role it plays. Its name is its text as shown: Qt's own button
// interface drops "&" as if it marked a mnemonic, and the kit's buttons have none.
class ButtonInterface : public QAccessibleWidget {
public:
    ButtonInterface(QAbstractButton *button, QAccessible::Role role)
        : QAccessibleWidget(button, role)
    {
        if (role == QAccessible::CheckBox)
            addControllingSignal(QStringLiteral("toggled(bool)"));
    }

    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }

    // As set last: a kit button made as a push button may be told it is a radio button.
    QAccessible::Role role() const override
    {
        return QAccessible::Role(button()->property(roleProperty).toInt());
    }

    bool chosen() const
    {
        const QByteArray property = button()->property(chosenNameProperty).toByteArray();
        return property.isEmpty() ? button()->isChecked()
                                  : button()->property(property.constData()).toBool();
    }
    bool choosable() const
    {
        return button()->isCheckable() || button()->property(chosenNameProperty).isValid();
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            if (!button()->accessibleName().isEmpty())
                return button()->accessibleName();
            if (!button()->text().isEmpty())
                return button()->text();
            return button()->toolTip();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = button()->isDown();
        switch (role()) {
        case QAccessible::PageTab:
            state.selectable = true;
            state.selected = chosen();
            break;
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
            state.checkable = true;
            state.checked = chosen();
            break;
        default:
            if (choosable()) {
                state.checkable = true;
                state.checked = chosen();
            }
            break;
        }
        return state;
    }

    QStringList actionNames() const override
    {
        if (!button()->isEnabled())
            return {};
        if (role() == QAccessible::CheckBox)
            return {toggleAction()};
        return {pressAction()};
    }

    void doAction(const QString &name) override
    {
        if (!button()->isEnabled())
            return;
        // A click, as from the mouse: the views follow `clicked`, and a tab or radio button that
        // is on already stays on (they are exclusive).
        if (name == pressAction() || name == toggleAction() || name == showMenuAction())
            button()->click();
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

// A plain widget: a window while it is one (a settings window made of a plain widget, named by
// its title), otherwise a container. Asked each time: a widget built on its own and put in its
// place later (a pill of a list) was a window for a moment, and an answer given then is kept for
// the widget's life.
class PlainWidgetInterface : public QAccessibleWidget {
public:
    explicit PlainWidgetInterface(QWidget *widget) : QAccessibleWidget(widget) {}
    QAccessible::Role role() const override
    {
        return widget()->isWindow() ? QAccessible::Window : QAccessible::Client;
    }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    const QVariant role = widget->property(roleProperty);
    if (role.isValid()) {
        const auto asRole = QAccessible::Role(role.toInt());
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            return new ButtonInterface(button, asRole);
        return new QAccessibleWidget(widget, asRole);
    }
    if (className == QLatin1String("QWidget"))
        return new PlainWidgetInterface(widget);
    return nullptr;
}

bool pressesItself(const QAbstractButton *button)
{
    if (qobject_cast<const QCheckBox *>(button) || qobject_cast<const QRadioButton *>(button))
        return true;
    if (const auto *push = qobject_cast<const QPushButton *>(button))
        return push->autoDefault() || push->isDefault();
    return false;
}

// Reaches protected QObject::isSignalConnected through a member pointer (well-defined).
struct SignalPeek : QObject {
    static bool connected(const QObject *object, const QMetaMethod &signal)
    {
        return (object->*(&SignalPeek::isSignalConnected))(signal);
    }
};

// A field acts on Return when something follows its returnPressed (it adds what was typed, saves
// a label): that is the whole of what Return does there.
bool actsOnReturn(const QLineEdit *field)
{
    return SignalPeek::connected(field, QMetaMethod::fromSignal(&QLineEdit::returnPressed));
}

// Return on a focused button presses it (the kit's buttons, tool buttons): Qt presses them on Space
// only. Qt's own tool and push buttons, drawn by the style (often with their frame taken off),
// get the kit's focus ring over what the style drew.
class KeyboardButtons : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            return paintWithRing(watched, static_cast<QPaintEvent *>(event));
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (!isReturn(key))
            return false;
        // A field hands Return on to its parents once it has emitted returnPressed, for a dialog's
        // default button. A field that acts on Return keeps the key: it handles it as always
        // and nothing above it (a sheet's default button) acts on the same press.
        if (auto *field = qobject_cast<QLineEdit *>(watched);
            field && event->type() == QEvent::KeyPress && actsOnReturn(field)) {
            static_cast<QObject *>(field)->event(event);
            event->accept();
            return true;
        }
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !button->hasFocus() || !button->isEnabled() || pressesItself(button))
            return false;
        if (event->type() == QEvent::KeyPress && !key->isAutoRepeat()) {
            auto *tool = qobject_cast<QToolButton *>(button);
            if (tool && tool->menu() && tool->popupMode() == QToolButton::InstantPopup)
                tool->showMenu();
            else
                button->click();
        }
        return true;
    }

private:
    bool paintWithRing(QObject *watched, QPaintEvent *event)
    {
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || button == m_painting ||
            !(qobject_cast<QToolButton *>(button) || qobject_cast<QPushButton *>(button)) ||
            !theme::showsFocusRing(button))
            return false;
        // The button paints itself first (this filter lets the nested event through).
        m_painting = button;
        QCoreApplication::sendEvent(button, event);
        m_painting = nullptr;
        QPainter painter(button);
        theme::paintFocusRing(painter, theme::continuousRoundedRect(QRectF(button->rect()), 5));
        return true;
    }

    QPointer<QAbstractButton> m_painting;
};

class DefaultButton : public QObject {
public:
    DefaultButton(QWidget *scope, QAbstractButton *button) : QObject(scope), m_button(button)
    {
        setObjectName(QLatin1String(objectNameOf));
    }
    static constexpr const char *objectNameOf = "tarnwickDefaultButton";

    void setButton(QAbstractButton *button) { m_button = button; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // What reaches the scope is a Return no control inside took: a field that acts on Return
        // and a focused button keep theirs.
        if (event->type() != QEvent::KeyPress || !isReturn(static_cast<QKeyEvent *>(event)))
            return false;
        if (!m_button || !m_button->isVisible() || !m_button->isEnabled())
            return false;
        if (!static_cast<QKeyEvent *>(event)->isAutoRepeat())
            m_button->click();
        return true;
    }

private:
    QPointer<QAbstractButton> m_button;
};

// Whatever takes the focus, from the keyboard or from a view that moved it, is scrolled into view
// in each scroll area around it; Tab alone did that before, and only in the nearest one.
class FocusInView : public QObject {
public:
    explicit FocusInView(QApplication *app) : QObject(app)
    {
        connect(app, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
            if (!now)
                return;
            // After the layouts that are pending: a field just shown has no place yet.
            QPointer<QWidget> focused(now);
            QMetaObject::invokeMethod(
                this,
                [focused] {
                    if (focused && focused->hasFocus())
                        bringIntoView(focused);
                },
                Qt::QueuedConnection);
        });
    }

    static void bringIntoView(QWidget *widget)
    {
        for (QWidget *up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
            auto *area = qobject_cast<QScrollArea *>(up);
            if (area && area->widget() && area->widget()->isAncestorOf(widget))
                area->ensureWidgetVisible(widget, 8, 16);
        }
    }
};

// A window's notices to a screen reader: no size and no focus, so nothing of it shows; each notice
// is its name, and showing it again has it read.
class Announcer : public QWidget {
public:
    explicit Announcer(QWidget *window) : QWidget(window)
    {
        setObjectName(QLatin1String(objectNameOf));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(0, 0, 0, 0);
        setRole(this, QAccessible::Notification);
        hide();
    }
    static constexpr const char *objectNameOf = "tarnwickAnnouncer";

    void say(const QString &text)
    {
        hide();
        setAccessibleName(text);
        setAccessibleDescription(text);
        show();
    }
};

} // namespace

void setRole(QWidget *widget, QAccessible::Role role, const char *chosenProperty)
{
    install();
    widget->setProperty(roleProperty, int(role));
    if (chosenProperty)
        widget->setProperty(chosenNameProperty, QByteArray(chosenProperty));
    // An interface made before (Qt makes one as soon as a text is set, to announce it) would stay
    // for the widget's life: it goes, and the next question gets the one asked for here.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget);
    const bool stale = qobject_cast<QAbstractButton *>(widget) ? !dynamic_cast<ButtonInterface *>(made)
                                                                : made && made->role() != role;
    if (made && stale)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void notifyChosenChanged(QWidget *widget)
{
    QAccessible::State changed;
    changed.checked = true;
    changed.selected = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

void install()
{
    static QPointer<QObject> installedOn;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || installedOn == app)
        return;
    static bool factoryInstalled = false;
    if (!factoryInstalled) {
        QAccessible::installFactory(factory);
        factoryInstalled = true;
    }
    app->installEventFilter(new KeyboardButtons(app));
    if (auto *widgets = qobject_cast<QApplication *>(app))
        new FocusInView(widgets);
    installedOn = app;
}

void setDefaultButton(QWidget *scope, QAbstractButton *button)
{
    install();
    // A scope that rebuilds its buttons names the new one: it takes the old one's place.
    if (auto *known = scope->findChild<QObject *>(QLatin1String(DefaultButton::objectNameOf),
                                                  Qt::FindDirectChildrenOnly)) {
        static_cast<DefaultButton *>(known)->setButton(button);
        return;
    }
    scope->installEventFilter(new DefaultButton(scope, button));
}

namespace {

// Tab passes by a choice that is off where another of its group is on: the group is one stop,
// at its chosen button.
bool passedByTab(const QWidget *widget)
{
    const auto *button = qobject_cast<const QAbstractButton *>(widget);
    if (!button || !button->isCheckable() || button->isChecked())
        return false;
    if (const QButtonGroup *group = button->group())
        return group->exclusive() && group->checkedButton();
    if (!button->autoExclusive() || !button->parentWidget())
        return false;
    const auto siblings = button->parentWidget()->findChildren<QAbstractButton *>(
        QString(), Qt::FindDirectChildrenOnly);
    return std::any_of(siblings.cbegin(), siblings.cend(), [](const QAbstractButton *other) {
        return other->autoExclusive() && other->isChecked();
    });
}

} // namespace

QWidget *firstTabStop(QWidget *scope, const QWidget *passed)
{
    if (!scope)
        return nullptr;
    QWidget *window = scope->window();
    // The window's chain is the Tab order; the scope's own children may stand anywhere in it.
    QWidget *candidate = window;
    do {
        candidate = candidate->nextInFocusChain();
        if (candidate != scope && candidate != passed && scope->isAncestorOf(candidate) &&
            (candidate->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !candidate->focusProxy() &&
            candidate->isEnabled() && candidate->isVisibleTo(window) && !passedByTab(candidate))
            return candidate;
    } while (candidate != window);
    return nullptr;
}

QWidget *focusFirstControl(QWidget *scope, QWidget *fallback, const QWidget *passed)
{
    QWidget *target = firstTabStop(scope, passed);
    if (!target && fallback && fallback->isEnabled() && fallback->isVisibleTo(fallback->window()) &&
        fallback->focusPolicy() != Qt::NoFocus)
        target = fallback;
    if (target)
        target->setFocus(Qt::OtherFocusReason);
    return target;
}

void announce(QWidget *source, const QString &text)
{
    if (!source || text.isEmpty())
        return;
    install();
    QWidget *window = source->window();
    auto *announcer = static_cast<Announcer *>(window->findChild<QWidget *>(
        QLatin1String(Announcer::objectNameOf), Qt::FindDirectChildrenOnly));
    if (!announcer)
        announcer = new Announcer(window);
    announcer->say(text);
}

} // namespace a11y
