#pragma once

// The setup wizard sheet: a header with the step's title, the progress capsules and a close
// button, the current step's page in a scroll area, and Back and Next. It works on the live
// settings: every control writes its setting at once and closing keeps what was chosen; only
// "Save & Finish" stores the settings as a preset.

#include "ui/wizard/SetupWizardServices.h"
#include "ui/wizard/WizardState.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

class AccentButtonStyle;
class QLabel;
class QScrollArea;
class QToolButton;

namespace wizard {
class ProgressCapsules;
}

class SetupWizardView : public QDialog {
    Q_OBJECT

public:
    using ServicesFactory = std::function<wizard::SetupWizardServices()>;

    // With the services of setServicesFactory(), or the application's own.
    SetupWizardView(AppState &state, AppSettings &settings, QWidget *parent = nullptr);
    SetupWizardView(AppState &state, AppSettings &settings, wizard::SetupWizardServices services,
                    QWidget *parent = nullptr);
    ~SetupWizardView() override;

    // What later wizards are built with (the shell hands in its Lightroom controls). None: the
    // application's own services without Lightroom.
    static void setServicesFactory(ServicesFactory factory);

    wizard::WizardState &wizardState() { return m_wizard; }
    wizard::WizardContext &context() { return m_context; }
    QWidget *page() const { return m_page; }
    AccentButtonStyle *backButton() const { return m_back; }
    AccentButtonStyle *nextButton() const { return m_next; }
    QToolButton *closeButton() const { return m_close; }
    QString titleText() const;

    // The buttons' actions (the close button dismisses the sheet and does nothing else).
    void goBack();
    void advance();

private:
    QWidget *buildHeader();
    QWidget *buildFooter();
    void follow();
    void refreshFooter();
    // Whether a new page came on screen.
    bool showStep();
    void focusStep();

    wizard::WizardState m_wizard;
    wizard::SetupWizardServices m_services;
    wizard::WizardContext m_context;
    QLabel *m_title = nullptr;
    wizard::ProgressCapsules *m_progress = nullptr;
    QToolButton *m_close = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_page;
    std::optional<wizard::Step> m_pageStep;
    AccentButtonStyle *m_back = nullptr;
    AccentButtonStyle *m_next = nullptr;
    // The page had nothing to take the focus yet (a booking still loading).
    bool m_focusPending = false;
};
