// The plug-in's installer and the version checks around it. The plug-in's five files are compiled
// in as resources; an install builds the whole bundle in a hidden folder beside its place and
// then swaps it in, so Lightroom never finds half a plug-in and a failure leaves the old one.

#include "lightroom/LightroomCatalogWriter.h"
#include "lightroom/ResolvedEnvironment.h"
#include "model/AppSettings.h"
#include "platform/LightroomApp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace sk = settingkeys;

namespace {

// The same name is used inside the staging folder and at the final place, so the swap in
// moveIntoPlace only renames whole folders.
const QString bundleName = QStringLiteral("TarnwickCopy.lrplugin");

using InstallError = LightroomCatalogWriter::InstallError;

[[noreturn]] void fail(const QString &what, const QString &path, const QString &why)
{
    // Messages read like: Couldn't write “/path/Info.lua”: followed by the file system's reason.
    throw InstallError{what + QStringLiteral(" “") + path + QStringLiteral("”: ") + why};
}

void writeWhole(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // NewOnly refuses an existing file; inside a fresh staging folder, no file should already be
    // there.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        fail(QStringLiteral("Couldn't write"), path, file.errorString());
    // A short write or a failed flush is treated like a failed open, so a partly written file
    // always ends the install.
    if (file.write(bytes) != bytes.size() || !file.flush())
        fail(QStringLiteral("Couldn't write"), path, file.errorString());
}

// Puts the staged bundle at `target`: exchanged with an installed one in a single step where the
// file system allows it, else by moving the old one aside first.
void moveIntoPlace(const QString &staged, const QString &target, const QString &modules)
{
    const QByteArray from = QFile::encodeName(staged);
    const QByteArray to = QFile::encodeName(target);
    if (!QFileInfo::exists(target)) {
        // Nothing is installed yet, so a single rename puts the bundle in place.
        if (std::rename(from.constData(), to.constData()) != 0)
            fail(QStringLiteral("Couldn't install"), target,
                 QString::fromLocal8Bit(strerror(errno)));
        return;
    }
    // RENAME_EXCHANGE swaps the two folders in one step, so Lightroom sees either the old bundle
    // or the new one, never neither.
    if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0)
        return; // the staging folder now holds the old plug-in and goes with it
    // When the exchange is refused, the old bundle is moved into a hidden temporary folder that is
    // deleted when this function returns.
    QTemporaryDir aside(QDir(modules).filePath(QStringLiteral(".TarnwickCopy-old-XXXXXX")));
    const QString oldPlace = QDir(aside.path()).filePath(bundleName);
    if (!aside.isValid() || !QDir().rename(target, oldPlace))
        fail(QStringLiteral("Couldn't replace"), target,
             QStringLiteral("the old plug-in is in use"));
    if (std::rename(from.constData(), to.constData()) != 0) {
        const QString why = QString::fromLocal8Bit(strerror(errno));
        // The old bundle is put back before the error is thrown, so a failed install leaves the
        // previous plug-in in place.
        QDir().rename(oldPlace, target);
        fail(QStringLiteral("Couldn't install"), target, why);
    }
}

} // namespace

const QList<LightroomCatalogWriter::PluginFile> &LightroomCatalogWriter::pluginFiles()
{
    // The lambda runs on the first call only; a missing resource ends the process, since an
    // install without every file could never be loaded.
    static const QList<PluginFile> files = [] {
        QList<PluginFile> made;
        for (const char *name : {"Info.lua", "TarnwickCore.lua", "TarnwickInit.lua",
                                 "TarnwickMenu.lua", "TarnwickPreviewMenu.lua"}) {
            QFile resource(QStringLiteral(":/lightroom/TarnwickCopy.lrplugin/") +
                           QLatin1String(name));
            if (!resource.open(QIODevice::ReadOnly))
                qFatal("The Lightroom plug-in's %s is not compiled in", name);
            made.append({QString::fromLatin1(name), resource.readAll()});
        }
        return made;
    }();
    return files;
}

QString LightroomCatalogWriter::pluginFolder(const Environment &environment)
{
    return QDir(ResolvedEnvironment(environment).modulesFolder).filePath(bundleName);
}

void LightroomCatalogWriter::installPlugin(const Environment &environment)
{
    // Staging beside the target keeps both folders in one directory, so the renames never cross
    // file systems.
    const QString modules = ResolvedEnvironment(environment).modulesFolder;
    if (!QDir().mkpath(modules))
        fail(QStringLiteral("Couldn't create"), modules,
             QStringLiteral("the folder cannot be made"));
    // A hidden name that does not end in .lrplugin: Lightroom never loads the staging folder.
    QTemporaryDir staging(QDir(modules).filePath(QStringLiteral(".TarnwickCopy-new-XXXXXX")));
    // QTemporaryDir deletes the staging folder when installPlugin returns or throws, which cleans
    // up a half-built bundle or, after an exchange, the old one.
    if (!staging.isValid())
        fail(QStringLiteral("Couldn't create"), modules, staging.errorString());
    const QString staged = QDir(staging.path()).filePath(bundleName);
    if (!QDir().mkdir(staged))
        fail(QStringLiteral("Couldn't create"), staged,
             QStringLiteral("the folder cannot be made"));
    for (const PluginFile &file : pluginFiles())
        writeWhole(QDir(staged).filePath(file.name), file.text);
    moveIntoPlace(staged, pluginFolder(environment), modules);
}

bool LightroomCatalogWriter::isPluginInstalled(const Environment &environment)
{
    // Installed means only that Info.lua exists; its version is read separately.
    return QFileInfo::exists(QDir(pluginFolder(environment)).filePath(QStringLiteral("Info.lua")));
}

std::optional<LightroomCatalogWriter::PluginVersion>
LightroomCatalogWriter::installedPluginVersion(const Environment &environment)
{
    QFile manifest(QDir(pluginFolder(environment)).filePath(QStringLiteral("Info.lua")));
    if (!manifest.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(manifest.readAll());
    static const QRegularExpression major(QStringLiteral("major = (\\d+)"));
    static const QRegularExpression minor(QStringLiteral("minor = (\\d+)"));
    // The first match is used; only ASCII digits are kept, so a capture with other digits, or a
    // number too big for int, makes toInt fail and gives no version.
    const auto number = [&text](const QRegularExpression &pattern) -> std::optional<int> {
        const QRegularExpressionMatch match = pattern.match(text);
        if (!match.hasMatch())
            return std::nullopt;
        QString digits;
        for (const QChar c : match.captured(1))
            if (c >= u'0' && c <= u'9')
                digits += c;
        bool ok = false;
        const int value = digits.toInt(&ok);
        return ok ? std::optional(value) : std::nullopt;
    };
    const auto majorNumber = number(major);
    const auto minorNumber = number(minor);
    if (!majorNumber || !minorNumber)
        return std::nullopt;
    return PluginVersion{*majorNumber, *minorNumber};
}

bool LightroomCatalogWriter::needsPlugin(const Environment &environment)
{
    // "master" always needs the plug-in, and so does turning the direct write off; with the direct
    // write on, "shoot" needs it only for previews, and any other mode needs none.
    const AppSettings &settings = ResolvedEnvironment(environment).settings;
    const QString mode = settings.get(sk::lightroomMode);
    if (mode == QLatin1String("master"))
        return true;
    if (!settings.get(sk::lightroomDirectWrite))
        return true;
    if (mode == QLatin1String("shoot"))
        return settings.get(sk::lightroomBuildPreviews);
    return false;
}

std::optional<QString>
LightroomCatalogWriter::installedLightroomVersion(const Environment &environment)
{
    const ResolvedEnvironment env(environment);
    // Looks the application up by bundle identifier first, and falls back to the fixed install
    // path only when that finds nothing.
    std::optional<QString> application = env.app.applicationWithIdentifier(bundleIdentifier);
    if (!application && env.app.applicationExists(fixedApplicationPath))
        application = fixedApplicationPath;
    if (!application)
        return std::nullopt;
    return env.app.shortVersion(*application);
}

bool LightroomCatalogWriter::templateVersionMismatch(const Environment &environment)
{
    const QString recorded =
        ResolvedEnvironment(environment).settings.get(sk::lightroomTemplateLRVersion);
    // With no recorded template version or no Lightroom found, nothing can be compared, so no
    // mismatch is reported.
    if (recorded.isEmpty())
        return false;
    const std::optional<QString> installed = installedLightroomVersion(environment);
    if (!installed)
        return false;
    const auto majorPart = [](const QString &version) {
        return version.split(QLatin1Char('.'), Qt::SkipEmptyParts).value(0);
    };
    // Only the first dot-separated part is compared: "13.2" against "13.5" matches, but "13.2"
    // against "14.0" is a mismatch.
    return majorPart(recorded) != majorPart(*installed);
}
