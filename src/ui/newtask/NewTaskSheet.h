#pragma once

// The "New copy task" sheet: the user picks how the task runs (a preset or a manual copy), what
// to copy, where to, the shoot-folder name and an optional date shift, and starts the task. The
// sheet draws from its NewTaskState and calls one of its operations per control; it never copies
// anything itself. Window-modal, shown with open(); it closes on "Cancel", on a close button, or
// once a task has started (never silently without one).

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class AccentButtonStyle;
class AppSettings;
class AppState;
class NewTaskElidedLabel;
class NewTaskIconButton;
class NewTaskSourceRow;
class NewTaskState;
class NewTaskStepHeader;
class NewTaskSymbol;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QStackedLayout;
class QVBoxLayout;
class Spinner;

class NewTaskSheet : public QDialog {
    Q_OBJECT

public:
    // Builds the inline form that adds a cloud destination to the settings (and its secret to the
    // keyring); the form calls `done` when it is finished or cancelled. The host sets it once;
    // without it "Add S3 / Backblaze" is disabled.
    using CloudFormFactory = std::function<QWidget *(AppSettings &settings,
                                                     std::function<void()> done, QWidget *parent)>;
    static void setCloudFormFactory(CloudFormFactory factory);

    NewTaskSheet(AppState &state, AppSettings &settings, QWidget *parent = nullptr);
    ~NewTaskSheet() override;

    NewTaskState &model() const { return *m_model; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildChooser();
    QWidget *buildForm();
    QWidget *buildHeaderBar();
    QWidget *buildModeRow();
    QWidget *buildSourceSection();
    QWidget *buildDestinationSection();
    QWidget *buildNameSection();
    QWidget *buildAdvancedSection();
    QWidget *buildDateShiftPanel();
    QWidget *buildFooter();

    void refresh();
    void refreshPresets();
    void refreshSource();
    void refreshDestination();
    void refreshMirrors();
    void refreshClouds();
    void refreshCloudForm();
    void refreshName();
    void refreshAdvanced();
    void refreshFooter();
    void refreshTabOrder();
    void focusNewPage();

    void chooseSourceFolder();
    void chooseDestinationFolder();
    void addMirrorFolder();
    void start();

    AppState &m_state;
    AppSettings &m_settings;
    NewTaskState *m_model;
    bool m_opened = false;

    QStackedLayout *m_pages = nullptr;
    // The page that last took the focus; a page newly shown takes it.
    int m_focusedPage = -1;
    QWidget *m_chooserClose = nullptr;
    QWidget *m_formClose = nullptr;

    // Chooser page.
    QScrollArea *m_presetScroll = nullptr;
    QVBoxLayout *m_presetRows = nullptr;
    QStringList m_builtPresets;

    // Form page.
    QWidget *m_modeRow = nullptr;
    NewTaskSymbol *m_modeSymbol = nullptr;
    QLabel *m_modeText = nullptr;

    QWidget *m_sourceSection = nullptr;
    NewTaskStepHeader *m_sourceHeader = nullptr;
    QLabel *m_noCards = nullptr;
    QVBoxLayout *m_cardRows = nullptr;
    QList<QUrl> m_builtCards;
    NewTaskSourceRow *m_folderRow = nullptr;

    QWidget *m_destinationSection = nullptr;
    NewTaskStepHeader *m_destinationHeader = nullptr;
    QLabel *m_destinationTitle = nullptr;
    NewTaskElidedLabel *m_destinationPath = nullptr;
    AccentButtonStyle *m_chooseDestination = nullptr;
    QVBoxLayout *m_mirrorRows = nullptr;
    QStringList m_builtMirrors;
    QVBoxLayout *m_cloudRows = nullptr;
    QStringList m_builtClouds;
    AccentButtonStyle *m_addCloud = nullptr;
    QWidget *m_cloudFormCard = nullptr;
    QPointer<QWidget> m_cloudForm;

    QWidget *m_nameSection = nullptr;
    NewTaskStepHeader *m_nameHeader = nullptr;
    NewTaskSymbol *m_sparkles = nullptr;
    Spinner *m_spinner = nullptr;
    QLineEdit *m_nameField = nullptr;
    QLabel *m_calendarCaption = nullptr;

    QWidget *m_advancedSection = nullptr;
    NewTaskStepHeader *m_advancedHeader = nullptr;
    NewTaskSymbol *m_chevron = nullptr;
    QWidget *m_dateShiftCard = nullptr;
    QSpinBox *m_days = nullptr;
    QSpinBox *m_hours = nullptr;
    QSpinBox *m_minutes = nullptr;
    QLabel *m_shiftDescription = nullptr;
    QWidget *m_shiftWarning = nullptr;

    AccentButtonStyle *m_startButton = nullptr;
    QLabel *m_limitReason = nullptr;
};
