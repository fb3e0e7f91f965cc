// The launch arguments: how they are read, and the built application run as a child process on
// real folders with its own HOME, copying with no display and leaving the history record.

#include "app/AppState.h"
#include "backup/BackupScheduler.h"
#include "backup/JobLock.h"
#include "history/HistoryStore.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Every argument list is prefixed with a program name before parsing. The cases expect keywords to
// match case and the single dash exactly. A keyword, an empty string or a missing value in a path
// slot makes that option absent, and later repeats are not used instead. A fourth comma-separated
// piece after a transfer becomes its extension list, with empty pieces dropped and spaces kept.
TEST(LaunchArguments, ParseTable)
{
    // An empty optional means the option must not be parsed at all.
    struct Case {
        const char *name;
        QStringList arguments;
        bool showWizard;
        std::optional<QString> copySource;
        std::optional<QString> transferSource;
        std::optional<QStringList> extensions;
    };
    const QList<Case> cases = {
        {"nothing", {}, false, {}, {}, {}},
        {"wizard", {"-showWizard"}, true, {}, {}, {}},
        {"keyword must match exactly", {"-showwizard", "--testCopy", "a", "b"}, false, {}, {}, {}},
        {"copy", {"-testCopy", "/media/CARD", "/dst"}, false, "/media/CARD", {}, {}},
        {"copy whose destination is a keyword, later complete one ignored",
         {"-testCopy", "/a", "-testCopy", "/a", "/b"},
         false,
         {},
         {},
         {}},
        {"copy whose source is a keyword", {"-testCopy", "-slowCopy", "/b"}, false, {}, {}, {}},
        {"copy with an empty path", {"-testCopy", "/a", ""}, false, {}, {}, {}},
        {"transfer whose destination is a keyword",
         {"-testTransfer", "/s", "-showWizard"},
         true,
         {},
         {},
         {}},
        {"copy with one path only", {"-testCopy", "/a"}, false, {}, {}, {}},
        {"transfer without extensions", {"-testTransfer", "/s", "/d"}, false, {}, "/s", {}},
        {"transfer with pieces, empty dropped, not trimmed",
         {"-testTransfer", "/s", "/d", "jpg,CR3,,raw, tif"},
         false,
         {},
         "/s",
         QStringList{"jpg", "CR3", "raw", " tif"}},
        {"both, a keyword is no extension list",
         {"-testTransfer", "/s", "/d", "-testCopy", "/c", "/e"},
         false,
         "/c",
         "/s",
         {}},
        {"transfer then the slow switch", {"-testTransfer", "/s", "/d", "-slowCopy"}, false, {},
         "/s", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LaunchArguments parsed =
            LaunchArguments::parse(QStringList{"tarnwick-copy"} + c.arguments);
        // In the "transfer whose destination is a keyword" case, the -showWizard taken as a
        // destination still turns the wizard on.
        EXPECT_EQ(parsed.showWizard, c.showWizard);
        // Only the source is compared. Mapping it into an optional lets "absent" and "present with
        // this path" share one expectation.
        EXPECT_EQ(parsed.testCopy ? std::optional(parsed.testCopy->source) : std::nullopt,
                  c.copySource);
        EXPECT_EQ(parsed.testTransfer ? std::optional(parsed.testTransfer->source) : std::nullopt,
                  c.transferSource);
        // Extensions belong to the transfer, so they are checked only when a transfer was parsed.
        if (parsed.testTransfer) {
            EXPECT_EQ(parsed.testTransfer->extensions, c.extensions);
        }
    }
    const LaunchArguments one = LaunchArguments::parse({"p", "-testCopy", "/a", "/b c"});
    ASSERT_TRUE(one.testCopy);
    // The space inside "/b c" is kept, showing that a destination is not split further.
    EXPECT_EQ(one.testCopy->destination, QStringLiteral("/b c"))
        << "the two arguments after the first keyword are taken as they are";
}

// The application with a HOME of its own, ended when the test is done with it.
class Application {
public:
    // Home, config, data and cache all point into the test's root, so settings and history land in
    // the temporary folder. The offscreen platform lets the application start without a display.
    explicit Application(const QString &root)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString home = root + QStringLiteral("/home");
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The test expects the history records under the data home set above.
        m_history = home + QStringLiteral("/data/NocthavenCopy/History");
        m_process.setProcessEnvironment(environment);
        // Separate channels keep standard error apart, since the outcome line is read from it
        // alone.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
    }
    ~Application()
    {
        // The application keeps running after its copy, so it has to be killed and reaped here.
        m_process.kill();
        m_process.waitForFinished(10'000);
    }

    bool start(const QStringList &arguments)
    {
        // The build supplies the binary folder as a string literal, which is joined onto the name
        // at compile time.
        m_process.start(QStringLiteral(TARNWICK_TEST_BINARY_DIR "/tarnwick-copy"), arguments);
        return m_process.waitForStarted(10'000);
    }

    // Waits until the application says on the terminal how its copy ended (or it exits).
    QString waitForOutcome()
    {
        QDeadlineTimer deadline(90'000);
        // Polls in 200 ms slices for up to 90 s, adding all standard error to `m_error`. It
        // returns as soon as a line starting with the prefix is complete. For example,
        // "tarnwick-copy: Complete" without its newline keeps it waiting.
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(200);
            m_error += QString::fromUtf8(m_process.readAllStandardError());
            const qsizetype at = m_error.indexOf(QStringLiteral("tarnwick-copy: "));
            if (at >= 0 && m_error.indexOf(QLatin1Char('\n'), at) > at)
                return m_error;
        }
        // Reached on exit or timeout. `m_error` accumulates, so a later call returns the earlier
        // text too.
        return m_error + QString::fromUtf8(m_process.readAllStandardError());
    }

    bool running() const { return m_process.state() == QProcess::Running; }

    QStringList records() const
    {
        // Each *.json file in the history folder counts as one record. A folder that does not
        // exist yields an empty list.
        return QDir(m_history).entryList({QStringLiteral("*.json")}, QDir::Files);
    }

    // The record is written as the copy finishes; give the write a moment to land.
    QStringList waitForRecord() const
    {
        QDeadlineTimer deadline(10'000);
        // Polls every 50 ms for up to 10 s and may still return an empty list.
        while (records().isEmpty() && !deadline.hasExpired())
            QThread::msleep(50);
        return records();
    }

private:
    QProcess m_process;
    QString m_history;
    QString m_error;
};

QStringList filesBelow(const QString &root)
{
    QStringList found;
    // Only files are listed, so empty folders never count.
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(root).relativeFilePath(it.next()));
    // Sorting makes comparisons with literal lists independent of directory order.
    found.sort();
    return found;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Parent folders are created first, so nested paths like "raw/b.CR3" can be written directly.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

struct EndToEnd : ::testing::Test {
    QTemporaryDir root;
    QString source;
    QString destination;

    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The space in "Job 12" makes every run handle a path with a space.
        source = root.filePath(QStringLiteral("Job 12"));
        destination = root.filePath(QStringLiteral("out"));
        writeFile(source + QStringLiteral("/a.jpg"), "jpeg");
        writeFile(source + QStringLiteral("/raw/b.CR3"), "raw bytes");
        writeFile(source + QStringLiteral("/raw/c.Raw"), "more raw");
        writeFile(source + QStringLiteral("/notes.txt"), "text");
        QDir().mkpath(destination);
    }
};

TEST_F(EndToEnd, TestTransferCopiesTheChosenKindsWithTheStructureAndRecordsIt)
{
    Application app(root.path());
    // "jpg,CR3,,raw" also picks up c.Raw, so the expected result matches extensions regardless of
    // case. notes.txt is left out, and the source folder's name and layout are kept under the
    // destination.
    ASSERT_TRUE(app.start({"-testTransfer", source, destination, "jpg,CR3,,raw"}));
    const QString said = app.waitForOutcome();
    EXPECT_TRUE(said.contains(QStringLiteral(": Complete"))) << said.toStdString();
    EXPECT_EQ(filesBelow(destination),
              (QStringList{"Job 12/a.jpg", "Job 12/raw/b.CR3", "Job 12/raw/c.Raw"}));
    EXPECT_EQ(app.waitForRecord().size(), 1);
    EXPECT_TRUE(app.running()) << "the application keeps running after the copy";
}

TEST_F(EndToEnd, TestTransferWithoutExtensionsCopiesEveryFile)
{
    Application app(root.path());
    // With no extension list, all four files are copied, keeping the same layout.
    ASSERT_TRUE(app.start({"-testTransfer", source, destination}));
    app.waitForOutcome();
    EXPECT_EQ(filesBelow(destination), (QStringList{"Job 12/a.jpg", "Job 12/notes.txt",
                                                    "Job 12/raw/b.CR3", "Job 12/raw/c.Raw"}));
    EXPECT_EQ(app.waitForRecord().size(), 1);
}

TEST_F(EndToEnd, TestCopyCopiesAFolderAsACardStyleTask)
{
    Application app(root.path());
    ASSERT_TRUE(app.start({"-testCopy", source, destination}));
    const QString said = app.waitForOutcome();
    EXPECT_TRUE(said.contains(QStringLiteral(": Complete"))) << said.toStdString();
    const QStringList copied = filesBelow(destination);
    // The card-style layout is not fixed here; the test only requires that a.jpg was copied
    // exactly once.
    EXPECT_TRUE(copied.filter(QStringLiteral("a.jpg")).size() == 1)
        << copied.join(',').toStdString();
    EXPECT_EQ(app.waitForRecord().size(), 1);
    // A copy leaves all four source files in place.
    EXPECT_EQ(filesBelow(source).size(), 4) << "the source is left alone";
}

TEST_F(EndToEnd, BadPathsEndClearlyAndDeleteNothing)
{
    struct Case {
        const char *name;
        QStringList arguments;
        QString expected;
    };
    const QString missing = root.filePath(QStringLiteral("no such folder"));
    const QList<Case> cases = {
        {"copy from a missing folder", {"-testCopy", missing, destination}, "Failed"},
        {"transfer from a missing folder", {"-testTransfer", missing, destination}, "Failed"},
        {"copy without paths", {"-testCopy"}, "needs a source and a destination"},
        {"transfer with one path", {"-testTransfer", source}, "needs a source and a destination"},
        {"copy into a keyword, then a complete copy",
         {"-testCopy", source, "-testCopy", source, destination},
         "-testCopy needs a source and a destination"},
        {"transfer into a keyword",
         {"-testTransfer", source, "-testTransfer", source, destination},
         "-testTransfer needs a source and a destination"},
        {"transfer from an empty path", {"-testTransfer", "", destination},
         "-testTransfer needs a source and a destination"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh application runs for each case and is killed when the iteration ends, so the
        // cases do not share a process.
        Application app(root.path());
        ASSERT_TRUE(app.start(c.arguments));
        const QString said = app.waitForOutcome();
        // A failing path still prints the outcome line, and the application keeps running with no
        // record and nothing copied.
        EXPECT_TRUE(said.contains(c.expected)) << said.toStdString();
        EXPECT_TRUE(app.running()) << "no crash";
        EXPECT_TRUE(app.records().isEmpty());
        EXPECT_TRUE(filesBelow(destination).isEmpty());
        EXPECT_EQ(filesBelow(source).size(), 4);
        // A keyword taken as a relative destination would resolve against the working folder, so
        // no entry there may carry a keyword's name.
        EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("-testCopy")));
        EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("-testTransfer")));
    }
}

TEST_F(EndToEnd, AHeadlessCopyWaitingForAnAnswerSaysSo)
{
    {
        // The inner scope kills the first run, leaving only its copied shoot folder.
        Application first(root.path());
        ASSERT_TRUE(first.start({"-testCopy", source, destination}));
        ASSERT_TRUE(first.waitForOutcome().contains(QStringLiteral(": Complete")));
    }
    const QStringList before = filesBelow(destination);
    ASSERT_FALSE(before.isEmpty());
    // Another card of the same day and job meets that shoot folder, which holds none of its
    // files: nobody can answer the question without a window, and the terminal says what it
    // waits for.
    const QString other = root.filePath(QStringLiteral("second card/Job 12"));
    writeFile(other + QStringLiteral("/z.jpg"), "another photo");
    Application again(root.path());
    ASSERT_TRUE(again.start({"-testCopy", other, destination}));
    const QString said = again.waitForOutcome();
    EXPECT_TRUE(said.contains(QStringLiteral(": waiting for an answer: a folder named")))
        << said.toStdString();
    // The waiting message must be printed only once, and nothing is copied while the question
    // stays open.
    EXPECT_EQ(said.count(QStringLiteral("waiting for")), 1) << said.toStdString();
    EXPECT_EQ(filesBelow(destination), before) << filesBelow(destination).join(',').toStdString();
}

// Only the running instance runs the backup jobs; a launch with the test arguments leaves them
// alone. What shows it at once: closing the record of a run whose process ended during it, which
// the jobs' scheduler does when it starts.
TEST_F(EndToEnd, OnlyTheRunningInstanceTakesUpTheBackupJobs)
{
    // Seeds the child's data folder with a backup record that is still open and a job lock marked
    // as running it, the state left when a process ends mid-run.
    const QString data = root.filePath(QStringLiteral("home/data/NocthavenCopy"));
    OffloadRecord left;
    left.date = QDateTime::currentDateTimeUtc().addSecs(-3600);
    left.sourceName = QStringLiteral("Photos");
    left.folderName = QStringLiteral("Photos — folder 2 of 8");
    left.destinationPath = destination + QStringLiteral("/Photos");
    left.verifyMode = QStringLiteral("xxhash");
    left.kind = QStringLiteral("backup");
    left.failedFiles = QStringList();
    HistoryStore(data + QStringLiteral("/History")).addRecord(left, {});
    JobLock::tryTake(data + QStringLiteral("/JobLocks"), QUuid::createUuid())->markRun(left.id);
    // The record as stored: none while it is left as it was, else why it failed.
    const auto closedWith = [&]() -> std::optional<QString> {
        // The store is reopened on each call so that it reads what the child process wrote.
        const HistoryStore stored(data + QStringLiteral("/History"));
        for (const OffloadRecord &record : stored.records())
            if (record.id == left.id)
                return record.failureText;
        return std::nullopt;
    };

    Application launch(root.path());
    ASSERT_TRUE(launch.start({"-testTransfer", source, destination}));
    const QString said = launch.waitForOutcome();
    EXPECT_TRUE(said.contains(QStringLiteral(": Complete"))) << said.toStdString();
    // A launch with the test arguments completes its copy but leaves the open record untouched.
    EXPECT_EQ(closedWith(), std::nullopt);

    Application instance(root.path());
    // A launch with no arguments closes the record within 30 s, giving it the scheduler's
    // ended-during-run text.
    ASSERT_TRUE(instance.start({}));
    QDeadlineTimer deadline(30'000);
    while (!closedWith() && !deadline.hasExpired())
        QThread::msleep(50);
    EXPECT_EQ(closedWith(), BackupScheduler::endedDuringRunText());
    EXPECT_TRUE(instance.running());
}

} // namespace
