#include "platform/KeyValueMirror.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t otherUser = 12345;

std::unique_ptr<FolderMirror> openMirror(const QString &path)
{
    FolderMirror::Opened opened = FolderMirror::open(path);
    if (auto *error = std::get_if<KeyValueMirrorError>(&opened)) {
        ADD_FAILURE() << error->message.toStdString();
        return nullptr;
    }
    return std::move(std::get<std::unique_ptr<FolderMirror>>(opened));
}

void writeFileWithMode(const QString &path, const QByteArray &bytes, mode_t mode = 0600)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

mode_t modeOf(const QString &path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

const QMap<QString, QVariant> &sampleValues()
{
    static const QMap<QString, QVariant> values = {
        {"destinationPath", QStringLiteral("/media/Photos/Ünïcode")},
        {"concurrentFiles", QVariant(qint64(7))},
        {"autoStartCopy", QVariant(true)},
        {"allowedExtensions", QStringList{"cr3", "jpg"}},
        {"presets", QByteArray("[{\"name\":\"Wedding\"}]")},
    };
    return values;
}

} // namespace

TEST(FolderMirror, KeepsEachKeyInItsOwnPrivateFileWithStableBytes)
{
    QTemporaryDir folder;
    auto mirror = openMirror(folder.path());
    ASSERT_TRUE(mirror);
    const auto &values = sampleValues();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        mirror->setValue(it.key(), it.value());
    mirror->setValue("concurrentFiles", QVariant(int(7))); // an int is kept as the same integer

    auto reopened = openMirror(folder.path());
    ASSERT_TRUE(reopened);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        EXPECT_EQ(reopened->value(it.key()), it.value()) << it.key().toStdString();
        const QString path = mirror->filePath(it.key());
        EXPECT_EQ(modeOf(path), 0600u);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), FolderMirror::encode(it.key(), it.value()));
    }
    EXPECT_EQ(FolderMirror::encode("presets", values.value("presets")),
              FolderMirror::encode("presets", values.value("presets")));

    mirror->remove("autoStartCopy");
    EXPECT_FALSE(mirror->value("autoStartCopy").isValid());
    EXPECT_FALSE(QFile::exists(mirror->filePath("autoStartCopy")));
}

TEST(FolderMirror, RefusesAFolderThatOthersCanChange)
{
    TARNWICK_REQUIRE(::geteuid() == 0, "root, to give a folder to another user");
    struct Case {
        const char *why;
        mode_t mode;
        bool otherOwner;
        const char *message;
    };
    const Case cases[] = {
        {"group-writable", 0770, false, "Other users can change the sync folder"},
        {"world-writable", 0707, false, "Other users can change the sync folder"},
        {"owned by another user", 0700, true, "belongs to another user"},
    };
    for (const Case &c : cases) {
        QTemporaryDir folder;
        const QByteArray path = QFile::encodeName(folder.path());
        ASSERT_EQ(::chmod(path.constData(), c.mode), 0);
        if (c.otherOwner) {
            ASSERT_EQ(::chown(path.constData(), otherUser, otherUser), 0);
        }
        FolderMirror::Opened opened = FolderMirror::open(folder.path());
        const auto *error = std::get_if<KeyValueMirrorError>(&opened);
        ASSERT_TRUE(error) << c.why;
        EXPECT_TRUE(error->message.contains(c.message)) << c.why;
        EXPECT_TRUE(error->message.contains(folder.path())) << c.why;
    }
    FolderMirror::Opened missing = FolderMirror::open(QDir::homePath() + "/no-such-folder");
    EXPECT_TRUE(std::holds_alternative<KeyValueMirrorError>(missing));
}

TEST(FolderMirror, StopsWritingWhenTheFolderBecomesOpenToOthers)
{
    QTemporaryDir folder;
    auto mirror = openMirror(folder.path());
    ASSERT_TRUE(mirror);
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0777), 0);
    mirror->setValue("renamePattern", QStringLiteral("{date}_{seq}"));
    EXPECT_FALSE(QFile::exists(mirror->filePath("renamePattern")));
    ASSERT_TRUE(mirror->lastError());
    EXPECT_TRUE(mirror->lastError()->message.contains("Other users can change"));
}

TEST(FolderMirror, IgnoresFilesItCannotTrust)
{
    TARNWICK_REQUIRE(::geteuid() == 0, "root, to give a file to another user");
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    auto mirror = openMirror(folder.path());
    ASSERT_TRUE(mirror);
    QSignalSpy announced(mirror.get(), &KeyValueMirror::changedExternally);
    const QByteArray good = FolderMirror::encode("renamePattern", QStringLiteral("{date}"));

    struct Case {
        const char *why;
        std::function<void(const QString &path)> stage;
    };
    const Case cases[] = {
        {"group-writable", [&](const QString &p) { writeFileWithMode(p, good, 0620); }},
        {"world-writable", [&](const QString &p) { writeFileWithMode(p, good, 0602); }},
        {"owned by another user",
         [&](const QString &p) {
             writeFileWithMode(p, good);
             ASSERT_EQ(::chown(QFile::encodeName(p).constData(), otherUser, otherUser), 0);
         }},
        {"a symbolic link",
         [&](const QString &p) {
             const QString target = elsewhere.filePath("target.json");
             writeFileWithMode(target, good);
             ASSERT_TRUE(QFile::link(target, p));
         }},
        {"not a value", [&](const QString &p) { writeFileWithMode(p, "{\"values\": 3}"); }},
        {"another key's value",
         [&](const QString &p) {
             writeFileWithMode(p, FolderMirror::encode("destinationPath", QStringLiteral("/x")));
         }},
    };
    for (const Case &c : cases) {
        const QString path = mirror->filePath("renamePattern");
        QFile::remove(path);
        c.stage(path);
        mirror->synchronize();
        EXPECT_FALSE(mirror->value("renamePattern").isValid()) << c.why;
        EXPECT_EQ(announced.count(), 0) << c.why;
    }

    // A trustworthy file is read and announced.
    QFile::remove(mirror->filePath("renamePattern"));
    writeFileWithMode(mirror->filePath("renamePattern"), good);
    mirror->synchronize();
    EXPECT_EQ(mirror->value("renamePattern"), QStringLiteral("{date}"));
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(announced.at(0).at(0).toStringList(), QStringList{"renamePattern"});
}

TEST(FolderMirror, AnnouncesOtherComputersChangesButNotItsOwn)
{
    QTemporaryDir folder;
    auto mine = openMirror(folder.path());
    auto theirs = openMirror(folder.path()); // plays the other computer behind the sync service
    ASSERT_TRUE(mine && theirs);
    QSignalSpy announced(mine.get(), &KeyValueMirror::changedExternally);

    mine->setValue("destinationPath", QStringLiteral("/media/A"));
    mine->synchronize();
    EXPECT_EQ(announced.count(), 0) << "our own write is no external change";

    theirs->setValue("renamePattern", QStringLiteral("{date}_{seq}"));
    theirs->remove("destinationPath");
    theirs->setValue("autoStartCopy", QVariant(true));
    mine->synchronize();
    ASSERT_EQ(announced.count(), 1);
    QStringList keys = announced.at(0).at(0).toStringList();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"autoStartCopy", "destinationPath", "renamePattern"}));
    EXPECT_EQ(mine->value("renamePattern"), QStringLiteral("{date}_{seq}"));
    EXPECT_FALSE(mine->value("destinationPath").isValid());

    theirs->setValue("autoStartCopy", QVariant(true)); // same value again
    mine->synchronize();
    EXPECT_EQ(announced.count(), 1);
}

TEST(FolderMirror, WatchesTheFolder)
{
    QTemporaryDir folder;
    auto mine = openMirror(folder.path());
    auto theirs = openMirror(folder.path());
    ASSERT_TRUE(mine && theirs);
    QSignalSpy announced(mine.get(), &KeyValueMirror::changedExternally);
    theirs->setValue("namingRules", QStringLiteral("Client first"));
    ASSERT_TRUE(announced.wait(10000)); // waits for the file-system event, not for a time
    EXPECT_EQ(announced.at(0).at(0).toStringList(), QStringList{"namingRules"});
    EXPECT_EQ(mine->value("namingRules"), QStringLiteral("Client first"));
}

TEST(FolderMirror, AcceptsOnlyPlainKeys)
{
    QTemporaryDir folder;
    auto mirror = openMirror(folder.path());
    ASSERT_TRUE(mirror);
    for (const char *key : {"../escape", "a/b", ".hidden", ""}) {
        mirror->setValue(key, QStringLiteral("x"));
        EXPECT_FALSE(mirror->value(key).isValid()) << key;
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 0);
    EXPECT_EQ(QDir(QFileInfo(folder.path()).path()).entryList({"escape*"}).size(), 0);
}
