#include "copy/CopyPlan.h"

#include "copy/CopyTaskController.h"
#include "platform/Text.h"

#include <QSet>
#include <QStringList>

namespace CopyPlan {
namespace {

const QString dateFormat = QStringLiteral("yyyy-MM-dd");

QString dateText(const QDateTime &date)
{
    return date.toLocalTime().toString(dateFormat);
}

struct NameParts {
    QString base;
    QString extension; // as on the source, without the dot; empty when there is none
};

// A leading dot marks a hidden name and a trailing one ends the name: neither starts an extension,
// so such names come through unchanged.
NameParts splitName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return {name, QString()};
    return {name.left(dot), name.mid(dot + 1)};
}

QString fileNameOf(const QString &base, const QString &extension)
{
    return extension.isEmpty() ? base : base + QLatin1Char('.') + extension;
}

// A duplicate takes its number before the extension.
QString numberedName(const QString &base, const QString &extension, int n)
{
    return fileNameOf(base + QLatin1Char('-') + QString::number(n), extension);
}

// "." or ".." would name the folder itself or its parent, never a file of its own.
bool isDotName(const QString &name)
{
    return name == QLatin1String(".") || name == QLatin1String("..");
}

QString typeFolderFor(const QString &fileName, const std::optional<TypeSubfolders> &folders)
{
    if (!folders)
        return QString();
    const QString kind = filekinds::kindOf(fileName, folders->videoExtensions);
    if (kind == filekinds::jpg)
        return folders->jpeg;
    if (kind == filekinds::video)
        return folders->video;
    return folders->raw;
}

QString joinPath(const QString &typeFolder, const QString &subFolder, const QString &fileName)
{
    QString path;
    path.reserve(typeFolder.size() + subFolder.size() + fileName.size() + 2);
    for (const QString *part : {&typeFolder, &subFolder}) {
        if (part->isEmpty())
            continue;
        path += *part;
        path += QLatin1Char('/');
    }
    path += fileName;
    return path;
}

QString subFolderOf(const QString &relativePath)
{
    const qsizetype slash = relativePath.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relativePath.left(slash);
}

// The pattern with its tokens replaced for one file, "/" and ":" turned into "-", trimmed of
// spaces and tabs. An empty result means the file keeps its own base name.
QString renamedBase(const QString &pattern, const QString &base, const QString &clientName,
                    const QString &folderName, qsizetype index, const QDateTime &fileDate,
                    const QString &today)
{
    // Each step works on the text built so far, so a token brought in by an earlier value is
    // replaced as well.
    QString text = pattern;
    text.replace(QLatin1String("{orig}"), base);
    text.replace(QLatin1String("{name}"), clientName.isEmpty() ? folderName : clientName);
    text.replace(QLatin1String("{folder}"), folderName);
    text.replace(QLatin1String("{seq}"),
                 QStringLiteral("%1").arg(index + 1, 4, 10, QLatin1Char('0')));
    text.replace(QLatin1String("{date}"), dateText(fileDate));
    text.replace(QLatin1String("{today}"), today);
    text.replace(QLatin1Char('/'), QLatin1Char('-'));
    text.replace(QLatin1Char(':'), QLatin1Char('-'));
    return text::trimWhitespace(text);
}

} // namespace

QList<PlanItem> buildPlan(const QList<SourceFile> &files, bool flatten,
                          const std::optional<QString> &renamePattern, const QString &folderName,
                          const QString &clientName,
                          const std::optional<TypeSubfolders> &typeSubfolders, double dateShift,
                          const QDateTime &now)
{
    QList<PlanItem> plan;
    if (files.isEmpty())
        return plan;
    plan.reserve(files.size());
    const QString today = dateText(now);
    const qint64 shiftMs = qRound64(dateShift * 1000);
    QSet<QString> taken;
    taken.reserve(files.size());

    for (qsizetype i = 0; i < files.size(); ++i) {
        const SourceFile &file = files[i];
        const QString sourceName = file.url.fileName();
        const auto [sourceBase, extension] = splitName(sourceName);

        QString base = sourceBase;
        if (renamePattern) {
            const QDateTime fileDate = file.modified.value_or(now).addMSecs(shiftMs);
            const QString renamed =
                renamedBase(*renamePattern, sourceBase, clientName, folderName, i, fileDate, today);
            if (!renamed.isEmpty() && !isDotName(fileNameOf(renamed, extension)))
                base = renamed;
        }

        const QString subFolder = flatten ? QString() : subFolderOf(file.relativePath);
        const QString typeFolder = typeFolderFor(sourceName, typeSubfolders);

        QString path = joinPath(typeFolder, subFolder, fileNameOf(base, extension));
        QString key = path.toLower();
        for (int n = 2; taken.contains(key); ++n) {
            path = joinPath(typeFolder, subFolder, numberedName(base, extension, n));
            key = path.toLower();
        }
        taken.insert(key);
        plan.append(PlanItem{file, path});
    }
    return plan;
}

QString numberedFileName(const QString &name, int n)
{
    const auto [base, extension] = splitName(name);
    return numberedName(base, extension, n);
}

} // namespace CopyPlan

QList<PlanItem> CopyTaskController::buildPlan(const QList<SourceFile> &files, bool flatten,
                                              const std::optional<QString> &renamePattern,
                                              const QString &folderName, const QString &clientName,
                                              const std::optional<TypeSubfolders> &typeSubfolders,
                                              double dateShift)
{
    return CopyPlan::buildPlan(files, flatten, renamePattern, folderName, clientName,
                               typeSubfolders, dateShift);
}
