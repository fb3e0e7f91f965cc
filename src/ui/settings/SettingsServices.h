#pragma once

// What the settings window's panes talk to besides the settings and the application state. The
// defaults are the application's own services; tests replace what cannot run here.

#include "ui/settings/CloudDestinationForm.h"

#include <functional>
#include <memory>

class AppTimers;
class CalendarService;
class LightroomControls;
class SettingsSync;

struct SettingsServices {
    CloudFormServices cloud;
    // Starts and stops the mirroring and keeps the sync folder.
    SettingsSync *sync = nullptr;
    // Whether the keyring holds an item for the account (the secret is not read).
    std::function<bool(const QString &account)> secretExists;
    // The local calendar store's access check and request.
    CalendarService *calendar = nullptr;
    // None: the After-copy pane's Lightroom checks read "not available".
    LightroomControls *lightroom = nullptr;
    // The clock of the "Saved to keyring" mark.
    std::shared_ptr<AppTimers> timers;

    // The application's services (the shared sync, keyring, calendar and system timers); no
    // Lightroom controls, which the shell sets.
    static SettingsServices live();
};
