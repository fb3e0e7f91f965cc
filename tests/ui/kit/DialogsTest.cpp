/*
 * Constructing a ScriptedDialogs makes it what Dialogs::current() returns, and it records every
 * request with its kind. Answers come either from a script queued beforehand with pressNext or
 * chooseNext, or by hand with choose on a pending request. Callbacks run only when settle() runs,
 * never during the call itself, and a parent destroyed before that gets no answer. With nothing
 * installed, current() is a SystemDialogs.
 */
#include "ui/ScriptedDialogs.h"
#include "ui/kit/SystemDialogs.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using uitest::ScriptedDialogs;

TEST(ScriptedDialogs, AnswersLaterFromTheScriptOrByHand)
{
    ScriptedDialogs dialogs;
    ASSERT_EQ(&Dialogs::current(), &dialogs);
    QWidget parent;

    // The scripted answer names a button by its text, and the callback receives that button's
    // index in alert.buttons, so "Erase" gives 0.
    dialogs.pressNext(QStringLiteral("Erase"));
    // -2 is an index no button has, so a callback that runs early, or with the wrong index, shows
    // up.
    int pressed = -2;
    Dialogs::Alert alert;
    alert.text = QStringLiteral("Erase the card?");
    alert.buttons = {QStringLiteral("Erase"), QStringLiteral("Cancel")};
    Dialogs::current().alert(&parent, alert, [&](int button) { pressed = button; });
    EXPECT_EQ(pressed, -2); // never inside the call
    ScriptedDialogs::settle();
    EXPECT_EQ(pressed, 0);

    std::optional<QString> chosen = QStringLiteral("unset");
    Dialogs::current().saveFile(&parent, {}, [&](std::optional<QString> path) { chosen = path; });
    // With nothing scripted, the save request stays pending until choose answers it.
    EXPECT_EQ(dialogs.pendingCount(), 1);
    dialogs.choose(QStringLiteral("/tmp/report.html"));
    ScriptedDialogs::settle();
    EXPECT_EQ(chosen, QStringLiteral("/tmp/report.html"));

    // A scripted nullopt stands for a cancel, so the callback receives an empty optional.
    dialogs.chooseNext(std::nullopt);
    Dialogs::current().openFolder(&parent, {}, [&](std::optional<QString> path) { chosen = path; });
    ScriptedDialogs::settle();
    EXPECT_FALSE(chosen.has_value());
    // Alert, save and open folder make three requests, kept in call order.
    ASSERT_EQ(dialogs.requests().size(), 3);
    EXPECT_EQ(dialogs.requests()[2].kind, ScriptedDialogs::Kind::OpenFolder);
}

TEST(ScriptedDialogs, AGoneParentGetsNoAnswer)
{
    ScriptedDialogs dialogs;
    auto parent = std::make_unique<QWidget>();
    bool called = false;
    dialogs.pressNext(QStringLiteral("OK"));
    Dialogs::current().alert(parent.get(), {}, [&](int) { called = true; });
    // The parent is gone before settle, so the queued answer is dropped.
    parent.reset();
    ScriptedDialogs::settle();
    EXPECT_FALSE(called);
}

TEST(Dialogs, TheSystemDialogsAreCurrentWhenNothingIsInstalled)
{
    EXPECT_NE(dynamic_cast<SystemDialogs *>(&Dialogs::current()), nullptr);
}
