/*
 * A Dialogs implementation for tests that records every alert and file-panel request in
 * m_requests. Each request is answered from m_script, the answers queued by pressNext, dismissNext
 * and chooseNext, or, when the script is empty, is held in m_pending for press and choose to
 * answer later, oldest first. Both routes end in deliver, which marks the request answered and
 * posts the callback through a zero-delay timer, so a test must run settle() before it can see the
 * result. Construction makes the object the current Dialogs and destruction clears it.
 */
#include "ui/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace uitest {

ScriptedDialogs::ScriptedDialogs()
{
    Dialogs::setCurrent(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    Dialogs::setCurrent(nullptr);
}

void ScriptedDialogs::pressNext(const QString &buttonText)
{
    m_script.emplace_back(buttonText);
}

void ScriptedDialogs::dismissNext()
{
    // A dismissal is stored as an int and reaches the alert's callback as index -1.
    m_script.emplace_back(-1);
}

void ScriptedDialogs::chooseNext(std::optional<QString> path)
{
    m_script.emplace_back(std::move(path));
}

int ScriptedDialogs::pendingCount() const
{
    return int(m_pending.size());
}

void ScriptedDialogs::press(const QString &buttonText)
{
    if (m_pending.empty()) {
        ADD_FAILURE() << "no dialog is waiting for a button";
        return;
    }
    Pending next = std::move(m_pending.front());
    m_pending.pop_front();
    deliver(std::move(next), buttonText);
}

void ScriptedDialogs::choose(std::optional<QString> path)
{
    if (m_pending.empty()) {
        ADD_FAILURE() << "no panel is waiting for a choice";
        return;
    }
    Pending next = std::move(m_pending.front());
    m_pending.pop_front();
    deliver(std::move(next), std::move(path));
}

void ScriptedDialogs::settle()
{
    // Each pass runs the events queued so far; a callback that posts another step is run in a
    // later pass, up to three levels deep.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void ScriptedDialogs::alert(QWidget *parent, const Alert &alert, AlertDone done)
{
    m_requests.append(Request{Kind::Alert, alert, {}, false});
    // hadParent records whether a parent was given, so that a null QPointer later tells a
    // destroyed parent apart from none at all.
    Pending pending{int(m_requests.size() - 1), parent, parent != nullptr, std::move(done), {}};
    if (m_script.empty()) {
        m_pending.push_back(std::move(pending));
        return;
    }
    // The script is consumed in order whatever the request's kind; an answer of the wrong kind
    // fails the test in deliver().
    Answer answer = m_script.front();
    m_script.pop_front();
    deliver(std::move(pending), answer);
}

void ScriptedDialogs::openFile(QWidget *parent, const FilePanel &panel, PathDone done)
{
    this->panel(Kind::OpenFile, parent, panel, std::move(done));
}

void ScriptedDialogs::openFolder(QWidget *parent, const FilePanel &panel, PathDone done)
{
    this->panel(Kind::OpenFolder, parent, panel, std::move(done));
}

void ScriptedDialogs::saveFile(QWidget *parent, const FilePanel &panel, PathDone done)
{
    this->panel(Kind::SaveFile, parent, panel, std::move(done));
}

void ScriptedDialogs::panel(Kind kind, QWidget *parent, const FilePanel &panel, PathDone done)
{
    m_requests.append(Request{kind, {}, panel, false});
    Pending pending{int(m_requests.size() - 1), parent, parent != nullptr, {}, std::move(done)};
    if (m_script.empty()) {
        m_pending.push_back(std::move(pending));
        return;
    }
    Answer answer = m_script.front();
    m_script.pop_front();
    deliver(std::move(pending), answer);
}

void ScriptedDialogs::deliver(Pending pending, const Answer &answer)
{
    Request &request = m_requests[pending.request];
    request.answered = true;
    if (request.kind == Kind::Alert) {
        int index = -1;
        // A button text becomes its index in the alert's button list; an unknown text fails the
        // test and delivers -1, as does a dismissal.
        if (const auto *text = std::get_if<QString>(&answer)) {
            index = int(request.alert.buttons.indexOf(*text));
            if (index < 0)
                ADD_FAILURE() << "the alert \"" << request.alert.text.toStdString()
                              << "\" has no button \"" << text->toStdString() << "\"";
        } else if (!std::holds_alternative<int>(answer)) {
            ADD_FAILURE() << "an alert was answered with a path";
        }
        // The callback is dropped when the parent was destroyed before the event loop got to it.
        QTimer::singleShot(0, [pending, index] {
            if (pending.hadParent && !pending.parent)
                return;
            pending.alertDone(index);
        });
        return;
    }
    std::optional<QString> path;
    // Any answer other than a path (a button text or a dismissal) fails the test and delivers no
    // path, as a cancel would.
    if (const auto *chosen = std::get_if<std::optional<QString>>(&answer))
        path = *chosen;
    else
        ADD_FAILURE() << "a panel was answered with a button";
    QTimer::singleShot(0, [pending, path] {
        if (pending.hadParent && !pending.parent)
            return;
        pending.pathDone(path);
    });
}

} // namespace uitest
