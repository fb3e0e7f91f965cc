#pragma once

// The dialogs of the window tests: every request is recorded, and answered from a script of
// answers queued beforehand (in order), or left pending for the test to answer later. Answers
// arrive as the real dialogs' do: later, from the event loop (call settle()). Installing it makes
// it Dialogs::current() until it goes away.

#include "ui/kit/Dialogs.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <variant>

namespace uitest {

class ScriptedDialogs : public Dialogs {
public:
    enum class Kind { Alert, OpenFile, OpenFolder, SaveFile };

    struct Request {
        Kind kind;
        Alert alert;      // for alerts
        FilePanel panel;  // for panels
        bool answered = false;
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    // The next alert presses the button with this text (a test fails when the alert has none).
    void pressNext(const QString &buttonText);
    // The next alert is closed without a button (-1).
    void dismissNext();
    // The next panel chooses this path, or is cancelled with none.
    void chooseNext(std::optional<QString> path);

    // Every request so far, oldest first.
    const QList<Request> &requests() const { return m_requests; }
    // Requests that no scripted answer met yet.
    int pendingCount() const;
    // Answers the oldest pending request.
    void press(const QString &buttonText);
    void choose(std::optional<QString> path);

    // Runs the event loop until queued answers are delivered.
    static void settle();

    void alert(QWidget *parent, const Alert &alert, AlertDone done) override;
    void openFile(QWidget *parent, const FilePanel &panel, PathDone done) override;
    void openFolder(QWidget *parent, const FilePanel &panel, PathDone done) override;
    void saveFile(QWidget *parent, const FilePanel &panel, PathDone done) override;

private:
    struct Pending {
        int request;
        QPointer<QWidget> parent;
        bool hadParent;
        AlertDone alertDone;
        PathDone pathDone;
    };
    using Answer = std::variant<QString /*button*/, int /*dismiss*/, std::optional<QString> /*path*/>;

    void panel(Kind kind, QWidget *parent, const FilePanel &panel, PathDone done);
    void deliver(Pending pending, const Answer &answer);

    QList<Request> m_requests;
    std::deque<Answer> m_script;
    std::deque<Pending> m_pending;
};

} // namespace uitest
