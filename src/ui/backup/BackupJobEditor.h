#pragma once

// The backup job editor below the job list: four steps (what kind of job, what gets copied,
// where to, name and schedule), the verification and files-at-a-time choices, and Save / Cancel.
// Its state is a BackupJobForm; every control calls one of its operations and the form redraws.

#include "ui/backup/BackupJobForm.h"

#include <QWidget>

#include <functional>

class AppSettings;
class AccentButtonStyle;
class BackupAttentionFrame;
class QLabel;
class QLineEdit;
class QVBoxLayout;

class BackupJobEditor : public QWidget {
    Q_OBJECT
public:
    // Makes the inline cloud destination form; `onDone` runs after it stored a destination or was
    // cancelled. The settings window's form is plugged in here by the application.
    using CloudFormMaker =
        std::function<QWidget *(AppSettings &settings, QWidget *parent, std::function<void()> onDone)>;
    static void setCloudFormMaker(CloudFormMaker maker);

    explicit BackupJobEditor(AppSettings &settings, QWidget *parent = nullptr);

    void startNewJob();
    void startEditing(const BackupJob &job);
    void saveJob();
    void closeForm();
    void openCloudForm();
    void cloudFormDone();
    bool isOpen() const { return m_open; }
    const BackupJobForm &form() const { return m_form; }
    BackupJobForm &form() { return m_form; }
    // Redraws after the form was changed from outside.
    void redraw() { rebuild(); }

Q_SIGNALS:
    void closed();

private:
    void rebuild();
    void updateSaveState();
    void chooseSource();
    void addDestination();
    void chooseSyncFolder();
    QWidget *step(int number, const QString &title, QWidget *parent);
    void buildKind(QVBoxLayout *content);
    void buildTypes(QVBoxLayout *content);
    void buildDestinations(QVBoxLayout *content);
    void buildSchedule(QVBoxLayout *content);
    QWidget *buildOptions(QWidget *parent);
    QWidget *buildButtons(QWidget *parent);

    AppSettings &m_settings;
    BackupJobForm m_form;
    bool m_open = false;
    QVBoxLayout *m_layout;
    QWidget *m_body = nullptr;
    QLineEdit *m_nameField;
    QLabel *m_nameHint = nullptr;
    QLabel *m_clashText = nullptr;
    AccentButtonStyle *m_save = nullptr;
    BackupAttentionFrame *m_nameFrame = nullptr;
};
