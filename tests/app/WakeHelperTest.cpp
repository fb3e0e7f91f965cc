// The privileged wake helper, run directly against a temporary folder that stands for "/".

#include "platform/WakeSchedule.h"
#include "support/EventWait.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace {

// The helper binary built next to the tests, which the tests run as a separate process.
const QString helperPath = QStringLiteral(TARNWICK_TEST_BINARY_DIR "/tarnwick-wake-helper");

// A stand-in root: with systemd's marker folder and unit folder, or with a clock alarm file.
class FakeRoot {
public:
    explicit FakeRoot(bool systemd)
    {
        // With systemd, the constructor makes only the two folders and no files. Without it, the
        // constructor makes only the alarm file holding "untouched", which later checks compare
        // against.
        QDir root(m_dir.path());
        if (systemd) {
            root.mkpath(QStringLiteral("run/systemd/system"));
            root.mkpath(QStringLiteral("etc/systemd/system"));
        } else {
            root.mkpath(QStringLiteral("sys/class/rtc/rtc0"));
            write(QStringLiteral("sys/class/rtc/rtc0/wakealarm"), "untouched\n");
        }
    }

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &relative) const { return m_dir.filePath(relative); }

    void write(const QString &relative, const QByteArray &bytes) const
    {
        QFile file(filePath(relative));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    QByteArray read(const QString &relative) const
    {
        QFile file(filePath(relative));
        // A file that cannot be opened, including a missing one, reads as empty bytes.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Every file under the root with its contents.
    QMap<QString, QByteArray> files() const
    {
        QMap<QString, QByteArray> found;
        // Hidden files count too, and directories never do. That is why a systemd root with only
        // its empty folders lists no files.
        QDirIterator it(path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString relative = QDir(path()).relativeFilePath(it.next());
            found.insert(relative, read(relative));
        }
        return found;
    }

private:
    QTemporaryDir m_dir;
};

struct HelperRun {
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

HelperRun runHelper(const FakeRoot &root, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // PKEXEC_UID is removed, and the root variable points the helper at the fake root instead of
    // "/".
    environment.remove(QStringLiteral("PKEXEC_UID"));
    environment.insert(QStringLiteral("TARNWICK_WAKE_HELPER_ROOT"), root.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(helperPath, arguments);
    // Waits up to 60 seconds. An abnormal exit reports -1, so a crash cannot pass as any expected
    // exit code.
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

#define REQUIRE_ROOT() TARNWICK_REQUIRE(::testsupport::isRoot(), "root")

} // namespace

TEST(WakeHelper, RefusesEverythingButAValidTimeOrACancel)
{
    REQUIRE_ROOT();
    // The other tests accept "set" with a two-digit HH:MM such as 07:05 or 23:59, and a bare
    // "cancel". Each list here breaks one such form: hour or minute out of range, a single digit,
    // padding, trailing text, seconds, a wrong separator, an extra or missing argument, or wrong
    // case. Each must exit with 2, print nothing on stdout, print a usage text on stderr and leave
    // the tree unchanged.
    const QStringList refused[] = {
        {QStringLiteral("set"), QStringLiteral("24:00")},
        {QStringLiteral("set"), QStringLiteral("7:05")},
        {QStringLiteral("set"), QStringLiteral("07:60")},
        {QStringLiteral("set"), QStringLiteral("07:05 ")},
        {QStringLiteral("set"), QStringLiteral(" 07:05")},
        {QStringLiteral("set"), QStringLiteral("07:05;reboot")},
        {QStringLiteral("set"), QStringLiteral("07-05")},
        {QStringLiteral("set"), QStringLiteral("-1:05")},
        {QStringLiteral("set"), QStringLiteral("07:05:00")},
        {QStringLiteral("set"), QString()},
        {QStringLiteral("set"), QStringLiteral("07:05"), QStringLiteral("extra")},
        {QStringLiteral("set")},
        {QStringLiteral("SET"), QStringLiteral("07:05")},
        {QStringLiteral("cancel"), QStringLiteral("now")},
        {QStringLiteral("reboot")},
        {QString()},
        {},
    };
    // Both kinds of fake root are tried, so refusal does not depend on which wake method is
    // present.
    for (bool systemd : {true, false}) {
        const FakeRoot root(systemd);
        const QMap<QString, QByteArray> before = root.files();
        for (const QStringList &arguments : refused) {
            SCOPED_TRACE(testing::Message()
                         << (systemd ? "systemd: " : "clock: ") << '"'
                         << arguments.join(QStringLiteral("\" \"")).toStdString() << '"');
            const HelperRun run = runHelper(root, arguments);
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_EQ(run.standardOutput, QByteArray());
            EXPECT_TRUE(run.standardError.startsWith("usage:")) << run.standardError.toStdString();
            EXPECT_EQ(root.files(), before);
        }
    }
}

TEST(WakeHelper, WritesAndRemovesTheSystemdTimer)
{
    REQUIRE_ROOT();
    const FakeRoot root(true);
    const QString timer = QStringLiteral("etc/systemd/system/tarnwick-copy-wake.timer");
    const QString service = QStringLiteral("etc/systemd/system/tarnwick-copy-wake.service");

    // 23:59 checks the top of the range. Each set writes the same two unit files again.
    for (const char *time : {"07:05", "23:59"}) {
        SCOPED_TRACE(time);
        const HelperRun run = runHelper(root, {QStringLiteral("set"), QString::fromLatin1(time)});
        ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        EXPECT_EQ(run.standardOutput, "timer\n");
        EXPECT_TRUE(run.standardError.contains("systemctl is not run"));
        EXPECT_EQ(root.files().keys(), (QStringList{service, timer}));

        const QByteArrayList timerLines = root.read(timer).split('\n');
        // OnCalendar runs every day at the given time with seconds appended, so 07:05 becomes
        // "*-*-* 07:05:00".
        EXPECT_TRUE(timerLines.contains("OnCalendar=*-*-* " + QByteArray(time) + ":00"));
        EXPECT_TRUE(timerLines.contains("WakeSystem=true"));
        EXPECT_TRUE(timerLines.contains("Unit=tarnwick-copy-wake.service"));
        EXPECT_TRUE(timerLines.contains("WantedBy=timers.target"));
        const QByteArrayList serviceLines = root.read(service).split('\n');
        EXPECT_TRUE(serviceLines.contains("Type=oneshot"));
        EXPECT_TRUE(serviceLines.contains("ExecStart=/bin/true"));
        for (const QString &unit : {timer, service}) {
            struct stat status {};
            ASSERT_EQ(::stat(QFile::encodeName(root.filePath(unit)).constData(), &status), 0);
            // Masking with 07777 includes the set-id and sticky bits, so the mode must be exactly
            // 0644.
            EXPECT_EQ(status.st_mode & 07777, 0644u) << unit.toStdString();
        }
    }

    for (int twice = 0; twice < 2; ++twice) { // a second cancel finds nothing and is fine
        const HelperRun run = runHelper(root, {QStringLiteral("cancel")});
        ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        EXPECT_EQ(run.standardOutput, "timer\n");
        EXPECT_TRUE(root.files().isEmpty());
    }
}

TEST(WakeHelper, SetsTheClockAlarmToTheNextLocalTimeWithoutSystemd)
{
    REQUIRE_ROOT();
    const FakeRoot root(false);
    const QString alarm = QStringLiteral("sys/class/rtc/rtc0/wakealarm");
    // One time later today and one that has passed today, so tomorrow's.
    for (int offsetHours : {2, -2}) {
        const QDateTime now = QDateTime::currentDateTime();
        const QTime wanted = now.addSecs(offsetHours * 3600).time();
        const QString time = wanted.toString(QStringLiteral("HH:mm"));
        SCOPED_TRACE(time.toStdString());

        const HelperRun run = runHelper(root, {QStringLiteral("set"), time});
        ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        EXPECT_EQ(run.standardOutput, "rtc\n");

        bool isNumber = false;
        // The alarm file holds the wake time as seconds since the epoch in text. trimmed drops the
        // trailing newline before parsing.
        const qint64 epoch = root.read(alarm).trimmed().toLongLong(&isNumber);
        ASSERT_TRUE(isNumber) << root.read(alarm).toStdString();
        const QDateTime at = QDateTime::fromSecsSinceEpoch(epoch);
        EXPECT_GT(at, now);
        EXPECT_LE(at, now.addDays(1));
        EXPECT_EQ(at.toLocalTime().time(), QTime(wanted.hour(), wanted.minute()));
    }

    const HelperRun cancel = runHelper(root, {QStringLiteral("cancel")});
    ASSERT_EQ(cancel.exitCode, 0) << cancel.standardError.toStdString();
    EXPECT_EQ(cancel.standardOutput, "rtc\n");
    // Cancel clears the clock alarm by writing 0.
    EXPECT_EQ(root.read(alarm), "0\n");
}

TEST(WakeHelper, WithoutAClockAlarmTheHelperFails)
{
    REQUIRE_ROOT();
    const FakeRoot root(false);
    // With the alarm file gone, the helper exits with 1, prints nothing on stdout and does not
    // create the file again.
    QFile::remove(root.filePath(QStringLiteral("sys/class/rtc/rtc0/wakealarm")));
    const HelperRun run = runHelper(root, {QStringLiteral("set"), QStringLiteral("07:05")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.standardOutput, QByteArray());
    EXPECT_TRUE(root.files().isEmpty());
}

// The application's side and the helper together: the clock answer asks for a daily re-arm.
TEST(WakeHelper, TheWakeScheduleReadsTheHelpersAnswer)
{
    REQUIRE_ROOT();
    const FakeRoot root(false);
    qunsetenv("PKEXEC_UID");
    qputenv("TARNWICK_WAKE_HELPER_ROOT", QFile::encodeName(root.path()));
    WakeSchedule schedule(QString(), helperPath);

    std::optional<WakeResult> result;
    // The answer arrives through the callback, so the test waits for it before unsetting the root
    // variable.
    schedule.set(7, 5, [&](WakeResult answer) { result = answer; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }));
    qunsetenv("TARNWICK_WAKE_HELPER_ROOT");

    EXPECT_TRUE(result->succeeded);
    // The clock method sets a single alarm for the next occurrence, so its answer asks the
    // application to arm it again each day.
    EXPECT_TRUE(result->rearmDaily);
    EXPECT_NE(root.read(QStringLiteral("sys/class/rtc/rtc0/wakealarm")), "untouched\n");
}
