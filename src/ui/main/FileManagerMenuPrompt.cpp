/*
 * Asks once at a time about the file manager menus. consider() checks the busy guard and the
 * dismissed flag, then waits the delay; askIfNeeded() then looks at the menus and opens an alert
 * over the window. The alert's answer goes to answer(), which may store the dismissal and may hand
 * off to install(), whose own alert reports the outcome. The static string methods supply every
 * word shown, and buttons() fixes the order used to turn a button index back into a choice. m_busy
 * stays set from consider() until the question is settled or the install has reported.
 */
#include "ui/main/FileManagerMenuPrompt.h"

#include "app/AppState.h"
#include "platform/DefaultsStore.h"
#include "ui/kit/Dialogs.h"

#include <QWidget>

#include <utility>

QString FileManagerMenuPrompt::title()
{
    return QStringLiteral("Turn on the file manager right-click menu");
}

QString FileManagerMenuPrompt::informativeText(bool available)
{
    const QString what = QStringLiteral(
        "Tarnwick Copy adds \"Copy from here\" and \"Copy to here\" to the menu when you "
        "right-click a folder in the file manager. ");
    // Without tarnwick-finder the text says the menus are not available instead of offering to
    // install them.
    if (!available)
        return what + QStringLiteral("These menus are not available yet in this version of "
                                     "Tarnwick Copy.");
    return what + QStringLiteral("They stay off until you install them once — choose \"Install "
                                 "Menus\" to add them to Files, Dolphin and Nemo.");
}

QString FileManagerMenuPrompt::installButton()
{
    return QStringLiteral("Install Menus");
}

QString FileManagerMenuPrompt::notNowButton()
{
    return QStringLiteral("Not Now");
}

QString FileManagerMenuPrompt::dontAskButton()
{
    return QStringLiteral("Don't Ask Again");
}

// This order is both what the alert shows and how answer() maps a clicked index back: with the
// program present, 0 installs, 1 is Not Now and 2 is Don't Ask Again; without it the Install entry
// is left out and the others move down.
QStringList FileManagerMenuPrompt::buttons(bool available)
{
    if (!available)
        return {notNowButton(), dontAskButton()};
    return {installButton(), notNowButton(), dontAskButton()};
}

QString FileManagerMenuPrompt::installedTitle()
{
    return QStringLiteral("The file manager menus are installed");
}

QString FileManagerMenuPrompt::installedText()
{
    return QStringLiteral("Right-click a folder in the file manager and choose \"Copy from "
                          "here\" or \"Copy to here\" under Tarnwick. A file manager that is "
                          "open now shows them once it is opened again.");
}

QString FileManagerMenuPrompt::failedTitle()
{
    return QStringLiteral("The file manager menus could not be installed");
}

FileManagerMenuPrompt::FileManagerMenuPrompt(QWidget *window, DefaultsStore &defaults,
                                             std::shared_ptr<AppTimers> timers,
                                             FileManagerMenus menus)
    : QObject(window), m_window(window), m_defaults(defaults), m_timers(std::move(timers)),
      m_menus(std::move(menus))
{
}

void FileManagerMenuPrompt::consider()
{
    // The dismissed flag is read afresh on each call, and a missing value counts as not dismissed;
    // while a question is waiting or open, a further appearance does nothing.
    if (m_busy || m_defaults.boolValue(dismissedKey).value_or(false))
        return;
    // Set before the timer starts, so appearances within the delay add no second question.
    m_busy = true;
    m_timers->after(delay, this, [this] { askIfNeeded(); });
}

void FileManagerMenuPrompt::askIfNeeded()
{
    // Installed meanwhile (or by hand): nothing is asked and nothing stored, so the question
    // comes back should the menus go again.
    if (!m_window || m_menus.installed()) {
        m_busy = false;
        return;
    }
    // Read once, so the buttons shown and the list answer() decodes are the same even if the
    // program appears or goes while the alert is open.
    const bool available = m_menus.available();
    Dialogs::Alert alert;
    alert.text = title();
    alert.informativeText = informativeText(available);
    alert.buttons = buttons(available);
    // Marks Not Now as the alert's cancel button: index 1 when the program is present, 0 when it
    // is not.
    alert.cancelButton = int(alert.buttons.indexOf(notNowButton()));
    Dialogs::current().alert(m_window, alert,
                             [this, available](int button) { answer(button, available); });
}

void FileManagerMenuPrompt::answer(int button, bool available)
{
    const QStringList shown = buttons(available);
    // An index outside the list, such as a negative one, gives an empty choice, which stores
    // nothing, installs nothing and just ends the question.
    const QString chosen = button >= 0 && button < shown.size() ? shown.at(button) : QString();
    // Don't Ask Again stores the flag, so later consider() calls return at once; Not Now stores
    // nothing and the question comes back on the next appearance.
    if (chosen == dontAskButton())
        m_defaults.setBool(dismissedKey, true);
    if (chosen == installButton()) {
        // Busy stays set until the install reports, so no new question opens meanwhile.
        install();
        return;
    }
    m_busy = false;
}

void FileManagerMenuPrompt::install()
{
    // The prompt is the context: if it is destroyed before tarnwick-finder ends, this callback
    // does not run.
    m_menus.install(this, [this](FileManagerMenus::InstallResult result) {
        m_busy = false;
        // The window may have closed during the install; busy is cleared either way, but no alert
        // opens.
        if (!m_window)
            return;
        Dialogs::Alert alert;
        if (result.ok) {
            alert.text = installedTitle();
            alert.informativeText = installedText();
        } else {
            alert.style = Dialogs::AlertStyle::Warning;
            alert.text = failedTitle();
            // The detail is tarnwick-finder's last line on standard error, or why it did not run
            // or finish.
            alert.informativeText = result.detail;
        }
        // The result alert needs no answer, so its callback does nothing.
        Dialogs::current().alert(m_window, alert, [](int) {});
    });
}
