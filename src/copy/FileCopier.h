#pragma once

// Moves the bytes of a copy: one source read once, written to every target at once while it is
// hashed, then every target flushed to its device and checked there by size and, when the run
// verifies by content, by reading it back. A target that fails is deleted and reported on its own;
// the others carry on.

#include "model/VerifyMode.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace FileCopier {

// Every read of a source or copy moves at most one chunk, from one buffer.
inline constexpr qint64 chunkSize = 8 * 1024 * 1024;

// Why a target did not end up copied (or a file could not be hashed).
struct CopyError {
    enum class Kind {
        sizeMismatch,     // the copy's size on disk is not the source's
        checksumMismatch, // the copy read back from the device differs from the source
        system,           // a file operation failed; `code` is its errno, `path` the file
        couldNotCreate,   // the empty target file could not be created at `path`
        cancelled,        // the task was cancelled before the copy was done
        sourceChanged,    // the source's size or date moved while it was read
    };

    Kind kind = Kind::system;
    qint64 expected = 0; // sizeMismatch: −1 when the source's size could not be read
    qint64 actual = 0;   // sizeMismatch: −2 when the copy's size could not be read
    int code = 0;
    QString path;

    static CopyError sizeMismatch(qint64 expected, qint64 actual);
    static CopyError checksumMismatch();
    static CopyError system(int code, const QString &path);
    static CopyError couldNotCreate(int code, const QString &path);
    static CopyError cancelled();
    static CopyError sourceChanged();

    // The text the copy stage shows after the file's name.
    QString description() const;

    friend bool operator==(const CopyError &, const CopyError &) = default;
};

struct CopyResult {
    QStringList copied; // written, flushed and verified; in the order given
    // A copied target whose name another writer took meanwhile, with the name its copy took.
    QMap<QString, QString> placedAs;
    QMap<QString, CopyError> failed; // every other target, with what stopped it
    std::optional<QByteArray>
        digest;      // of the source as copied; none in mode size or when cut short
    qint64 size = 0; // the bytes of the source that were read and hashed
};

struct HashResult {
    std::optional<QByteArray> digest;
    std::optional<CopyError> error;
};

// Answers true while the task is paused; the copier asks before every chunk.
using PauseQuery = std::function<bool()>;

// What the copier needs of the task it works for. `copiedBytes` receives +n as a chunk reaches a
// target and −n when a failed target's bytes are withdrawn. It must not block: the task posts
// the change to its own thread and holds itself weakly there.
struct TaskLink {
    std::stop_token cancellation;
    std::function<void(qint64 delta)> copiedBytes;
    // Per target, the destination folder it goes below, as the caller has just seen it: that
    // folder is never made, only missing folders below it, so a share that was unmounted meanwhile
    // is never recreated on the disk under its mount point. No entry: every missing parent is made.
    QStringList roots = {};
    // Per target, the device (st_dev) of its root when the caller last found it present. A root
    // on another device now lost its file system under the run (an unmounted drive leaves its
    // bare mount point, or a folder of the disk beneath, under the same path): no folder is made
    // and no copy renamed into place there, and the target fails with ENODEV. No entry: not
    // checked.
    QList<std::optional<quint64>> rootDevices = {};
    // Whether a verified copy replaces what is at its target (a backup keeping its destination in
    // step). Otherwise nothing there is ever replaced: a name taken since the caller chose it
    // sends the copy on to "name-2", "name-3"…, each only where mayTakeName allows (none: all).
    bool replaceExisting = false;
    std::function<bool(const QString &name)> mayTakeName = {};
};

// Seams for tests. `sleep` stands in for the real pauses (0.2 s while paused, 0.7 s per chunk
// with "-slowCopy"); `afterFlush` sees each copy, under its temporary name, once it is on its
// device and before it is read back, so a test can damage it the way a failing medium would.
struct CopyHooks {
    std::function<void(std::chrono::milliseconds)> sleep;
    std::function<void(const QString &target)> afterFlush;
    // After each chunk reached one target (its written bytes so far), and before a verified
    // copy takes its planned name: where a test kills the process.
    std::function<void(const QString &target, qint64 written)> afterWrite = {};
    std::function<void(const QString &target)> beforeRename = {};
    // Set: a renamed copy's folder is handed here, for the caller to flush (syncFolder) before
    // it reports the copies safe, rather than flushed at once after every file.
    std::function<void(const QString &folder)> deferFolderSync = {};
};

// Flushes a folder's entries (a renamed copy's new name) to its device.
void syncFolder(const QString &folder);

// A copy is written under this prefix in its folder and renamed to its planned name only once
// it is on its device and verified, so a killed run leaves no partial file under a real name.
// Each copy's temporary carries a tag of its own, so two runs writing one name never share one,
// and stays locked while it is written: only one whose writer is gone is ever cleared.
inline constexpr char temporaryPrefix[] = ".tarnwick-partial-";

// Where the copy for `target` with `tag` is written until it is verified.
QString temporaryPath(const QString &target, quint64 tag);
// Whether `path` is a temporary of a copy for `target`, whatever its tag.
bool isTemporaryFor(const QString &path, const QString &target);

// Removes what killed runs left in `folder`: regular files with the temporary prefix that no
// live copy holds, nothing else and nothing in folders below it. Returns how many went.
int removeLeftovers(const QString &folder);
// Whether the temporary at `path` is held by a copy still being made (or cannot be told).
bool isTemporaryInUse(const QString &path);

// Moves `from` to `to` only when nothing is at `to`: the kernel's no-replace rename, else a hard
// link and unlink, else (file systems without either, such as exFAT through FUSE) a check just
// before the rename. Returns 0 or the errno (EEXIST when `to` is taken).
int moveWithoutReplacing(const QString &from, const QString &to);

// Copies `source` to every path in `targets` (parents are created; what is at a target is
// replaced only as `task.replaceExisting` says, and only once its copy is verified) and verifies
// each copy as `mode` asks. A source whose size or date moves
// while it is read fails every target with sourceChanged. Copies get the source's
// modification date moved by `dateShift` seconds; when that is not 0, images are re-timed after
// they were verified. Never throws; blocks the calling thread until done.
CopyResult copyFile(const QString &source, const QStringList &targets, VerifyMode mode,
                    double dateShift, const PauseQuery &pauseQuery, const TaskLink &task,
                    const CopyHooks &hooks = {});

// Small files are copied in groups of at most this many copies (a file to each of its targets)
// and bytes: flushed together, they share the device writes of their folder and inode blocks.
// Each copy of a group stays open until it is verified, so the count also bounds the descriptors
// a copy thread holds.
inline constexpr int groupCopies = 16;
inline constexpr qint64 groupBytes = chunkSize;

// How many copies a group may hold where the process may keep `openFiles` files open and a run
// copies `width` files at once: every run the process may hold at once (five tasks and a backup
// job, each at that width, each copy thread with a source and a read-back open besides) stays
// within the limit, with room kept for the rest of the process. At least one copy: a file is
// copied to all its targets at once, however many.
int groupCopiesFor(qint64 openFiles, int width);

// One file of a group, with the task link of its targets.
struct GroupFile {
    QString source;
    QStringList targets;
    TaskLink task;
};

// Copies each file as copyFile does, on the calling thread, but every file of the group is
// written before the first is flushed, and all are flushed before the first is read back. A
// cancel before the flush fails the copies not yet flushed as cancelled. Each folder that a copy
// was renamed into is flushed once before this returns (or handed to hooks.deferFolderSync).
// Results in the order of `files`.
std::vector<CopyResult> copyFiles(const std::vector<GroupFile> &files, VerifyMode mode,
                                  double dateShift, const PauseQuery &pauseQuery,
                                  const CopyHooks &hooks = {});

// The digest of the file at `path` in `mode`; mode size gives none without opening the file.
HashResult hashFile(const QString &path, VerifyMode mode);

// Whether the process was started with the argument "-slowCopy"; decided once per process.
bool slowCopyRequested();

} // namespace FileCopier
