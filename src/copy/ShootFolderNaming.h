#pragma once

// Naming a task's shoot folder: which booking the pictures belong to, the dated fallback name,
// and whether a folder at the destination already holds this card. The decisions are plain
// functions of plain values; the class at the bottom wires them to a task and its services.

#include "copy/TaskServices.h"
#include "metadata/CaptureDates.h"
#include "model/CopyTypes.h"
#include "model/SettingsRecords.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace shootfolder {

// A booking and how many dated files fall within it.
struct ScoredEvent {
    ShootEvent event;
    int fileCount = 0;

    friend bool operator==(const ScoredEvent &, const ScoredEvent &) = default;
};

// What the pictures say about the bookings around them: one booking clearly matches (`chosen`),
// the user has to pick (`choices`, at most four, with `likely` marked when one scored best), or
// neither, and the naming goes on without a booking.
struct EventMatch {
    std::optional<ShootEvent> chosen;
    std::optional<QList<ShootEvent>> choices;
    std::optional<ShootEvent> likely;

    friend bool operator==(const EventMatch &, const EventMatch &) = default;
};

// The moment moved by a shift in seconds (fractions kept to the millisecond).
QDateTime shifted(const QDateTime &moment, double shiftSeconds);
// The window moved by the shift, same duration.
FileCopier::CaptureWindow shifted(const FileCopier::CaptureWindow &window, double shiftSeconds);

// The first booking of each title, titles compared lower-cased, in the given order.
QList<ShootEvent> firstOfEachTitle(const QList<ShootEvent> &events);

// The shifted modification date of every file that has one, in file order.
QList<QDateTime> datedFiles(const QList<SourceFile> &files, double shiftSeconds);

// Each booking with the number of dates within half an hour of it (both ends included), most
// first; equal numbers keep the booking order.
QList<ScoredEvent> scoreEvents(const QList<ShootEvent> &events, const QList<QDateTime> &dates);

// Matches the bookings (already filtered by keyword) against the scanned files.
EventMatch matchEvents(const QList<ShootEvent> &events, const QList<SourceFile> &files,
                       double shiftSeconds);

// "yyyy-MM-dd" of the moment in the local time zone, whatever the locale.
QString dateText(const QDateTime &moment);

// The fallback name: the date text of `shiftedStart` (or of `now` without a capture window),
// followed by a space and the source's last path component ("Card" without a source) when a
// calendar is in use.
QString datedDefaultName(const std::optional<QDateTime> &shiftedStart, const QDateTime &now,
                         bool calendarInUse, const std::optional<QUrl> &source);

// The values for the naming template's custom details: every naming field's lower-cased label
// with an empty value, then the suggestion's extras over them.
QMap<QString, QString> detailValues(const QList<NamingField> &fields,
                                    const QMap<QString, QString> &extras);

// The subfolders a copied file may sit in below the shoot folder: "" and, when type subfolders
// are on, each subfolder name that is not empty once cleaned (as the copy cleans it), followed by
// "/".
QStringList holdPrefixes(bool typeSubfoldersEnabled, const QString &jpegSubfolder,
                         const QString &rawSubfolder, const QString &videoSubfolder);

// What a destination folder is compared with: the source's files and where they may sit.
struct FolderProbe {
    QList<SourceFile> files;
    QStringList prefixes;
};

// Whether the folder `name` below the base holds one of the first 25 files, by name (or relative
// path) and size; a file there that is the source file itself is no match. An attribute read
// that fails is no match. Names are cleaned before they become
// paths, so no name reaches outside the base.
bool folderHolds(const QString &name, const QString &basePath, const FolderProbe &probe);

// When the folder `name` below the base holds nothing but what a killed run of this source left
// half-written (files with the copier's temporary prefix that no live copy holds, in the folders
// the run writes to), removes those files and returns true. Anything else there (a copy another
// run is making included), or nothing left over, returns false and removes nothing.
bool clearKilledRunLeftovers(const QString &name, const QString &basePath,
                             const FolderProbe &probe);

// The name to use for a suggested or default name: the name itself, or "name N" when that
// numbered sibling already holds this source and the plain folder does not.
QString existingFolderName(const QString &name, const std::optional<QString> &basePath,
                           const FolderProbe &probe);

// The first "name N" (N from 2) below the base that is free or already holds this source.
QString nextFolderName(const QString &name, const QString &basePath, const FolderProbe &probe);

} // namespace shootfolder

class CopyTaskController;

// The naming flow of one task: it asks the task's calendar and naming service and fills the
// task's naming fields from their answers. Made for one call on the main thread; the services'
// replies hold the task weakly, so a task closed meanwhile gets nothing.
class ShootFolderNaming {
public:
    explicit ShootFolderNaming(CopyTaskController &task);

    void suggestFolderName();
    void applySuggestion(const std::optional<NamingProvider::Suggestion> &suggestion,
                         const FileCopier::CaptureWindow &window);
    void chooseEvent(const ShootEvent &event);
    void skipEventChoice();
    void mergeIntoExistingFolder();
    void keepFolderSeparate();
    void dismissCollisionPrompt();

    // Questions that change nothing.
    static QString datedDefaultName(const CopyTaskController &task);
    static QString existingFolderName(const CopyTaskController &task, const QString &name);
    static bool folderHolds(const CopyTaskController &task, const QString &name, const QUrl &base);
    static bool clearKilledRunLeftovers(const CopyTaskController &task, const QString &name,
                                        const QUrl &base);
    static QString nextFolderName(const CopyTaskController &task, const QString &name,
                                  const QUrl &base);

private:
    static shootfolder::FolderProbe probe(const CopyTaskController &task);
    // Goes on with the bookings that the keyword filter kept.
    void matchAndSuggest(const QList<ShootEvent> &kept, const FileCopier::CaptureWindow &window,
                         double shiftSeconds);
    void askForSuggestion(const FileCopier::CaptureWindow &window);

    CopyTaskController &m_task;
};
