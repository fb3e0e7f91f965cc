/*
 * Checks and installs the file manager menus by looking at files under the data folder and by
 * running tarnwick-finder as a separate process. available() looks only at the program file,
 * installed() only at the three menu locations. install() starts the process, waits for it without
 * blocking and calls done at most once with an outcome. After a clean exit install() checks
 * installed() again, so a zero exit status alone does not count as success.
 */
#include "ui/main/FileManagerMenus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

// Where tarnwick-finder puts each file manager's menu, under the data folder.
const QString nautilusFolder = QStringLiteral("nautilus/scripts/Tarnwick");
const QString dolphinFile = QStringLiteral("kio/servicemenus/tarnwick-finder.desktop");
const QString nemoFolder = QStringLiteral("nemo/actions");
const QString nemoPattern = QStringLiteral("tarnwick-finder-*.nemo_action");

// Writing a handful of small files; anything slower has hung.
constexpr int installTimeoutMs = 30'000;
// What is kept of the program's own words.
constexpr qsizetype detailLimit = 400;

// An empty pattern list matches every file; a folder that does not exist lists nothing and so
// counts as empty.
bool holdsFiles(const QString &folder, const QStringList &patterns)
{
    return !QDir(folder).entryList(patterns, QDir::Files).isEmpty();
}

// Keeps the last non-empty line, trimmed and cut to 400 characters: standard error of 'copying'
// then 'error: read-only folder' gives 'error: read-only folder'.
QString lastLine(const QByteArray &output)
{
    const QStringList lines =
        QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.constLast().trimmed().left(detailLimit);
}

} // namespace

FileManagerMenus::FileManagerMenus(QString program, QString dataHome)
    : m_program(std::move(program)), m_dataHome(std::move(dataHome))
{
}

FileManagerMenus FileManagerMenus::live()
{
    return FileManagerMenus(
        QCoreApplication::applicationDirPath() + QStringLiteral("/tarnwick-finder"),
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

bool FileManagerMenus::available() const
{
    const QFileInfo info(m_program);
    return info.isFile() && info.isExecutable();
}

bool FileManagerMenus::installed() const
{
    const QDir home(m_dataHome);
    // All three must be in place: any file in the Nautilus folder, the Dolphin service menu file,
    // and at least one Nemo action matching the pattern.
    return holdsFiles(home.filePath(nautilusFolder), {}) &&
           QFileInfo(home.filePath(dolphinFile)).isFile() &&
           holdsFiles(home.filePath(nemoFolder), {nemoPattern});
}

void FileManagerMenus::install(QObject *context, std::function<void(InstallResult)> done) const
{
    // Parented to context, so destroying the context destroys the process and with it the
    // connections below, and done never runs.
    auto *process = new QProcess(context);
    process->setProgram(m_program);
    process->setArguments({QStringLiteral("install")});
    // Standard input is the null device, so the tool cannot wait on input; standard error is kept
    // apart from standard output so it can become the detail.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // Shared by both handlers; exchange empties it on first use, so done runs at most once.
    auto finish = std::make_shared<std::function<void(InstallResult)>>(std::move(done));
    // The handlers check this copy after the exit, since they can outlive the object that started
    // the install.
    const FileManagerMenus menus = *this;
    auto report = [process, finish](InstallResult result) {
        if (*finish)
            std::exchange(*finish, nullptr)(std::move(result));
        process->deleteLater();
    };

    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, report](QProcess::ProcessError error) {
                         // Only a failed start reports here; other errors are left to finished().
                         if (error != QProcess::FailedToStart)
                             return; // a crash or a kill also ends in finished()
                         report({false, QStringLiteral("tarnwick-finder could not be started: ") +
                                            process->errorString()});
                     });
    QObject::connect(
        process, &QProcess::finished, process,
        [process, report, menus](int code, QProcess::ExitStatus status) {
            const QString said = lastLine(process->readAllStandardError());
            // A crash or the timeout's kill ends here. A nonzero code with nothing on standard
            // error gives, for code 3, 'tarnwick-finder ended with status 3.'
            if (status != QProcess::NormalExit)
                report({false, QStringLiteral("tarnwick-finder stopped before it had finished.")});
            else if (code != 0)
                report({false, said.isEmpty()
                                   ? QStringLiteral("tarnwick-finder ended with status %1.").arg(code)
                                   : said});
            else if (!menus.installed())
                report({false, QStringLiteral("tarnwick-finder finished, but the menus are not "
                                              "all in place.")});
            else
                report({true, {}});
        });
    // After 30 seconds a process still running is killed, which ends in finished() with a crash
    // exit and the 'stopped before it had finished' detail.
    QTimer::singleShot(installTimeoutMs, process, [process] {
        if (process->state() != QProcess::NotRunning)
            process->kill();
    });
    process->start();
}
