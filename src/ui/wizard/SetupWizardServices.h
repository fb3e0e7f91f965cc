#pragma once

// What the setup wizard talks to besides the settings and the application state. The defaults
// are the application's own services; tests replace what cannot run here (a loopback Messages
// API, a calendar store in a temporary folder, a fixed clock).

#include "naming/NamingService.h"
#include "ui/settings/CloudDestinationForm.h"

#include <QDateTime>

#include <functional>

class AppSettings;
class AppState;
class CalendarService;
class LightroomControls;

namespace wizard {

class WizardState;

struct SetupWizardServices {
    // None: the application's shared calendar service.
    CalendarService *calendar = nullptr;
    // What the naming demonstration's service reaches; empty members take the application's own.
    NamingService::Services naming;
    // The cloud destination form of the destination step.
    CloudFormServices cloud = CloudFormServices::live();
    // None: the after-copy step's Lightroom checks say Lightroom is not available.
    LightroomControls *lightroom = nullptr;
    // Empty: the system clock.
    std::function<QDateTime()> now;
};

// What a step page and a step operation reach: the shared objects, the wizard's state and the
// sheet's dismiss action.
struct WizardContext {
    AppState &appState;
    AppSettings &settings;
    WizardState &state;
    SetupWizardServices &services;
    std::function<void()> dismiss;

    CalendarService &calendar() const;
    QDateTime now() const;
};

} // namespace wizard
