#pragma once

// Capture dates of photographs: reading them (one file, or the window of a whole scan) and
// moving them by a fixed number of seconds in place, for a camera clock that was set wrong.

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

struct SourceFile;

namespace FileCopier {

// The span of capture times of a set of files; the end is never before the start.
struct CaptureWindow {
    QDateTime start;
    QDateTime end;

    friend bool operator==(const CaptureWindow &, const CaptureWindow &) = default;
};

enum class RetimeOutcome {
    unchanged, // not a re-timeable kind, not a readable image, or no capture-time text to move
    retimed,   // the dates were moved and everything else was checked to be as before
    failed,    // a rewrite was attempted but did not succeed; the file is as it was
};

struct RetimeResult {
    RetimeOutcome outcome = RetimeOutcome::unchanged;
    QString detail; // why a rewrite failed, for the log; empty otherwise
};

// The capture instant of the image at `path` (EXIF DateTimeOriginal, else TIFF DateTime, read as
// local clock time), or none when the file is not a readable image or carries no such text.
std::optional<QDateTime> captureDate(const QString &path);

// What a photo catalogue records of an image, read from its metadata without decoding pixels.
struct ImageFacts {
    std::optional<QDateTime> captureDate; // DateTimeOriginal, else DateTimeDigitized, local clock
    std::optional<int> width;
    std::optional<int> height;
    std::optional<int> orientation; // the EXIF orientation number as stored
};

// The facts of the image at `path`, or none when it is not a readable image (videos included).
std::optional<ImageFacts> imageFacts(const QString &path);

// The capture window of a scan, from a sample of at most 23 files: each sampled file's capture
// date, else its modification date as the file system reports it now. None when no date is found.
std::optional<CaptureWindow> captureWindow(const QList<SourceFile> &files);

// The lower-case extensions of the files that `retime` rewrites.
const QSet<QString> &retimeExtensions();

// Moves DateTimeOriginal, DateTimeDigitized and DateTime of the image at `path` by `seconds`,
// in place. Raw files, videos and anything outside `retimeExtensions` are never touched. The
// rewrite is made in ".retime-<name>" beside the file, checked against it and then swapped in.
RetimeResult retime(const QString &path, double seconds);

// Whether two JPEG, PNG or TIFF files hold the same image data, whatever their metadata: the
// check made on every Exiv2 rewrite before it replaces the original. False for other formats.
bool sameImageData(const QString &first, const QString &second);

// `text` moved by `seconds` when it is capture-time text ("yyyy:MM:dd HH:mm:ss"), else none.
// Pure clock arithmetic: no time zone or daylight-saving change takes part.
std::optional<QString> shiftedDateText(const QString &text, double seconds);

} // namespace FileCopier
