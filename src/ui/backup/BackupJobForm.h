#pragma once

// The backup job editor's state and rules, without widgets: filled from a stored job or reset for
// a new one, edited one operation per control, and turned back into a job on save. The editor
// widget shows it and calls it; tests drive it directly.

#include "model/SettingsRecords.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QUuid>

#include <optional>
#include <utility>

class BackupJobForm {
public:
    // The extensions of a file-type preset ("all", "rawjpg", "raw", "jpg"), video appended when
    // asked; none means no filter.
    static std::optional<QStringList> presetExtensions(const QString &preset, bool video);
    // The presets tried, in order, when a stored extension list is matched to a chip.
    static const QList<std::pair<QString, bool>> &presetMatchingOrder();
    // "Files at a time": 0 is "Automatic".
    static const QList<int> &concurrentChoices();

    BackupJobForm() { reset(); }

    void reset();
    void fill(const BackupJob &job);

    // The preset's own list, and the list the ADVANCED editor shows (the custom one when set).
    std::optional<QStringList> presetList() const;
    std::optional<QStringList> shownList() const;
    void selectPreset(const QString &preset);
    void toggleVideo();
    // Adds `newExtension`; a refused text stays in the field.
    void addExtension();
    void removeExtension(const QString &extension);

    void setSource(const QString &path);
    // Appends a destination unless it is one of the listed folders under another name or the same.
    void addDestination(const QString &path);
    void removeDestination(int index);
    void setSyncFolder(const QString &path);

    bool nameIsEmpty() const;
    // Why the job cannot be saved yet, or empty when it can. A folder problem is spelt out; the
    // missing name or folders are shown by the form's own hints, so they read as a short text.
    QString saveBlockReason() const;
    bool canSave() const { return saveBlockReason().isEmpty(); }
    // The folder clash that stops a save (a destination that is the source, holds it or lies
    // inside it), or empty.
    QString folderClash() const;

    // The job the form describes, with a fresh id, switched on and never completed.
    BackupJob makeJob() const;
    // Stores the form into `jobs` (replacing the edited job in place, or appending) and returns
    // the new array; the form then edits nothing. Nothing changes without a source.
    QList<BackupJob> save(QList<BackupJob> jobs);

    QString mode = QStringLiteral("backup");
    QString types = QStringLiteral("all");
    bool video = false;
    std::optional<QStringList> customList;
    bool showTypeAdvanced = false;
    QString newExtension;
    QString name;
    std::optional<QString> source;
    QStringList destinations;
    QSet<QUuid> cloudIDs;
    QTime start;
    QTime end;
    bool manualOnly = false;
    bool runOnMount = false;
    QString verify = QStringLiteral("inherit");
    int concurrent = 0;
    std::optional<QUuid> editingJobID;
    bool showCloudForm = false;
    int cloudCountAtOpen = 0;

private:
    void suggestName();
};
