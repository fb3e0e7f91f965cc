#include "finder-extension/MenuFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace finder {

namespace {

const QString nautilusFolder = QStringLiteral("nautilus/scripts/Tarnwick");
const QString dolphinFile = QStringLiteral("kio/servicemenus/tarnwick-finder.desktop");
const QString nemoFolder = QStringLiteral("nemo/actions");
const QString nemoPrefix = QStringLiteral("tarnwick-finder-");
const QString nemoSuffix = QStringLiteral(".nemo_action");
constexpr char marker[] = "# Written by tarnwick-finder at every run; edits here are lost.\n";

// The words after the program: the action; for add-to-social the section's index and the digest
// of the list it counts in (hex digits: no title reaches a command line).
QStringList commandWords(const FinderMenu::MenuItem &item)
{
    QStringList words{FinderMenu::commandWord(item.action)};
    if (item.action == FinderMenu::Action::addToTarnwickSocial)
        words << QString::number(item.tag) << QStringLiteral("--sections=") + item.sections;
    return words;
}

QList<FinderMenu::MenuItem> itemsOnly(const QList<FinderMenu::MenuItem> &menu)
{
    QList<FinderMenu::MenuItem> items;
    std::copy_if(menu.cbegin(), menu.cend(), std::back_inserter(items),
                 [](const FinderMenu::MenuItem &item) { return !item.separator; });
    return items;
}

// A POSIX shell word that stands for exactly `text`.
QString shellQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// A value of a desktop-entry style key file: backslash and line ends escaped, and spaces at
// either end kept (readers trim them otherwise). Nothing in it can start another line.
QString keyFileValue(const QString &text)
{
    const qsizetype first =
        std::find_if(text.cbegin(), text.cend(), [](QChar c) { return c != QLatin1Char(' '); }) -
        text.cbegin();
    qsizetype last = text.size() - 1;
    while (last >= 0 && text.at(last) == QLatin1Char(' '))
        --last;
    QString value;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\'))
            value += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            value += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            value += QStringLiteral("\\t");
        else if (c == QLatin1Char(' ') && (i < first || i > last))
            value += QStringLiteral("\\s");
        else
            value += c;
    }
    return value;
}

// An argument of a desktop entry's Exec line: double-quoted with its reserved characters
// escaped, and "%" doubled, since a single one starts a field code.
QString execArgument(const QString &text)
{
    QString quoted;
    for (const QChar c : text) {
        if (QStringLiteral("\"`$\\").contains(c))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Nemo splits its Exec line like a shell (without one) and expands "%" codes first.
QString nemoArgument(const QString &text)
{
    QString quoted = shellQuoted(text);
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return quoted;
}

// Nemo expands "%" codes in titles too, and reads "_" as a mnemonic mark.
QString nemoTitle(const QString &title)
{
    QString text = title;
    text.replace(QLatin1Char('%'), QStringLiteral("%%"));
    text.replace(QLatin1Char('_'), QStringLiteral("__"));
    return text;
}

// A title as a file name: "/" cannot be in one, so a look-alike stands in.
QString scriptName(const QString &title)
{
    QString name = title;
    name.replace(QLatin1Char('/'), QChar(0x2215));
    return name;
}

bool writeIfChanged(const QString &path, const MenuFile &file)
{
    const QFileDevice::Permissions permissions =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
        QFileDevice::ReadOther |
        (file.executable ? QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther
                         : QFileDevice::Permissions());
    QFile existing(path);
    const bool same = existing.open(QIODevice::ReadOnly) && existing.readAll() == file.content;
    existing.close();
    if (!same) {
        if (!QDir().mkpath(QFileInfo(path).path()))
            return false;
        QSaveFile save(path);
        if (!save.open(QIODevice::WriteOnly) || save.write(file.content) != file.content.size() ||
            !save.commit())
            return false;
    }
    // The "user" bits describe whoever asks, not the file.
    const QFileDevice::Permissions current =
        QFileInfo(path).permissions() &
        ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    return current == permissions || QFile::setPermissions(path, permissions);
}

// Removes our files of an earlier run from a folder others may share: only names that match and
// files that carry our marker.
void removeStale(const QString &folder, const QStringList &nameFilters, const QStringList &keep,
                 qsizetype markerOffset)
{
    const QDir dir(folder);
    for (const QString &name : dir.entryList(nameFilters, QDir::Files | QDir::Hidden)) {
        const QString path = dir.filePath(name);
        if (keep.contains(path))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray head = file.read(markerOffset + qsizetype(sizeof(marker)));
        file.close();
        if (head.mid(markerOffset).startsWith(marker))
            QFile::remove(path);
    }
}

} // namespace

QList<MenuFile> nautilusScripts(const QList<FinderMenu::MenuItem> &menu, const QString &program)
{
    QList<MenuFile> files;
    QStringList names;
    for (const FinderMenu::MenuItem &item : itemsOnly(menu)) {
        const QString name = scriptName(item.title);
        if (names.contains(name))
            continue; // two sections of one title: the first one stands
        names << name;
        QStringList words{QStringLiteral("exec"), shellQuoted(program)};
        words << commandWords(item) << QStringLiteral("--folder=\"$NAUTILUS_SCRIPT_CURRENT_URI\"")
              << QStringLiteral("--") << QStringLiteral("\"$@\"");
        const QByteArray content =
            "#!/bin/sh\n" + QByteArray(marker) + words.join(QLatin1Char(' ')).toUtf8() + '\n';
        files << MenuFile{nautilusFolder + QLatin1Char('/') + name, content, true};
    }
    return files;
}

MenuFile dolphinServiceMenu(const QList<FinderMenu::MenuItem> &menu, const QString &program)
{
    // Dolphin sorts a service menu's actions by their keys, so the keys carry the order.
    const QList<FinderMenu::MenuItem> items = itemsOnly(menu);
    QStringList keys;
    for (qsizetype i = 0; i < items.size(); ++i)
        keys << QStringLiteral("item%1").arg(i, 3, 10, QLatin1Char('0'));

    // Dolphin reads any entry with Actions; as an application that is never displayed it is also
    // a valid desktop entry.
    QString text = QString::fromLatin1(marker);
    text += QStringLiteral("[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=Tarnwick\n"
                           "NoDisplay=true\n");
    text += QStringLiteral("Exec=") + keyFileValue(execArgument(program)) +
            QStringLiteral(" install\n");
    text += QStringLiteral("MimeType=inode/directory;application/octet-stream;\n");
    text += QStringLiteral("Actions=") + keys.join(QLatin1Char(';')) + QStringLiteral(";\n");
    text += QStringLiteral("X-KDE-Submenu=Tarnwick\n"
                           "X-KDE-Protocols=file\n");
    for (qsizetype i = 0; i < items.size(); ++i) {
        text += QStringLiteral("\n[Desktop Action ") + keys.at(i) + QStringLiteral("]\n");
        text += QStringLiteral("Name=") + keyFileValue(items.at(i).title) + QLatin1Char('\n');
        const QString exec = execArgument(program) + QLatin1Char(' ') +
                             commandWords(items.at(i)).join(QLatin1Char(' ')) +
                             QStringLiteral(" -- %F");
        text += QStringLiteral("Exec=") + keyFileValue(exec) + QLatin1Char('\n');
    }
    return MenuFile{dolphinFile, text.toUtf8(), true};
}

QList<MenuFile> nemoActions(const QList<FinderMenu::MenuItem> &menu, const QString &program)
{
    QList<MenuFile> files;
    const QList<FinderMenu::MenuItem> items = itemsOnly(menu);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString exec = nemoArgument(program) + QLatin1Char(' ') +
                             commandWords(items.at(i)).join(QLatin1Char(' ')) +
                             QStringLiteral(" --folder=%P -- %F");
        QString text = QString::fromLatin1(marker);
        text += QStringLiteral("[Nemo Action]\n");
        text += QStringLiteral("Name=") + keyFileValue(nemoTitle(items.at(i).title)) +
                QLatin1Char('\n');
        text += QStringLiteral("Exec=") + keyFileValue(exec) + QLatin1Char('\n');
        text += QStringLiteral("Selection=any\n"
                               "Extensions=any;\n"
                               "UriScheme=file\n");
        const QString name =
            nemoPrefix + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')) + nemoSuffix;
        files << MenuFile{nemoFolder + QLatin1Char('/') + name, text.toUtf8(), false};
    }
    return files;
}

QList<MenuFile> menuFiles(const QList<FinderMenu::MenuItem> &menu, const QString &program)
{
    QList<MenuFile> files = nautilusScripts(menu, program);
    files << dolphinServiceMenu(menu, program);
    files << nemoActions(menu, program);
    return files;
}

bool installMenuFiles(const QString &dataHome, const QList<MenuFile> &files)
{
    const QDir home(dataHome);
    bool allWritten = true;
    QStringList written;
    for (const MenuFile &file : files) {
        const QString path = home.filePath(file.path);
        allWritten = writeIfChanged(path, file) && allWritten;
        written << path;
    }
    removeStale(home.filePath(nautilusFolder), {}, written, qsizetype(sizeof("#!/bin/sh\n") - 1));
    removeStale(home.filePath(nemoFolder), {nemoPrefix + QLatin1Char('*') + nemoSuffix}, written,
                0);
    return allWritten;
}

} // namespace finder
