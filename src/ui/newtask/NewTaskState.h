#pragma once

// What the "New copy task" sheet holds while it is open, and every decision it makes: the run
// mode, the source, the destination, the folder name and its suggestion, which steps show and
// their numbers, and the start. No widgets: the sheet draws from it and calls one operation per
// control, and tests drive it without a window. Mirrors, cloud destinations and the date shift
// are live settings, edited in place; only the destination and the folder name stay here until
// the task starts.

#include "metadata/CaptureDates.h"
#include "model/SettingsRecords.h"
#include "naming/NamingService.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class AppSettings;
class AppState;

class NewTaskState : public QObject {
    Q_OBJECT

public:
    // How the task runs: with a saved preset (held by name and looked up again at start) or as a
    // manual copy.
    struct TaskMode {
        enum class Kind { preset, manual };
        Kind kind = Kind::manual;
        QString presetName;

        static TaskMode manual() { return {}; }
        static TaskMode preset(const QString &name) { return {Kind::preset, name}; }
        friend bool operator==(const TaskMode &, const TaskMode &) = default;
    };

    enum class StartOutcome {
        started,   // the task exists and waits to start; the sheet closes
        notReady,  // no source or destination yet; nothing happened
        taskLimit, // five tasks exist; nothing happened and the sheet says so
    };

    // The calendar suggestion for a window; the application's naming service unless a test
    // gives its own.
    using Suggest = std::function<QFuture<std::optional<NamingService::Suggestion>>(
        const FileCopier::CaptureWindow &window)>;

    NewTaskState(AppState &state, AppSettings &settings, QObject *parent = nullptr);

    // Each time the sheet is shown: takes the pending hand-off folders, reads the mounted cards
    // once, and lands in manual mode when no preset exists. Hand-offs that arrive later, while
    // the sheet is open, are taken as they come.
    void open();
    void prefill();

    void setSuggest(Suggest suggest) { m_suggest = std::move(suggest); }

    const std::optional<TaskMode> &mode() const { return m_mode; }
    const QList<QUrl> &cards() const { return m_cards; }
    const std::optional<QUrl> &sourceURL() const { return m_sourceURL; }
    bool sourceIsCard() const { return m_sourceIsCard; }
    const std::optional<QUrl> &destinationURL() const { return m_destinationURL; }
    const QString &folderName() const { return m_folderName; }
    const QString &prefillName() const { return m_prefillName; }
    bool suggesting() const { return m_suggesting; }
    bool showAdvanced() const { return m_showAdvanced; }
    bool showCloudForm() const { return m_showCloudForm; }

    // The run mode.
    void chooseManual();
    void choosePreset(const SettingsPreset &preset);
    void resetMode();

    // The source: a listed card, or a folder the user picked (a card only when it is the root of a
    // mounted card).
    void selectCard(const QUrl &card);
    void chooseFolder(const QUrl &folder);
    bool isSelectedCard(const QUrl &card) const;

    // The destination step.
    void chooseDestination(const QUrl &folder);
    void addMirror(const QString &path);
    // Removes every mirror listed under exactly this path, with its kinds.
    void removeMirror(const QString &path);
    void removeCloudDestination(const QUuid &id);
    void toggleCloudForm();
    void closeCloudForm();

    // The name step.
    void setFolderName(const QString &name);
    void suggestFolderName();

    // The advanced step: the date shift lives in the settings.
    void toggleAdvanced();
    void setTimeShiftDays(int days);
    void setTimeShiftHours(int hours);
    void setTimeShiftMinutes(int minutes);
    void resetDateShift();

    // Which steps show, and their numbers.
    bool hasPresets() const;
    bool showsChooser() const { return !m_mode && hasPresets(); }
    bool showsSourceStep() const { return m_mode.has_value(); }
    bool showsDestinationStep() const;
    bool showsDestinationSection() const { return showsDestinationStep() && m_sourceURL; }
    bool canStart() const;
    int sourceStepNumber() const { return hasPresets() ? 2 : 1; }
    int destinationStepNumber() const { return hasPresets() ? 3 : 2; }
    int folderStepNumber() const;
    int advancedStepNumber() const { return folderStepNumber() + 1; }

    // The start button: enabled only when the task can start and fewer than five tasks exist;
    // the reason it is not, when that is the limit.
    bool atTaskLimit() const;
    bool startEnabled() const { return canStart() && !atTaskLimit(); }
    QString startHelp() const;
    StartOutcome startTask();

    // Texts.
    QString presetSummary(const SettingsPreset &preset) const;
    static QString cardSpaceText(const QUrl &card);
    static QString cardSpaceText(std::optional<qint64> total, std::optional<qint64> available);
    // The dated default folder name: the date, a space, and the source's last path component
    // ("Copy" without a source).
    static QString datedDefaultName(const QDateTime &now, const std::optional<QUrl> &source);
    // A folder's name as shown: its last path component (the path itself for "/").
    static QString displayName(const QUrl &folder);
    static QString signedNumber(qint64 value);
    static QString taskLimitText();
    static QString startHelpText() { return QStringLiteral("Start copying"); }

Q_SIGNALS:
    // Any field of the sheet, a setting it shows, or the task list changed.
    void changed();

private:
    // Publishes a change, and starts the suggestion when the name step has just come into view.
    void settle();
    void applySuggestion(const std::optional<NamingService::Suggestion> &suggestion);
    std::optional<QUrl> defaultDestination() const;
    static std::optional<QUrl> folderURL(const QString &path);

    AppState &m_state;
    AppSettings &m_settings;
    Suggest m_suggest;

    std::optional<TaskMode> m_mode;
    QList<QUrl> m_cards;
    std::optional<QUrl> m_sourceURL;
    bool m_sourceIsCard = false;
    std::optional<QUrl> m_destinationURL;
    QString m_folderName;
    QString m_prefillName;
    bool m_suggesting = false;
    bool m_showAdvanced = false;
    bool m_showCloudForm = false;
    bool m_nameStepShown = false;
};
