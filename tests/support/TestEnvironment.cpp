/*
 * Holds the process-wide setup the tests share: a fixed time zone and locale, a temporary home
 * whose XDG variables point inside it, checks for services a test may need, and a helper that runs
 * external programs with a timeout. TestHome saves each variable it overrides before setting it
 * and restores or unsets every one in its destructor. runProgram() is how helpers such as the
 * certificate maker call command-line tools; it reports success only for a normal exit with status
 * 0.
 */
#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdlib>
#include <unistd.h>

namespace testsupport {

namespace {

// QFile::encodeName passes the path in the file-system encoding; the final 1 overwrites any
// existing value.
void setEnv(const char *name, const QString &value)
{
    ::setenv(name, QFile::encodeName(value).constData(), 1);
}

// Keeps an unset variable (nullopt) apart from one set to an empty string, so the destructor can
// restore either exactly.
std::optional<QByteArray> getEnv(const char *name)
{
    if (const char *v = std::getenv(name))
        return QByteArray(v);
    return std::nullopt;
}

constexpr const char *kHomeVariables[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                          "XDG_CACHE_HOME", "XDG_STATE_HOME",  "XDG_RUNTIME_DIR"};

} // namespace

void pinProcessEnvironment()
{
    // An existing TZ wins so a run can pick another zone, while LC_ALL is always forced. tzset()
    // makes the C library read TZ now.
    if (!std::getenv("TZ"))
        ::setenv("TZ", "Europe/London", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::tzset();
}

TestHome::TestHome()
{
    // Values are saved before any setenv, so the destructor restores the environment as this
    // object found it.
    for (const char *name : kHomeVariables)
        m_saved.emplace_back(name, getEnv(name));
    const QString root = m_dir.path();
    QDir(root).mkpath(QStringLiteral(".config"));
    QDir(root).mkpath(QStringLiteral(".local/share"));
    QDir(root).mkpath(QStringLiteral(".local/state"));
    QDir(root).mkpath(QStringLiteral(".cache"));
    QDir(root).mkpath(QStringLiteral("runtime"));
    // Owner-only access, the mode a runtime folder named by XDG_RUNTIME_DIR is expected to have.
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setEnv("HOME", root);
    setEnv("XDG_CONFIG_HOME", configHome());
    setEnv("XDG_DATA_HOME", dataHome());
    setEnv("XDG_CACHE_HOME", cacheHome());
    setEnv("XDG_STATE_HOME", root + QStringLiteral("/.local/state"));
    setEnv("XDG_RUNTIME_DIR", runtimeDir());
}

TestHome::~TestHome()
{
    // A variable that was unset before is removed again rather than left set to an empty value.
    for (const auto &[name, value] : m_saved) {
        if (value)
            ::setenv(name.constData(), value->constData(), 1);
        else
            ::unsetenv(name.constData());
    }
}

QString TestHome::configHome() const
{
    return m_dir.path() + QStringLiteral("/.config");
}
QString TestHome::dataHome() const
{
    return m_dir.path() + QStringLiteral("/.local/share");
}
QString TestHome::cacheHome() const
{
    return m_dir.path() + QStringLiteral("/.cache");
}
QString TestHome::runtimeDir() const
{
    return m_dir.path() + QStringLiteral("/runtime");
}

bool servicesRequired()
{
    return qEnvironmentVariable("TARNWICK_TEST_SERVICES") == QLatin1String("1");
}

bool isRoot()
{
    return ::geteuid() == 0;
}

bool inPrivateMountNamespace()
{
    // The test command re-executes itself under `unshare -m` and says so; mounting anything
    // outside such a namespace would touch the machine's real mount table.
    if (qEnvironmentVariable("TARNWICK_MOUNT_NAMESPACE") != QLatin1String("1"))
        return false;
    // The two links name the mount namespaces of this process and of process 1. An empty link for
    // this process, for example when /proc cannot be read, counts as not private.
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/ns/mnt"));
    const QString init = QFile::symLinkTarget(QStringLiteral("/proc/1/ns/mnt"));
    return !self.isEmpty() && self != init;
}

bool keyringAvailable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    // value() waits for the bus to answer; an error reply reads as false.
    return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

ProgramResult runProgram(const QString &program, const QStringList &arguments, int timeoutMs)
{
    ProgramResult result;
    QProcess process;
    // Standard input is the null device, so a program that reads input sees end of file at once
    // instead of hanging until the timeout.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // The command text is only for messages; the arguments themselves go to the program
    // separately, not through a shell.
    const QString command = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
    if (!process.waitForStarted(timeoutMs)) {
        result.errorText = command + QStringLiteral(": ") + process.errorString();
        return result;
    }
    // The timeout applies again to finishing, so a run can take up to twice timeoutMs. A program
    // that does not finish is killed and waited for before returning.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.errorText = command + QStringLiteral(": did not finish in time");
        return result;
    }
    result.standardOutput = process.readAllStandardOutput();
    // Standard error is used only for the failure message; standard output is kept either way.
    const QString standardError = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    // A crash counts as failure even when exitCode() happens to be 0.
    result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!result.ok)
        result.errorText = command + QStringLiteral(": exit ") +
                           QString::number(process.exitCode()) + QStringLiteral(": ") +
                           standardError;
    return result;
}

} // namespace testsupport
