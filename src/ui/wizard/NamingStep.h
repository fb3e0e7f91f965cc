#pragma once

// The AI naming step: what the naming service makes of the booking the user accepted, shown as a
// demonstration only; switching naming on or handing over a Claude API key; confirming the
// booking pattern; teaching the right name; and the shoot types added to folder names.

#include "metadata/CaptureDates.h"
#include "model/CopyTypes.h"
#include "model/SettingsRecords.h"
#include "naming/NamingService.h"
#include "ui/wizard/SetupWizardServices.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

class AccentButtonStyle;
class QLabel;
class QLineEdit;
class StatChip;

namespace wizard {

// The most taught names the step keeps; the oldest go first.
inline constexpr qsizetype maxNamingExamples = 20;

// The span a demonstration asks about: the booking's own, but never shorter than a minute after
// its start (a booking that ends at or before that minute is asked about over that minute).
FileCopier::CaptureWindow demoWindow(const ShootEvent &booking);

// The examples once `name` is taught for `eventTitle`: the example of that title (ignoring case)
// goes, the new one is appended at the end, and only the newest maxNamingExamples remain.
QList<NamingExample> withTaughtName(QList<NamingExample> examples, const QString &eventTitle,
                                    const QString &name);

// The folder name a suggestion makes: the settings' template, every naming field's detail (empty
// when the suggestion has none), and the excluded words and characters of the settings' store.
QString demoFolderName(const AppSettings &settings, const NamingService::Suggestion &suggestion,
                       const QDateTime &date);

// The service the demonstration asks: the wizard's naming services, with the wizard's settings
// and calendar wherever those leave a member empty.
NamingService demoNamingService(const WizardContext &context);

// The step's page. A demonstration runs each time the page comes on screen and after each control
// that changes what it would show. Only one runs at a time; one still out when the page goes is
// forgotten (its answer dropped, the wizard free to start a fresh one).
class NamingPage : public QWidget {
    Q_OBJECT

public:
    explicit NamingPage(WizardContext &context, QWidget *parent = nullptr);
    ~NamingPage() override;

    // Starts a demonstration unless naming is off, there is no booking or one is running.
    void runDemo();
    // "Switch on AI naming".
    void switchOnNaming();
    // "Use Claude": the typed key goes into the keyring, then Claude becomes the engine.
    void useClaudeKey();
    // "Looks right" (true) and "Undo" (false).
    void confirmNamePattern(bool confirmed);
    // "Teach & retry".
    void saveCorrection();

private:
    QWidget *buildOffState();
    QWidget *buildNoBookingState();
    QWidget *buildDemoState();
    QWidget *buildDemoCard(QWidget *parent);
    QWidget *buildConfirmation(QWidget *parent);
    QWidget *buildTrainingCard(QWidget *parent);
    QWidget *buildShootTypesCard(QWidget *parent);
    void showDemoResult(const std::optional<NamingService::Suggestion> &suggestion,
                        const QDateTime &date);
    void refresh();
    void refreshKeyNote();

    WizardContext &m_context;
    // A demonstration this page started has not answered yet.
    bool m_demoInFlight = false;

    QWidget *m_offState = nullptr;
    QWidget *m_noBookingState = nullptr;
    QWidget *m_demoState = nullptr;

    QLineEdit *m_keyField = nullptr;
    AccentButtonStyle *m_useClaude = nullptr;
    QWidget *m_keyNote = nullptr;
    QWidget *m_keyError = nullptr;
    QLabel *m_keyErrorText = nullptr;

    QWidget *m_runningRow = nullptr;
    QWidget *m_resultBlock = nullptr;
    QLabel *m_bookingTitle = nullptr;
    QLabel *m_demoNameLabel = nullptr;
    StatChip *m_originChip = nullptr;

    QWidget *m_confirmation = nullptr;
    QWidget *m_confirmedRow = nullptr;
    AccentButtonStyle *m_looksRight = nullptr;

    QLineEdit *m_correctionField = nullptr;
    AccentButtonStyle *m_teach = nullptr;
    QWidget *m_typeChips = nullptr;
    QLineEdit *m_typeField = nullptr;
    AccentButtonStyle *m_addType = nullptr;
};

} // namespace wizard
