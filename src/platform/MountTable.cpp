/*
 * Parses the text forms in which the system records mounts: the kernel's mountinfo, libmount's
 * utab, fstab, and systemd unit files and names. All except unit names use the kernel's
 * backslash-octal escapes, which are undone only after a line is split, so an escaped space or
 * comma never splits a field. parse() is all-or-nothing: the first malformed line yields an empty
 * table and an error naming that line. deviceOfPath is a stat() helper on its own.
 */
#include "platform/MountTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace {

// The kernel writes space, tab, line feed and backslash (and, inside option values, comma and
// equals sign) as a backslash and three octal digits. Anything else stays as it is.
QByteArray unescapeOctal(QByteArrayView field)
{
    QByteArray out;
    out.reserve(field.size());
    auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    for (qsizetype i = 0; i < field.size(); ++i) {
        // There must be three octal digits after the backslash. For example, \040 gives 0*64 + 4*8
        // + 0 = 32. An escape above 0xff, such as \777, is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
            isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            const int value =
                (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            if (value <= 0xff) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return out;
}

QString decodeField(QByteArrayView field)
{
    // decodeName turns the bytes into text with the local file-name encoding.
    return QFile::decodeName(unescapeOctal(field));
}

QStringList decodeOptions(QByteArrayView field)
{
    QStringList options;
    // Split before undoing escapes: an escaped comma belongs to its option's value.
    for (const QByteArray &option : field.toByteArray().split(','))
        if (!option.isEmpty())
            options.append(decodeField(option));
    return options;
}

std::optional<quint32> parseNumber(QByteArrayView text)
{
    bool ok = false;
    const quint32 value = text.toByteArray().toUInt(&ok, 10);
    // toUInt's ok flag fails empty text, non-digits and values beyond 32 bits; a leading plus sign
    // is refused as well.
    if (!ok || text.startsWith('+'))
        return std::nullopt;
    return value;
}

// Fields of one line: six fixed ones, any optional fields, "-", then type, source and super
// options. Fields are separated by exactly one space; an empty source is an empty field.
std::optional<MountEntry> parseLine(QByteArrayView line)
{
    const QList<QByteArray> fields = line.toByteArray().split(' ');
    // The search starts past the six fixed fields. When there is no separator, indexOf gives -1,
    // and the check below then rejects the line. A line without optional fields has its separator
    // at 6 and exactly 10 fields, the smallest shape accepted.
    const qsizetype separator = fields.indexOf(QByteArrayLiteral("-"), 6);
    if (fields.size() < 10 || separator < 6 || fields.size() - separator < 4)
        return std::nullopt;
    const auto mountId = parseNumber(fields[0]);
    const auto parentId = parseNumber(fields[1]);
    // The device field is major:minor, for example 8:17.
    const QList<QByteArray> device = fields[2].split(':');
    if (!mountId || !parentId || device.size() != 2)
        return std::nullopt;
    const auto major = parseNumber(device[0]);
    const auto minor = parseNumber(device[1]);
    // Root and mount point may not be empty, whereas the source may be.
    if (!major || !minor || fields[3].isEmpty() || fields[4].isEmpty())
        return std::nullopt;

    MountEntry entry;
    entry.mountId = int(*mountId);
    entry.parentId = int(*parentId);
    entry.deviceMajor = *major;
    entry.deviceMinor = *minor;
    entry.root = decodeField(fields[3]);
    entry.mountPoint = decodeField(fields[4]);
    entry.mountOptions = decodeOptions(fields[5]);
    for (qsizetype i = 6; i < separator; ++i)
        entry.optionalFields.append(decodeField(fields[i]));
    entry.fileSystemType = decodeField(fields[separator + 1]);
    entry.source = decodeField(fields[separator + 2]);
    entry.superOptions = decodeOptions(fields[separator + 3]);
    return entry;
}

} // namespace

QString MountTable::liveTablePath()
{
    return QStringLiteral("/proc/self/mountinfo");
}

MountTableRead MountTable::parse(QByteArrayView text)
{
    QList<MountEntry> entries;
    int lineNumber = 0;
    // lineNumber counts blank lines too, so the error names the line as it stands in the text. The
    // empty piece after a final newline is skipped.
    for (const QByteArray &line : text.toByteArray().split('\n')) {
        ++lineNumber;
        if (line.isEmpty())
            continue;
        std::optional<MountEntry> entry = parseLine(line);
        if (!entry)
            return {
                {},
                MountTableError{
                    QStringLiteral("The mount table has an unreadable line %1.").arg(lineNumber)}};
        entries.append(std::move(*entry));
    }
    return {MountTable(std::move(entries)), std::nullopt};
}

MountTableRead MountTable::read(const QString &path)
{
    QFile file(path);
    // A proc file reports size 0: read to its end rather than trusting the size.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {{},
                MountTableError{QStringLiteral("The mount table %1 could not be read: %2")
                                    .arg(path, file.errorString())}};
    return parse(file.readAll());
}

QString MountTable::liveUserTablePath()
{
    return QStringLiteral("/run/mount/utab");
}

QHash<QString, QStringList> MountTable::readUserOptions(const QString &path)
{
    QHash<QString, QStringList> options;
    QFile file(path);
    // A missing or unreadable file gives an empty hash, with no error.
    if (!file.open(QIODevice::ReadOnly))
        return options;
    // One mount a line: space-separated KEY=value fields, escaped as the kernel's table is.
    for (const QByteArray &line : file.readAll().split('\n')) {
        QString target;
        QStringList given;
        for (const QByteArray &field : line.split(' ')) {
            if (field.startsWith("TARGET="))
                target = decodeField(QByteArrayView(field).sliced(7));
            else if (field.startsWith("OPTS="))
                given = decodeOptions(QByteArrayView(field).sliced(5));
        }
        // Lines without TARGET, including blank ones, are dropped. A target given on several lines
        // collects the options of all of them.
        if (!target.isEmpty())
            options[target].append(given);
    }
    return options;
}

std::optional<MountEntry> MountTable::entryAt(const QString &mountPoint) const
{
    // Walking backwards returns the last line with that mount point.
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it)
        if (it->mountPoint == mountPoint)
            return *it;
    return std::nullopt;
}

QList<MountTable::FstabEntry> MountTable::parseFstab(QByteArrayView text)
{
    QList<FstabEntry> entries;
    for (const QByteArray &rawLine : text.toByteArray().split('\n')) {
        // simplified() trims the line and turns any run of spaces or tabs into one space, so
        // split(' ') yields the fields. A comment is recognised only at the start of the trimmed
        // line.
        const QByteArray line = rawLine.simplified(); // fields are split by any run of blanks
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2)
            continue;
        QString mountPoint = decodeField(fields[1]);
        // For example, a swap line's mount point "none" is not absolute, so the line is skipped.
        if (!mountPoint.startsWith(QLatin1Char('/')))
            continue;
        FstabEntry entry;
        entry.source = decodeField(fields[0]);
        // cleanPath makes /mnt/backup/ into /mnt/backup, so the same mount point compares equal
        // across sources.
        entry.mountPoint = QDir::cleanPath(mountPoint);
        if (fields.size() > 2)
            entry.fileSystemType = decodeField(fields[2]);
        if (fields.size() > 3)
            entry.options = decodeOptions(fields[3]);
        entries.append(std::move(entry));
    }
    return entries;
}

QString MountTable::unitMountPoint(const QString &unitFileName, QByteArrayView unitText)
{
    for (const QByteArray &rawLine : unitText.toByteArray().split('\n')) {
        const QByteArray line = rawLine.trimmed();
        // This is a cheap prefix test. The key before '=' must then be exactly "Where", so a key
        // such as WhereElse is skipped.
        if (!line.startsWith("Where"))
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0 || line.left(equals).trimmed() != "Where")
            continue;
        const QString where = QFile::decodeName(line.mid(equals + 1).trimmed());
        // A relative Where value is ignored and the file name decides instead.
        if (where.startsWith(QLatin1Char('/')))
            return QDir::cleanPath(where);
    }
    // systemd's path escaping: "/" is "-", anything else unusual is \xNN; "-" alone is "/".
    static const QRegularExpression suffix(QStringLiteral("\\.(auto)?mount$"));
    QString name = unitFileName;
    name.remove(suffix);
    // For example, a file named just ".mount" names no mount point.
    if (name.isEmpty())
        return {};
    if (name == QLatin1String("-"))
        return QStringLiteral("/");
    const QByteArray raw = QFile::encodeName(name);
    QByteArray out("/");
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '-') {
            out.append('/');
        } else if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
            bool ok = false;
            const int value = raw.mid(i + 2, 2).toInt(&ok, 16);
            if (!ok)
                return {};
            out.append(char(value));
            i += 3;
        } else {
            out.append(raw[i]);
        }
    }
    // cleanPath folds the double slash that a name such as "a--b" produces, giving /a/b.
    return QDir::cleanPath(QFile::decodeName(out));
}

std::optional<quint64> deviceOfPath(const QString &path)
{
    struct stat info {};
    // stat() follows symbolic links, so this is the device of the link's target.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return quint64(info.st_dev);
}
