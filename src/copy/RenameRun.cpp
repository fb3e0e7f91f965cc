/*
 * Does the Rename tool's work on plain values: listing a folder, turning a pattern into a file
 * name, and running the renames, copies and date shifts. runRename takes each listed file in turn
 * through expandRenameName, refusedNameReason and placeFile, then retimeFile and fileSize, and
 * gathers the results in one Counters value that becomes the RenameOutcome. placeFile never
 * replaces an existing entry: it tries the planned name, then "-2", "-3" and so on, and remembers
 * every name the run has given, in lower case. Date tokens go through replaceDateTokens and
 * formatDatePattern, which writes each run of one pattern letter with formatField.
 */
#include "copy/RenameRun.h"

#include "copy/FileCopier.h"
#include "metadata/CaptureDates.h"
#include "platform/Text.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// Separates the old and new names in manifest rows.
const QString kArrow = QStringLiteral(" → ");

QByteArray native(const QString &path)
{
    // The path in the local 8-bit encoding that the system calls take.
    return QFile::encodeName(path);
}

QString errorText(int code)
{
    // The system's text for an errno value, as returned by the copy and move helpers.
    return QString::fromStdString(std::generic_category().message(code));
}

QString twoDigits(int value)
{
    // Zero-padded to at least two digits: 7 gives "07", and a longer number is not cut.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString padded(qint64 value, int width)
{
    // Zero-padded to at least `width` digits: (42, 4) gives "0042", and (12345, 2) gives "12345".
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// One run of a pattern letter ("yyyy", "MMM", "E") written for `date`.
QString formatField(QChar letter, int count, const QDateTime &date)
{
    // Names come from the C locale, so they read in English whatever the user's locale is.
    const QLocale english = QLocale::c();
    const QDate day = date.date();
    const QTime time = date.time();
    // The number of letters picks the form of a name: four give the full name, five or more its
    // first letter, and fewer the short name, so "MMMM" gives "January" and "MMMMM" gives "J".
    const auto named = [count](const QString &shortName, const QString &longName) {
        if (count == 4)
            return longName;
        if (count >= 5)
            return longName.left(1);
        return shortName;
    };
    switch (letter.unicode()) {
    case 'G':
        return count == 4 ? QStringLiteral("Anno Domini") : QStringLiteral("AD");
    case 'y':
    case 'Y':
    case 'u':
        // Two letters give the last two digits of the year; any other count pads the whole year,
        // so "y" and "yyyy" both give all four digits of a four-digit year.
        return count == 2 ? twoDigits(day.year() % 100) : padded(day.year(), count);
    case 'M':
    case 'L':
        // One or two letters give the number, "M" unpadded and "MM" padded; three or more give a
        // name.
        if (count <= 2)
            return padded(day.month(), count);
        return named(english.monthName(day.month(), QLocale::ShortFormat),
                     english.monthName(day.month(), QLocale::LongFormat));
    case 'd':
        return padded(day.day(), count);
    case 'D':
        return padded(day.dayOfYear(), count);
    case 'E':
    case 'e':
    case 'c':
        // "e" and "c" with one or two letters give the weekday as a number, while "E" always gives
        // a name; Qt numbers Monday 1 to Sunday 7, so the modulo turns Monday into 2 and Sunday
        // into 1.
        if (letter != u'E' && count <= 2)
            return padded(day.dayOfWeek() % 7 + 1, count); // Sunday is day 1 in en_US
        return named(english.dayName(day.dayOfWeek(), QLocale::ShortFormat),
                     english.dayName(day.dayOfWeek(), QLocale::LongFormat));
    case 'a':
        return time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
    case 'h':
        // Twelve-hour clock from 1 to 12: hour 0 gives 12, and hour 13 gives 1.
        return padded(time.hour() % 12 == 0 ? 12 : time.hour() % 12, count);
    case 'H':
        return padded(time.hour(), count);
    case 'k':
        // Hours from 1 to 24, so midnight reads 24.
        return padded(time.hour() == 0 ? 24 : time.hour(), count);
    case 'K':
        // Twelve-hour clock from 0 to 11.
        return padded(time.hour() % 12, count);
    case 'm':
        return padded(time.minute(), count);
    case 's':
        return padded(time.second(), count);
    case 'S': {
        // Fractional seconds come from the milliseconds: "S" gives the tenths, and "SSSSS" gives
        // the milliseconds followed by two zeros.
        QString fraction = padded(time.msec(), 3);
        return count <= 3 ? fraction.left(count) : fraction + QString(count - 3, u'0');
    }
    case 'Z':
    case 'x':
    case 'X': {
        // The UTC offset in whole minutes, written as ±HHMM: an offset of -330 minutes gives
        // "-0530". Every letter count gives this same form.
        const int offset = date.offsetFromUtc() / 60;
        const QString sign = offset < 0 ? QStringLiteral("-") : QStringLiteral("+");
        return sign + twoDigits(std::abs(offset) / 60) + twoDigits(std::abs(offset) % 60);
    }
    default:
        // A letter that names no field stays as written, repeated as often as it stood.
        return QString(count, letter);
    }
}

bool isPatternLetter(QChar c)
{
    // Only ASCII letters start a field; every other character is copied as it is.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

QString dateText(const QDateTime &date, const QString &pattern)
{
    // Converted to local time first, so tokens read the user's clock whatever zone the date
    // carries.
    return RenameRun::formatDatePattern(date.toLocalTime(), pattern);
}

QString replaceNumberTokens(QString text, int n)
{
    // Replaces "{#}" through "{######}" with n, padded to as many digits as there are marks: with
    // n 7, "{###}" becomes "007". "{seq}" always pads to four digits.
    for (int width = 6; width >= 1; --width) {
        const QString token = QLatin1Char('{') + QString(width, u'#') + QLatin1Char('}');
        text.replace(token, padded(n, width));
    }
    return text.replace(QStringLiteral("{seq}"), padded(n, 4));
}

std::optional<QDateTime> modificationDate(const QString &path)
{
    const QDateTime date = QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
    // None when the time cannot be read, so the caller falls back to now.
    return date.isValid() ? std::optional(date) : std::nullopt;
}

// The file name split at its last dot; a leading dot starts no extension.
std::pair<QString, QString> stemAndExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // No dot, or a dot at position 0 (".profile"), gives no extension; "a.tar.gz" splits into
    // "a.tar" and "gz".
    if (dot <= 0)
        return {fileName, QString()};
    return {fileName.left(dot), fileName.mid(dot + 1)};
}

// The name with "-k" before the extension: "name-2.ext", or "name-2" without one.
QString suffixedPath(const QString &target, int k)
{
    const QFileInfo info(target);
    const auto [stem, extension] = stemAndExtension(info.fileName());
    QString name = stem + QLatin1Char('-') + QString::number(k);
    if (!extension.isEmpty())
        name += QLatin1Char('.') + extension;
    // The result stays in the target's folder; only the last part of the path changes.
    return info.path() + QLatin1Char('/') + name;
}

bool entryExists(const QString &path)
{
    struct stat info {};
    // Uses lstat, so a link that points nowhere still counts as taken.
    return ::lstat(native(path).constData(), &info) == 0;
}

// The run's tally, together with every name the run has handed out in lower case, so two files of
// one run never get names that differ only in case.
struct Counters {
    RenameOutcome outcome;
    QSet<QString> usedNames;
};

// Where the file ends up: moved or copied under the first free name, or left where it is.
// None when the move or copy failed.
std::optional<QString> placeFile(const QString &source, const QString &target, bool copying,
                                 Counters &counters)
{
    const QString cleanSource = QDir::cleanPath(source);
    QString candidate = QDir::cleanPath(target);
    // k only names the suffix to try next: each pass either takes the candidate or moves on to the
    // next suffix of the planned target.
    for (int k = 2;; ++k) {
        const bool taken = counters.usedNames.contains(candidate.toLower()) ||
                           (candidate != cleanSource && entryExists(candidate));
        if (taken) {
            candidate = suffixedPath(QDir::cleanPath(target), k);
            continue;
        }
        // The name is claimed before the move, so after an EEXIST the next pass finds it taken and
        // goes on to a suffixed name.
        counters.usedNames.insert(candidate.toLower());
        if (candidate == cleanSource)
            return candidate;
        const int error = copying ? RenameRun::copyWithoutReplacing(source, candidate)
                                  : FileCopier::moveWithoutReplacing(source, candidate);
        if (error == EEXIST)
            continue; // something took the name since it was looked at: try the next one
        if (error != 0) {
            // The failure is counted here, so the caller only skips the file.
            ++counters.outcome.failureCount;
            counters.outcome.failures.append(QFileInfo(source).fileName() + QStringLiteral(": ") +
                                             errorText(error));
            return std::nullopt;
        }
        ++counters.outcome.movedCount;
        return candidate;
    }
}

// Moves the file's embedded capture times and its modification date by `seconds`. The date is
// read before the images are rewritten, since a rewrite leaves the file dated now.
void retimeFile(const QString &path, double seconds)
{
    struct stat before {};
    // When the date cannot be read, FileCopier::retime still runs, but the modification date is
    // not set afterwards.
    const bool dated = ::stat(native(path).constData(), &before) == 0;
    FileCopier::retime(path, seconds);
    if (!dated)
        return;
    timespec times[2];
    // UTIME_OMIT leaves the access time as it is, so only the modification time is set.
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = before.st_mtim;
    // Only whole seconds move and the nanoseconds stay as they were: an offset of 90 minutes adds
    // 5400.
    times[1].tv_sec += static_cast<time_t>(seconds);
    ::utimensat(AT_FDCWD, native(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

qint64 fileSize(const QString &path)
{
    struct stat info {};
    // The size of the entry itself, not of a link's target; 0 when it cannot be read.
    return ::lstat(native(path).constData(), &info) == 0 ? qint64{info.st_size} : 0;
}

} // namespace

QString RenameOffset::shortText() const
{
    QStringList parts;
    if (days != 0)
        parts.append(QString::number(days) + QLatin1Char('d'));
    if (hours != 0)
        parts.append(QString::number(hours) + QLatin1Char('h'));
    if (minutes != 0)
        parts.append(QString::number(minutes) + QLatin1Char('m'));
    return parts.join(QLatin1Char(' '));
}

namespace RenameRun {

bool renamingIsActive(const QString &pattern)
{
    const QString trimmed = text::trimWhitespace(pattern);
    return !trimmed.isEmpty() && trimmed != QStringLiteral("{orig}");
}

QStringList listFolderFiles(const QString &folder)
{
    namespace fs = std::filesystem;
    QStringList files;
    std::error_code error;
    // If the folder cannot be opened, the loop never runs and the list is empty.
    fs::recursive_directory_iterator it(native(folder).toStdString(),
                                        fs::directory_options::skip_permission_denied, error);
    // An error while stepping ends the walk, but the files found so far are still sorted and
    // returned.
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        const fs::path &path = it->path();
        if (path.filename().native().starts_with('.')) {
            // A hidden folder is neither listed nor entered.
            it.disable_recursion_pending();
            continue;
        }
        // The entry's own type: a link is neither listed nor followed.
        std::error_code statusError;
        if (it->symlink_status(statusError).type() == fs::file_type::regular && !statusError)
            files.append(QFile::decodeName(QByteArray::fromStdString(path.native())));
    }
    // Numeric mode sorts "IMG_2" before "IMG_10". Case is ignored, and the order follows the
    // user's locale.
    QCollator collator{QLocale()};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(files.begin(), files.end(), [&collator](const QString &a, const QString &b) {
        return collator.compare(a, b) < 0;
    });
    return files;
}

QString formatDatePattern(const QDateTime &date, const QString &pattern)
{
    QString out;
    // Every branch moves i past a quoted section, a literal character or a run of one letter.
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == u'\'') {
            // Two quotes outside quoted text give one quote: "''" gives "'".
            if (i + 1 < pattern.size() && pattern.at(i + 1) == u'\'') {
                out += u'\'';
                i += 2;
                continue;
            }
            // Quoted text up to the closing quote; '' inside stands for one quote.
            for (++i; i < pattern.size(); ++i) {
                if (pattern.at(i) == u'\'') {
                    if (i + 1 < pattern.size() && pattern.at(i + 1) == u'\'') {
                        out += u'\'';
                        ++i;
                        continue;
                    }
                    // Steps past the closing quote; a quote that is never closed runs to the end
                    // of the pattern.
                    ++i;
                    break;
                }
                out += pattern.at(i);
            }
            continue;
        }
        if (!isPatternLetter(c)) {
            out += c;
            ++i;
            continue;
        }
        qsizetype end = i;
        // A run of one letter is one field: "yyyy" counts 4, and "yyMM" is two fields.
        while (end < pattern.size() && pattern.at(end) == c)
            ++end;
        out += formatField(c, int(end - i), date);
        i = end;
    }
    return out;
}

QString replaceDateTokens(QString text, const QString &token, const QDateTime &date)
{
    // Matches "{token:…}" with at least one format character before the first closing brace; the
    // token is escaped so it matches as written.
    const QRegularExpression expression(QStringLiteral("\\{") + QRegularExpression::escape(token) +
                                        QStringLiteral(":([^}]+)\\}"));
    // Searching on after each replacement: a format's output can never be read as a token again.
    for (qsizetype from = 0;;) {
        const QRegularExpressionMatch match = expression.match(text, from);
        if (!match.hasMatch())
            break;
        const QString formatted = dateText(date, match.captured(1));
        text.replace(match.capturedStart(), match.capturedLength(), formatted);
        // The search resumes after the inserted text, which may be longer or shorter than the
        // token it replaced.
        from = match.capturedStart() + formatted.size();
    }
    // The bare token is replaced last, in year-month-day order.
    return text.replace(QLatin1Char('{') + token + QLatin1Char('}'),
                        dateText(date, QStringLiteral("yyyy-MM-dd")));
}

QString expandRenameName(const QString &pattern, const RenameOffset &offset,
                         const QString &filePath, int index,
                         const std::optional<QDateTime> &modified, const QDateTime &now)
{
    // The extension comes from the file name and is never changed by the pattern.
    const auto [base, extension] = stemAndExtension(QFileInfo(filePath).fileName());
    // The offset moves only the file date; "{today}" keeps the real now.
    const QDateTime fileDate = modified.value_or(now).addSecs(offset.seconds());

    QString text = text::trimWhitespace(pattern);
    // "{orig}" is filled in before the other tokens.
    text.replace(QStringLiteral("{orig}"), base);
    // Numbering starts at 1: index 4 gives 5, so "trip-{##}" on "a.jpg" gives "trip-05.jpg".
    text = replaceNumberTokens(text, index + 1);
    text = replaceDateTokens(text, QStringLiteral("date"), fileDate);
    text = replaceDateTokens(text, QStringLiteral("today"), now);
    // Slashes and colons become dashes after expansion, so "{date:HH:mm}" gives dashes in the name
    // and the result never names a subfolder.
    text.replace(u'/', u'-').replace(u':', u'-');
    text = text::trimWhitespace(text);
    // An empty result falls back to the old stem, which keeps the old name.
    const QString stem = text.isEmpty() ? base : text;
    return extension.isEmpty() ? stem : stem + QLatin1Char('.') + extension;
}

QString expandRenameName(const QString &pattern, const RenameOffset &offset,
                         const QString &filePath, int index, const QDateTime &now)
{
    // Reads the modification date from the file system on each call.
    return expandRenameName(pattern, offset, filePath, index, modificationDate(filePath), now);
}

std::optional<QString> refusedNameReason(const QString &name)
{
    // The system would cut the name at a NUL and rename the file to what stands before it.
    if (name.contains(QChar(u'\0')))
        return QStringLiteral("A file name cannot hold a NUL character");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("A file name cannot be \u201C%1\u201D").arg(name);
    return std::nullopt;
}

QString renameResultSummary(bool copying, int movedCount, bool renaming, int retimedCount,
                            int failureCount, qint64 offsetSeconds)
{
    QStringList parts;
    // Copying wins over renaming, so a copy that also renames says "copied"; with neither, no
    // count of moves appears.
    if (copying)
        parts.append(QString::number(movedCount) + QStringLiteral(" copied"));
    else if (renaming)
        parts.append(QString::number(movedCount) + QStringLiteral(" renamed"));
    // The re-time count appears whenever an offset is set, even when it is 0.
    if (offsetSeconds != 0)
        parts.append(QString::number(retimedCount) + QStringLiteral(" re-timed"));
    if (failureCount >= 1)
        parts.append(QString::number(failureCount) + QStringLiteral(" failed"));
    // Empty when none of the parts apply.
    return parts.join(QStringLiteral(" · "));
}

int copyWithoutReplacing(const QString &from, const QString &to)
{
    const QFileInfo target(to);
    // A hidden name in the target's folder: the listing skips it, and the final move stays within
    // one folder.
    const QString temporary = target.path() + QStringLiteral("/.tarnwick-copy-") +
                              QString::number(QRandomGenerator::global()->generate64(), 16) +
                              QStringLiteral(".part");
    const FileCopier::CopyResult result =
        FileCopier::copyFile(from, {temporary}, VerifyMode::size, 0, {}, {});
    if (result.copied.isEmpty()) {
        const auto failure = result.failed.constBegin();
        const int code =
            failure != result.failed.constEnd() && failure->code != 0 ? failure->code : EIO;
        ::unlink(native(temporary).constData());
        return code;
    }
    const int error = FileCopier::moveWithoutReplacing(temporary, to);
    // The temporary copy is removed on any failure; an EEXIST goes back to placeFile, which then
    // tries the next name.
    if (error != 0)
        ::unlink(native(temporary).constData());
    return error;
}

RenameOutcome runRename(const RenameRequest &request)
{
    const bool renaming = renamingIsActive(request.pattern);
    const bool copying = request.copyFolder.has_value();
    const qint64 shift = request.offset.seconds();
    if (copying)
        QDir().mkpath(*request.copyFolder); // a failure shows as failed copies

    Counters counters;
    // Every file is tried; a refused name or a failed move skips only that file's re-time and
    // manifest row.
    for (qsizetype i = 0; i < request.files.size(); ++i) {
        const QString &source = request.files.at(i);
        QString finalPath = source;
        if (renaming || copying) {
            // A copy goes into the copy folder, and a rename stays in the file's own folder.
            const QString folder = copying ? *request.copyFolder : QFileInfo(source).path();
            // The index is the file's place in the full list, so a refused file still uses up its
            // number. In copy mode without renaming, the pattern gives back the old name.
            const QString name = expandRenameName(request.pattern, request.offset, source, int(i),
                                                  QDateTime::currentDateTime());
            if (const std::optional<QString> refused = refusedNameReason(name)) {
                ++counters.outcome.failureCount;
                counters.outcome.failures.append(QFileInfo(source).fileName() +
                                                 QStringLiteral(": ") + *refused);
                continue;
            }
            const std::optional<QString> placed =
                placeFile(source, folder + QLatin1Char('/') + name, copying, counters);
            if (!placed)
                continue;
            finalPath = *placed;
        }
        // Re-timing acts on the file where it ended up, which is the copy when copying.
        if (shift != 0) {
            retimeFile(finalPath, double(shift));
            // Counted for each file passed to retimeFile, which reports no failure.
            ++counters.outcome.retimedCount;
        }
        const qint64 size = fileSize(finalPath);
        counters.outcome.totalBytes += size;
        const QString oldName = QFileInfo(source).fileName();
        // Just the old name when the file stayed where it was; a copy to another folder always
        // reads "old → new".
        const QString path = QDir::cleanPath(finalPath) == QDir::cleanPath(source)
                                 ? oldName
                                 : oldName + kArrow + QFileInfo(finalPath).fileName();
        counters.outcome.manifestRows.append(ManifestEntry{path, size, std::nullopt});
    }
    RenameOutcome &outcome = counters.outcome;
    outcome.summary = renameResultSummary(copying, outcome.movedCount, renaming,
                                          outcome.retimedCount, outcome.failureCount, shift);
    outcome.finished = QDateTime::currentDateTime();
    // Moves the outcome out of the local Counters instead of copying its lists.
    return std::move(outcome);
}

OffloadRecord renameRecord(const RenameRequest &request, const RenameOutcome &outcome)
{
    const QString sourceName = QFileInfo(QDir::cleanPath(request.sourceFolder)).fileName();
    const bool copying = request.copyFolder.has_value();
    OffloadRecord record;
    record.date = request.started;
    // Seconds from start to finish, with the milliseconds as the fraction.
    record.duration = double(request.started.msecsTo(outcome.finished)) / 1000.0;
    record.sourceName = sourceName;
    const QString action = copying                             ? QStringLiteral("Copied")
                           : renamingIsActive(request.pattern) ? QStringLiteral("Renamed")
                                                               : QStringLiteral("Re-timed");
    record.folderName = action + QLatin1Char(' ') + sourceName;
    record.destinationPath = QDir::cleanPath(copying ? *request.copyFolder : request.sourceFolder);
    // A re-time-only run moves nothing, so the larger of the two counts stands for the files
    // handled.
    record.fileCount = std::max(outcome.movedCount, outcome.retimedCount);
    record.failedCount = outcome.failureCount;
    record.bytes = outcome.totalBytes;
    record.verifyMode = QStringLiteral("size");
    // A single failure marks the whole run as unsuccessful.
    record.success = outcome.failureCount == 0;
    record.kind = QStringLiteral("rename");
    // The files that were not renamed, with why; the manifest lists the ones that were.
    if (!outcome.failures.isEmpty())
        record.failedFiles = outcome.failures;
    return record;
}

} // namespace RenameRun
