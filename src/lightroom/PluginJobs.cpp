// The job files that hand work to the plug-in inside Lightroom: Lua chunks that return one table,
// written into a private queue folder under a temporary name and then moved into place.

#include "copy/CopyTaskController.h"
#include "lightroom/LightroomCatalogWriter.h"
#include "lightroom/ResolvedEnvironment.h"
#include "platform/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

namespace {

QString plainPath(const QUrl &url)
{
    return QDir::cleanPath(url.toLocalFile());
}

QByteArray line(const char *name, const QString &value)
{
    return QByteArray("  ") + name + " = " + LightroomCatalogWriter::luaString(value) + ",\n";
}

// Never fails: a queue that cannot be made or a file that cannot be written leaves no job.
void writeJob(const QString &queue, const QString &prefix, const QByteArray &text)
{
    if (!QDir().mkpath(queue))
        return;
    // Job files are code that the plug-in runs: only this user may put them there.
    QFile::setPermissions(queue,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile file(QDir(queue).filePath(prefix + text::uuidText(QUuid::createUuid()) +
                                        QStringLiteral(".lua")));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(text) != text.size())
        return file.cancelWriting();
    file.commit();
}

} // namespace

QByteArray LightroomCatalogWriter::luaString(const QString &text)
{
    QByteArray quoted("\"");
    for (const char byte : text.toUtf8()) {
        const auto code = static_cast<unsigned char>(byte);
        if (byte == '\\' || byte == '"') {
            quoted += '\\';
            quoted += byte;
        } else if (code < 0x20 || code == 0x7F) {
            // Three digits always, so a digit that follows cannot join the escape.
            quoted += QByteArray("\\") + QByteArray::number(code).rightJustified(3, '0');
        } else {
            quoted += byte;
        }
    }
    return quoted + '"';
}

QByteArray LightroomCatalogWriter::importJobText(const QString &folderPath,
                                                 const QString &collection, const QString &keyword,
                                                 const std::optional<QString> &catalog)
{
    QByteArray text("return {\n");
    text += line("mode", catalog ? QStringLiteral("shoot") : QStringLiteral("master"));
    text += line("folder", folderPath);
    text += line("collection", collection);
    text += "  keywords = { " + luaString(keyword) + " },\n";
    if (catalog)
        text += line("catalog", *catalog);
    return text + "}\n";
}

QByteArray LightroomCatalogWriter::previewJobText(const QString &folderPath,
                                                  const QString &catalogPath)
{
    return QByteArray("return {\n") + line("mode", QStringLiteral("previews")) +
           line("folder", folderPath) + line("catalog", catalogPath) + "}\n";
}

QString LightroomCatalogWriter::queueFolder(const Environment &environment)
{
    return ResolvedEnvironment(environment).queueFolder;
}

void LightroomCatalogWriter::queueImport(const CopyTaskController &task, const QUrl &folder,
                                         const std::optional<QUrl> &catalog,
                                         const Environment &environment)
{
    const QString folderPath = plainPath(folder);
    const QString folderName = QFileInfo(folderPath).fileName();
    const QString keyword =
        task.suggestedClientName.isEmpty() ? folderName : task.suggestedClientName;
    const std::optional<QString> catalogPath =
        catalog ? std::optional(plainPath(*catalog)) : std::nullopt;
    writeJob(queueFolder(environment), QStringLiteral("shoot-"),
             importJobText(folderPath, folderName, keyword, catalogPath));
}

void LightroomCatalogWriter::queuePreviews(const QUrl &catalog, const QUrl &folder,
                                           const Environment &environment)
{
    writeJob(queueFolder(environment), QStringLiteral("previews-"),
             previewJobText(plainPath(folder), plainPath(catalog)));
}
