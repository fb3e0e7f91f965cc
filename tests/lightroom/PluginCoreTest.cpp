// The plug-in's queue logic run by lua5.1 against a stand-in for Lightroom: an open catalogue
// that records what is added, write access that can be refused, and the SDK's file helpers.

#include "LuaRunner.h"
#include "ShootFixture.h"
#include "copy/CopyTaskController.h"
#include "lightroom/LightroomCatalogWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Writer = LightroomCatalogWriter;

// Loads TarnwickCore.lua (arg[1]) with stand-ins for the SDK and then runs the scenario that
// follows. `lightroom` is the stand-in's state: the open catalogue's path, whether write access
// is refused, and the photos in the catalogue.
const QByteArray harness = R"lua(
local function shellWord(text) return "'" .. string.gsub(text, "'", "'\\''") .. "'" end
local function lines(command)
  local pipe = io.popen(command)
  local found = {}
  for line in pipe:lines() do found[#found + 1] = line end
  pipe:close()
  return found
end
lightroom = { open = nil, refuse = false, photos = {}, count = 0, collections = {},
              keywords = {}, duringWrite = nil }
local catalog = {}
function catalog:getPath() return lightroom.open end
function catalog:withWriteAccessDo(_, work, options)
  assert(options.timeout == 3)
  if lightroom.refuse then return 'aborted' end
  if lightroom.duringWrite then lightroom.duringWrite() end
  work({})
  return 'executed'
end
function catalog:createCollection(name)
  local collection = { name = name }
  function collection:addPhotos(photos)
    for _, photo in ipairs(photos) do lightroom.collections[photo.path] = name end
  end
  return collection
end
function catalog:addPhoto(path)
  if lightroom.photos[path] then error('already in the catalogue') end
  local photo = { path = path, keywords = {} }
  function photo:addKeyword(keyword) table.insert(self.keywords, keyword.name) end
  lightroom.photos[path] = photo
  lightroom.count = lightroom.count + 1
  return photo
end
function catalog:findPhotoByPath(path) return lightroom.photos[path] end
function catalog:createKeyword(name) return { name = name } end

local stubs = {
  LrApplication = { activeCatalog = function() if lightroom.open then return catalog end end },
  LrDate = { currentTime = function() return os.time() - 978307200 end },
  LrFileUtils = {
    exists = function(path)
      local file = io.open(path, 'r')
      if file then file:close() return true end
      return false
    end,
    recursiveFiles = function(folder)
      local found, i = lines('find ' .. shellWord(folder) .. ' -type f | sort'), 0
      return function() i = i + 1 return found[i] end
    end,
    delete = function(path) return os.remove(path) end,
    fileAttributes = function(path)
      local seconds = tonumber(lines('stat -c %Y ' .. shellWord(path))[1])
      return { fileModificationDate = seconds - 978307200 }
    end,
  },
  LrPathUtils = {
    getStandardFilePath = function(which) return which == 'home' and os.getenv('HOME') or '/tmp' end,
    child = function(folder, name) return folder .. '/' .. name end,
    standardizePath = function(path) return path end,
    extension = function(path) return string.match(path, '%.([^./]+)$') or '' end,
  },
  LrProgressScope = function()
    return { setCancelable = function() end, isCanceled = function() return false end,
             setPortionComplete = function() end, done = function() end }
  end,
  LrTasks = { pcall = pcall, yield = function() end, execute = function() return 1 end },
}
function import(name) return assert(stubs[name], name) end
Core = dofile(arg[1])
function added()
  local paths = {}
  for path, photo in pairs(lightroom.photos) do
    paths[#paths + 1] = string.match(path, '[^/]+$') .. ' [' .. table.concat(photo.keywords, ',')
      .. '] ' .. tostring(lightroom.collections[path])
  end
  table.sort(paths)
  return table.concat(paths, '; ')
end
)lua";

// Each test starts with an installed plug-in, an empty queue and log, and a shoot folder in a
// fresh temporary folder. The shoot folder holds one JPEG, one raw file in a subfolder, one
// Photoshop file and one text file. The expectations below show that only the first two are
// imported ("imported 2 of 2 photos").
class PluginCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One home serves a whole test binary when it runs outside CTest.
        QDir(Writer::queueFolder()).removeRecursively();
        // The log is removed because logged() reads the whole file. Otherwise, checks such as the
        // single "pending: waiting for catalogue" line in the resume test would also count lines
        // left by earlier tests.
        QFile::remove(
            QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("TarnwickCopy/plugin.log"));
        // Writes TarnwickCore.lua into the default plug-in folder, which run() passes to the
        // harness as arg[1].
        Writer::installPlugin();
        ASSERT_TRUE(shootfixture::put(shoot, "a.jpg", "jpeg"));
        ASSERT_TRUE(shootfixture::put(shoot, "Day 2/b.CR3", "raw"));
        ASSERT_TRUE(shootfixture::put(shoot, "c.psd", "photoshop"));
        ASSERT_TRUE(shootfixture::put(shoot, "notes.txt", "text"));
        // This name becomes the keyword on every imported photo and shows as "[Ada]" in the
        // harness's added() output.
        task.suggestedClientName = QStringLiteral("Ada");
    }

    // Runs the scenario and gives what it printed.
    QString run(const QByteArray &scenario)
    {
        // The scenario is appended to the harness, so it runs after TarnwickCore.lua has been
        // loaded into Core. arg[2] is the shoot folder and arg[3] the catalogue path, which
        // scenarios use to open the expected catalogue or to build a manifest.
        const auto result = luarunner::run(
            harness + scenario,
            {QDir(Writer::pluginFolder()).filePath("TarnwickCore.lua"), shoot, catalogPath});
        // A failed run is reported, but the output is still returned, so the caller's comparison
        // shows what was printed before the failure.
        EXPECT_TRUE(result.ok) << result.errorText.toStdString();
        return QString::fromUtf8(result.standardOutput);
    }
    QStringList queued() const
    {
        // Lists only files directly in the queue folder, sorted by name; jobs in subfolders are
        // not listed.
        return QDir(Writer::queueFolder()).entryList(QDir::Files, QDir::Name);
    }
    QStringList logged() const
    {
        const QString log =
            QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("TarnwickCopy/plugin.log");
        QStringList messages;
        // Skipping empty parts drops the trailing line break. Each line then loses its
        // 21-character prefix: 19 for the date and time plus two spaces.
        for (const QString &line :
             QString::fromUtf8(imagefixtures::readFile(log)).split(u'\n', Qt::SkipEmptyParts))
            messages.append(line.mid(21)); // after "yyyy-mm-dd hh:mm:ss  "
        return messages;
    }

    // Declared first because shoot and catalogPath are built from it in their initialisers. The
    // catalogue file itself is not created here, so tests that need it present write it
    // themselves.
    QTemporaryDir dir;
    QString shoot = dir.filePath("2024-05-17 Smith");
    QString catalogPath = dir.filePath("Smith.lrcat");
    CopyTaskController task;
};

// One real master job is queued beside four files the core must not run: a name outside the job
// pattern, a well-named job in a subfolder, a well-named job whose body runs code, and a valid job
// compiled to bytecode.
TEST_F(PluginCore, RunsOnlyTheJobsItExpectsEachAsPlainData)
{
    Writer::queueImport(task, QUrl::fromLocalFile(shoot), std::nullopt);
    const QString queue = Writer::queueFolder();
    const QString stray = QDir(queue).filePath("notes.lua");
    const QString nested =
        QDir(queue).filePath("old/shoot-00000000-0000-0000-0000-000000000000.lua");
    const QString code = QDir(queue).filePath("shoot-11111111-1111-1111-1111-111111111111.lua");
    const QString compiled =
        QDir(queue).filePath("previews-22222222-2222-2222-2222-222222222222.lua");
    // If this body were ever executed, it would create a file named "ran" in HOME; the check after
    // the scan looks for that file.
    const QByteArray probe = "io.open(os.getenv('HOME') .. '/ran', 'w'); return { mode = 'master', "
                             "folder = '/' }";
    ASSERT_TRUE(shootfixture::put(queue, "notes.lua", probe));
    ASSERT_TRUE(
        shootfixture::put(queue, "old/shoot-00000000-0000-0000-0000-000000000000.lua", probe));
    ASSERT_TRUE(shootfixture::put(queue, QFileInfo(code).fileName(), probe));
    ASSERT_TRUE(
        shootfixture::put(dir.path(), "job.lua", "return { mode = 'master', folder = '/' }"));
    // luac turns a valid job into a binary chunk. The test still expects it to be deleted as an
    // unreadable manifest, so only text jobs are accepted.
    ASSERT_TRUE(testsupport::runProgram("luac5.1", {"-o", compiled, dir.filePath("job.lua")}).ok);

    // The open catalogue is arg[3], and a master job names no catalogue, so it imports there: two
    // photos, keyword Ada, and a collection named after the shoot folder.
    EXPECT_EQ(run("lightroom.open = arg[3]\nprint(Core.scanOnce())\nprint(added())\n"),
              "imported 2 of 2 photos into \"2024-05-17 Smith\"\n"
              "a.jpg [Ada] 2024-05-17 Smith; b.CR3 [Ada] 2024-05-17 Smith\n");
    EXPECT_FALSE(QFileInfo::exists(QDir(qEnvironmentVariable("HOME")).filePath("ran")));
    EXPECT_TRUE(QFileInfo::exists(stray));
    EXPECT_TRUE(QFileInfo::exists(nested));
    // The master job is gone after its import, and both unreadable manifests were deleted.
    // notes.lua stays because its name is not a job name; the nested job is kept but not listed.
    EXPECT_EQ(queued(), QStringList{"notes.lua"});
    EXPECT_TRUE(logged().contains("unreadable manifest deleted: " + code));
    EXPECT_TRUE(logged().contains("unreadable manifest deleted: " + compiled));
}

// Walks one shoot job through each waiting state before it runs. The states are: no catalogue
// open, another catalogue open (printed twice, logged once), write access refused, and a scan
// started from inside another scan's write, which is turned away.
TEST_F(PluginCore, AShootJobWaitsForItsCatalogueAndResumesWithoutTwins)
{
    // The target catalogue must exist on disk, or the scan drops the job as stale, as the next
    // test shows.
    ASSERT_TRUE(shootfixture::put(dir.path(), "Smith.lrcat", "catalogue"));
    Writer::queueImport(task, QUrl::fromLocalFile(shoot), QUrl::fromLocalFile(catalogPath));
    const QString waiting = "Pending — waiting for catalogue \"" + catalogPath +
                            "\" (currently open: \"/x/Master.lrcat\")\n";
    // Before the final scan, the Day 2 raw file is imported through importManifest, so the
    // catalogue already holds it. addPhoto raises on a duplicate, yet the scan still reports 2 of
    // 2 and count ends at 2: one from importManifest, one from the scan.
    EXPECT_EQ(run("print(Core.scanOnce())\n"
                  "lightroom.open = '/x/Master.lrcat'\n"
                  "print(Core.scanOnce())\nprint(Core.scanOnce())\n"
                  "lightroom.open = arg[3]\nlightroom.refuse = true\nprint(Core.scanOnce())\n"
                  // Half of it went in before Lightroom was restarted.
                  "lightroom.refuse = false\nCore.importManifest({ mode = 'master', folder = "
                  "arg[2] .. '/Day 2', keywords = {} })\n"
                  "lightroom.duringWrite = function() print(Core.scanOnce()) end\n"
                  "print(Core.scanOnce())\nprint(lightroom.count)\nprint(Core.scanOnce())\n"),
              "Pending — no open catalogue\n" + waiting + waiting +
                  "Pending — Lightroom is busy (aborted) — will retry\n"
                  "An import is already running.\n"
                  "imported 2 of 2 photos into \"2024-05-17 Smith\"\n"
                  "2\n"
                  "No pending shoots in the queue.\n");
    // Only the first of the two identical waits is logged.
    EXPECT_EQ(logged().filter("pending: waiting for catalogue").size(), 1);
}

// Covers both ways a job goes stale: its catalogue file has gone, or the job file is over a week
// old.
TEST_F(PluginCore, StaleJobsAreRemoved)
{
    ASSERT_TRUE(shootfixture::put(dir.path(), "Smith.lrcat", "catalogue"));
    Writer::queueImport(task, QUrl::fromLocalFile(shoot), QUrl::fromLocalFile(catalogPath));
    ASSERT_TRUE(QFile::remove(catalogPath));
    // Queued before the folder exists. The Photoshop file is added afterwards, and the scan finds
    // no image files in it.
    Writer::queueImport(task, QUrl::fromLocalFile(dir.filePath("Photoshop only")), std::nullopt);
    EXPECT_EQ(queued().size(), 2);
    ASSERT_TRUE(shootfixture::put(dir.path(), "Photoshop only/x.psd", "photoshop"));

    // Both jobs are handled in one scan. The job whose catalogue is gone is removed with a log
    // line, the other ends with the printed message, and the queue is empty afterwards.
    EXPECT_EQ(run("lightroom.open = '/x/Master.lrcat'\nprint(Core.scanOnce())\n"),
              "no image files found in " + dir.filePath("Photoshop only") + "\n");
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_TRUE(logged().contains("stale job removed (catalogue gone): " + catalogPath));

    Writer::queueImport(task, QUrl::fromLocalFile(shoot), std::nullopt);
    const QString job = QDir(Writer::queueFolder()).filePath(queued().first());
    // Eight days back is past the week limit named in the log line.
    ASSERT_TRUE(shootfixture::setModified(job, QDateTime::currentDateTime().addDays(-8)));
    // A lone line break means scanOnce returned nothing to print after removing the only job.
    EXPECT_EQ(run("lightroom.open = '/x/Master.lrcat'\nprint(Core.scanOnce())\n"), "\n");
    EXPECT_TRUE(logged().contains("stale job removed (over a week old): " + job));
}

} // namespace
