/*
 * Checks the job files that queueImport and queuePreviews write, and how lua5.1 reads them back.
 * Exact texts come from importJobText and previewJobText. loaded() runs jobDumper, so each field
 * arrives as hexadecimal bytes, which lets any byte in a name or path be compared exactly. Further
 * tests check job names and kinds, the queue folder's permissions, a queue that cannot be made,
 * and the default folders under XDG_DATA_HOME.
 */
#include "LuaRunner.h"
#include "copy/CopyTaskController.h"
#include "lightroom/LightroomCatalogWriter.h"
#include "support/ImageFixtures.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Writer = LightroomCatalogWriter;

// Same form that jobDumper prints: each UTF-8 byte as two lowercase hex digits, so "é" becomes
// "c3a9".
QString hex(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toHex());
}

class PluginJobs : public ::testing::Test {
protected:
    // The queue sits inside the temporary folder and is made by the first queued job.
    void SetUp() override { environment.queueFolder = dir.filePath("TarnwickCopy/LightroomQueue"); }

    QStringList jobs() const
    {
        return QDir(environment.queueFolder).entryList(QDir::Files, QDir::Name);
    }
    QString jobPath(int at = 0) const
    {
        // An index past the end gives an empty name, and so the folder's own path.
        return QDir(environment.queueFolder).filePath(jobs().value(at));
    }

    // What lua5.1 reads from the job, field by field.
    QStringList loaded(const QString &path) const
    {
        // jobDumper sorts the keys, so its lines, and every expected list below, run in
        // alphabetical order of field name.
        const testsupport::ProgramResult result = luarunner::run(luarunner::jobDumper, {path});
        EXPECT_TRUE(result.ok) << result.errorText.toStdString();
        return QString::fromUtf8(result.standardOutput).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    Writer::Environment environment;
    CopyTaskController task;
};

TEST_F(PluginJobs, ImportJobsHaveTheirLinesInOrder)
{
    // Without a catalogue the job is in master mode; with one it is a shoot job and catalog comes
    // last. A previews job has neither collection nor keywords.
    EXPECT_EQ(Writer::importJobText("/media/x/Shoot", "Shoot", "Ada", std::nullopt),
              "return {\n"
              "  mode = \"master\",\n"
              "  folder = \"/media/x/Shoot\",\n"
              "  collection = \"Shoot\",\n"
              "  keywords = { \"Ada\" },\n"
              "}\n");
    EXPECT_EQ(Writer::importJobText("/media/x/Shoot", "Shoot", "Ada", QString("/c/S.lrcat")),
              "return {\n"
              "  mode = \"shoot\",\n"
              "  folder = \"/media/x/Shoot\",\n"
              "  collection = \"Shoot\",\n"
              "  keywords = { \"Ada\" },\n"
              "  catalog = \"/c/S.lrcat\",\n"
              "}\n");
    EXPECT_EQ(Writer::previewJobText("/media/x/Shoot", "/c/S.lrcat"),
              "return {\n"
              "  mode = \"previews\",\n"
              "  folder = \"/media/x/Shoot\",\n"
              "  catalog = \"/c/S.lrcat\",\n"
              "}\n");
}

TEST_F(PluginJobs, AQueuedJobLoadsInAnEmptyEnvironmentWithItsExactTexts)
{
    // Quotes, backslashes, every kind of line break and control character, digits right after
    // an escape, and text beyond ASCII: none of them may change the job.
    const QString name = QStringLiteral("Smith \"Jr\" \\ Day 1\n  mode = \"x\",\r\t\x01\x7f"
                                        "9 é ✓");
    const QString folder = dir.filePath(name);
    // A client name shaped to close the table and call os.exit if it were written unescaped; the
    // dump must show it only as data.
    const QString client = QStringLiteral("Ada\n}, os.exit(3), {\x1b[31m");
    const QString catalogPath = dir.filePath(QStringLiteral("C\\at\"\n.lrcat"));
    task.suggestedClientName = client;
    Writer::queueImport(task, QUrl::fromLocalFile(folder), QUrl::fromLocalFile(catalogPath),
                        environment);
    ASSERT_EQ(jobs().size(), 1);
    EXPECT_EQ(loaded(jobPath()),
              (QStringList{"catalog=" + hex(catalogPath), "collection=" + hex(name),
                           "folder=" + hex(folder), "keywords=[" + hex(client) + "]",
                           "mode=" + hex("shoot")}));
    const QByteArray text = imagefixtures::readFile(jobPath());
    // The shoot job has seven lines, from "return {" to "}", so every line break inside the texts
    // must be written escaped.
    EXPECT_EQ(text.count('\n'), 7) << "a line break leaked into the job";
}

TEST_F(PluginJobs, WithoutAClientTheFolderNameIsTheKeyword)
{
    const QString folder = dir.filePath("2024-05-17 Wedding");
    Writer::queueImport(task, QUrl::fromLocalFile(folder), std::nullopt, environment);
    Writer::queuePreviews(QUrl::fromLocalFile(dir.filePath("S.lrcat")), QUrl::fromLocalFile(folder),
                          environment);
    ASSERT_EQ(jobs().size(), 2);
    QStringList kinds;
    // The two jobs are told apart by content, not by their order in the folder.
    for (int i = 0; i < 2; ++i) {
        const QStringList fields = loaded(jobPath(i));
        if (fields.contains("mode=" + hex("master"))) {
            EXPECT_EQ(fields, (QStringList{"collection=" + hex("2024-05-17 Wedding"),
                                           "folder=" + hex(folder),
                                           "keywords=[" + hex("2024-05-17 Wedding") + "]",
                                           "mode=" + hex("master")}));
            // The text before the first hyphen is the job's kind.
            kinds.append(jobs().at(i).section(u'-', 0, 0));
        } else {
            EXPECT_EQ(fields, (QStringList{"catalog=" + hex(dir.filePath("S.lrcat")),
                                           "folder=" + hex(folder), "mode=" + hex("previews")}));
            kinds.append(jobs().at(i).section(u'-', 0, 0));
        }
    }
    std::sort(kinds.begin(), kinds.end());
    // An import job without a catalogue is still named shoot-.
    EXPECT_EQ(kinds, (QStringList{"previews", "shoot"}));
}

TEST_F(PluginJobs, TheQueueIsPrivateAndHoldsOnlyWholeJobs)
{
    Writer::queueImport(task, QUrl::fromLocalFile(dir.filePath("A")), std::nullopt, environment);
    // Qt gives each class of permission its own hex digit. 0x0777 keeps the user, group and other
    // digits, and 0x0700 means only the user has access.
    EXPECT_EQ(QFileInfo(environment.queueFolder).permissions() & 0x0777u, 0x0700u);
    // An existing queue that others could read is made private again.
    ASSERT_TRUE(QFile::setPermissions(environment.queueFolder, QFileDevice::Permissions(0x7755)));
    Writer::queueImport(task, QUrl::fromLocalFile(dir.filePath("B")), std::nullopt, environment);
    EXPECT_EQ(QFileInfo(environment.queueFolder).permissions() & 0x0777u, 0x0700u);

    const QRegularExpression jobName(
        "^shoot-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.lua$");
    const QStringList all = QDir(environment.queueFolder)
                                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    ASSERT_EQ(all.size(), 2) << all.join(", ").toStdString();
    for (const QString &name : all)
        EXPECT_TRUE(jobName.match(name).hasMatch()) << name.toStdString();
}

TEST_F(PluginJobs, AQueueThatCannotBeMadeLeavesNoJobAndNoComplaint)
{
    // A file where the queue's parent folder belongs stops the folder being made. queueImport must
    // return without throwing and leave nothing behind.
    ASSERT_TRUE(imagefixtures::writeFile(dir.filePath("TarnwickCopy"), "a file in the way"));
    Writer::queueImport(task, QUrl::fromLocalFile(dir.filePath("A")), std::nullopt, environment);
    EXPECT_FALSE(QFileInfo(environment.queueFolder).isDir());
}

TEST_F(PluginJobs, TheDefaultQueueLivesInTheUsersDataFolder)
{
    // Both defaults are built on XDG_DATA_HOME, the environment's data folder.
    EXPECT_EQ(Writer::queueFolder(),
              QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("TarnwickCopy/LightroomQueue"));
    EXPECT_EQ(Writer::pluginFolder(),
              QDir(qEnvironmentVariable("XDG_DATA_HOME"))
                  .filePath("Adobe/Lightroom/Modules/TarnwickCopy.lrplugin"));
}

} // namespace
