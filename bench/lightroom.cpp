// The direct write of a 2,000-photo shoot into a catalogue made from the template: the whole
// call (walk, image facts through Exiv2, SQL), its SQL part alone, and, in the same run, plain
// prepared inserts of the same rows into the same tables in one transaction, the floor the SQL
// part is held to (goal: at most twice the floor).

#include "lightroom/CatalogDatabase.h"
#include "lightroom/LightroomCatalogWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <exiv2/exiv2.hpp>
#include <memory>
#include <sqlite3.h>

namespace {

// Size of the shoot: every benchmark checks that exactly this many rows were written, and reports
// iterations times this count as items, so the rate is in photos per second.
constexpr int kShootFiles = 2000;

// A 16 x 8 baseline JPEG carrying a DateTimeOriginal.
const unsigned char kJpeg[] = {
    0xff, 0xd8, 0xff, 0xe1, 0x00, 0x62, 0x45, 0x78, 0x69, 0x66, 0x00, 0x00, 0x49, 0x49, 0x2a, 0x00,
    0x08, 0x00, 0x00, 0x00, 0x02, 0x00, 0x0f, 0x01, 0x02, 0x00, 0x0e, 0x00, 0x00, 0x00, 0x38, 0x00,
    0x00, 0x00, 0x69, 0x87, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x26, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x03, 0x90, 0x02, 0x00, 0x14, 0x00, 0x00, 0x00, 0x46, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x54, 0x61, 0x72, 0x6e, 0x77, 0x69, 0x63, 0x6b, 0x20, 0x54, 0x65, 0x73,
    0x74, 0x00, 0x32, 0x30, 0x32, 0x34, 0x3a, 0x30, 0x35, 0x3a, 0x31, 0x37, 0x20, 0x31, 0x34, 0x3a,
    0x30, 0x33, 0x3a, 0x32, 0x31, 0x00, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01,
    0x01, 0x01, 0x00, 0x64, 0x00, 0x64, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x14, 0x0e, 0x0f,
    0x12, 0x0f, 0x0d, 0x14, 0x12, 0x10, 0x12, 0x17, 0x15, 0x14, 0x18, 0x1e, 0x32, 0x21, 0x1e, 0x1c,
    0x1c, 0x1e, 0x3d, 0x2c, 0x2e, 0x24, 0x32, 0x49, 0x40, 0x4c, 0x4b, 0x47, 0x40, 0x46, 0x45, 0x50,
    0x5a, 0x73, 0x62, 0x50, 0x55, 0x6d, 0x56, 0x45, 0x46, 0x64, 0x88, 0x65, 0x6d, 0x77, 0x7b, 0x81,
    0x82, 0x81, 0x4e, 0x60, 0x8d, 0x97, 0x8c, 0x7d, 0x96, 0x73, 0x7e, 0x81, 0x7c, 0xff, 0xdb, 0x00,
    0x43, 0x01, 0x15, 0x17, 0x17, 0x1e, 0x1a, 0x1e, 0x3b, 0x21, 0x21, 0x3b, 0x7c, 0x53, 0x46, 0x53,
    0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c,
    0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c,
    0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c,
    0x7c, 0x7c, 0xff, 0xc0, 0x00, 0x11, 0x08, 0x00, 0x08, 0x00, 0x10, 0x03, 0x01, 0x22, 0x00, 0x02,
    0x11, 0x01, 0x03, 0x11, 0x01, 0xff, 0xc4, 0x00, 0x1f, 0x00, 0x00, 0x01, 0x05, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
    0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0xff, 0xc4, 0x00, 0xb5, 0x10, 0x00, 0x02, 0x01, 0x03, 0x03,
    0x02, 0x04, 0x03, 0x05, 0x05, 0x04, 0x04, 0x00, 0x00, 0x01, 0x7d, 0x01, 0x02, 0x03, 0x00, 0x04,
    0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71, 0x14, 0x32, 0x81,
    0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82,
    0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56,
    0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76,
    0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95,
    0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3,
    0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
    0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
    0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa, 0xff, 0xc4, 0x00,
    0x1f, 0x01, 0x00, 0x03, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0xff, 0xc4,
    0x00, 0xb5, 0x11, 0x00, 0x02, 0x01, 0x02, 0x04, 0x04, 0x03, 0x04, 0x07, 0x05, 0x04, 0x04, 0x00,
    0x01, 0x02, 0x77, 0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51,
    0x07, 0x61, 0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23,
    0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
    0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65,
    0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84,
    0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2,
    0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9,
    0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7,
    0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5,
    0xf6, 0xf7, 0xf8, 0xf9, 0xfa, 0xff, 0xda, 0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11,
    0x00, 0x3f, 0x00, 0xa7, 0x0e, 0x91, 0xfe, 0xcd, 0x5f, 0x87, 0x48, 0xff, 0x00, 0x66, 0x8a, 0x2b,
    0x3a, 0x95, 0xe7, 0xdc, 0xc3, 0x05, 0x89, 0xa9, 0xa6, 0xa7, 0xff, 0xd9,
};

// Ends the whole process with status 1 on the first failure, so a broken round never gets reported
// as a timing.
void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "bench-lightroom: %s failed\n", what);
        std::exit(1);
    }
}

// Runs one or more statements with no row callback; on failure the SQL text itself becomes the
// message passed to check.
void exec(sqlite3 *db, const char *sql)
{
    check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sql);
}

// The tables the writer fills, with the catalogue's other columns as defaults or nullable.
void makeTemplate(const QString &path)
{
    // sqlite3_open creates the file when it is absent, so the template file exists once this
    // succeeds.
    sqlite3 *db = nullptr;
    check(sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK, "the template");
    // The entity counter is stored as the real 100.0. plainInserts reads it as an integer, so the
    // ids it assigns start at 100.
    exec(db, R"sql(
CREATE TABLE Adobe_variablesTable (
  id_local INTEGER PRIMARY KEY, id_global UNIQUE NOT NULL, name, value);
INSERT INTO Adobe_variablesTable VALUES (1, 'C0FFEE', 'Adobe_entityIDCounter', 100.0);
CREATE TABLE AgLibraryRootFolder (
  id_local INTEGER PRIMARY KEY, id_global UNIQUE NOT NULL, absolutePath NOT NULL DEFAULT '',
  name NOT NULL DEFAULT '', relativePathFromCatalog);
CREATE TABLE AgLibraryFolder (
  id_local INTEGER PRIMARY KEY, id_global UNIQUE NOT NULL, parentId INTEGER,
  pathFromRoot NOT NULL DEFAULT '', rootFolder INTEGER NOT NULL DEFAULT 0, visibility INTEGER);
CREATE TABLE AgLibraryFile (
  id_local INTEGER PRIMARY KEY, id_global UNIQUE NOT NULL, baseName NOT NULL DEFAULT '',
  errorMessage, errorTime, extension NOT NULL DEFAULT '', externalModTime,
  folder INTEGER NOT NULL DEFAULT 0, idx_filename NOT NULL DEFAULT '', importHash,
  lc_idx_filename NOT NULL DEFAULT '', lc_idx_filenameExtension NOT NULL DEFAULT '', md5,
  modTime, originalFilename NOT NULL DEFAULT '', sidecarExtensions);
CREATE TABLE Adobe_images (
  id_local INTEGER PRIMARY KEY, id_global UNIQUE NOT NULL, aspectRatioCache NOT NULL DEFAULT -1,
  bitDepth NOT NULL DEFAULT 0, captureTime, colorLabels NOT NULL DEFAULT '',
  fileFormat NOT NULL DEFAULT 'unset', fileHeight, fileWidth, orientation, originalCaptureTime,
  pick NOT NULL DEFAULT 0, rating, rootFile INTEGER NOT NULL DEFAULT 0,
  touchTime NOT NULL DEFAULT 0);
)sql");
    // Closing here flushes the template before freshCatalog copies it file by file.
    sqlite3_close(db);
}

// Members are initialised in declaration order, so dir must stay first: shoot and templatePath are
// built from dir.filePath before the constructor body runs.
struct Fixture {
    QTemporaryDir dir;
    QString shoot = dir.filePath(QStringLiteral("2024-05-17 Wedding"));
    QString templatePath = dir.filePath(QStringLiteral("Template.lrcat"));
    // Filled once at the end of the constructor and shared by the SQL-part and plain-insert
    // benchmarks, so both insert exactly the same rows.
    ShootRows rows;

    Fixture()
    {
        check(dir.isValid(), "the temporary folder");
        makeTemplate(templatePath);
        // Half JPEGs with their orientation, half raw stand-ins, on four card folders.
        const QString sample = dir.filePath(QStringLiteral("sample.jpg"));
        // The sample is written in the work folder, outside the shoot, so readShoot never sees it.
        QFile jpeg(sample);
        check(jpeg.open(QIODevice::WriteOnly) &&
                  jpeg.write(reinterpret_cast<const char *>(kJpeg), sizeof kJpeg) == sizeof kJpeg,
              "the sample JPEG");
        jpeg.close();
        // Exiv2 hands back its own owning pointer; its ownership is released into a
        // std::unique_ptr.
        std::unique_ptr<Exiv2::Image> image(
            Exiv2::ImageFactory::open(QFile::encodeName(sample).toStdString()).release());
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        // Sets Orientation on a copy of the read Exif data, then writes it back into the sample,
        // so every JPEG copied from it carries that tag.
        exif["Exif.Image.Orientation"] = uint16_t(6);
        image->setExifData(exif);
        image->writeMetadata();
        // i % 4 picks the folder and i / 2 the number. Example: i=0 gives 100CANON/IMG_0000.JPG,
        // i=1 gives 101CANON/IMG_0000.CR2, i=4 gives 100CANON/IMG_0002.JPG. So 100 and 102 hold
        // only JPEGs, 101 and 103 only CR2s, 500 files each, with no name repeated within a
        // folder.
        for (int i = 0; i < kShootFiles; ++i) {
            const QString folder = QStringLiteral("%1/DCIM/%2CANON").arg(shoot).arg(100 + i % 4);
            // mkpath also returns true when the folder already exists, so repeating it for each
            // file is harmless.
            check(QDir().mkpath(folder), "a card folder");
            const QString base =
                QStringLiteral("%1/IMG_%2").arg(folder).arg(i / 2, 4, 10, QLatin1Char('0'));
            if (i % 2 == 0) {
                check(QFile::copy(sample, base + QStringLiteral(".JPG")), "a JPEG");
            } else {
                QFile raw(base + QStringLiteral(".CR2"));
                // The raw files are 4096 bytes of one repeated character.
                check(raw.open(QIODevice::WriteOnly) && raw.write(QByteArray(4096, 'r')) == 4096,
                      "a raw");
            }
        }
        // Reading the shoot here keeps the walk and the image reading out of the SQL-part and
        // plain-insert timings.
        rows = readShoot(shoot);
        check(rows.files.size() == kShootFiles, "reading the shoot");
    }

    // A fresh catalogue from the template for one round.
    QString freshCatalog()
    {
        // The same path is reused each round. It is removed first because QFile::copy does not
        // overwrite an existing file and would return false.
        const QString path = dir.filePath(QStringLiteral("Shoot.lrcat"));
        QFile::remove(path);
        check(QFile::copy(templatePath, path), "copying the template");
        return path;
    }
};

Fixture &fixture()
{
    // Built on the first call, which each benchmark makes before its timed loop, so the setup is
    // never timed. It lives until exit, when the temporary folder is removed.
    static Fixture made;
    return made;
}

void BM_DirectWrite_WholeCall(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        // Making the fresh catalogue copy is excluded from the timing.
        state.PauseTiming();
        const QString catalog = f.freshCatalog();
        state.ResumeTiming();
        // Times the whole call on the shoot folder. It must report one written row per file.
        const int written = LightroomCatalogWriter::directWrite(QUrl::fromLocalFile(catalog),
                                                                QUrl::fromLocalFile(f.shoot));
        check(written == kShootFiles, "the direct write");
    }
    state.SetItemsProcessed(state.iterations() * kShootFiles);
}
// Each benchmark runs for at least two seconds of measured time and reports in milliseconds.
BENCHMARK(BM_DirectWrite_WholeCall)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DirectWrite_SqlPart(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        const QString catalog = f.freshCatalog();
        state.ResumeTiming();
        // The same catalogue write, but from the rows read once by the fixture, so only the SQL
        // side is timed.
        check(writeShootRows(catalog, f.rows) == kShootFiles, "the SQL part");
    }
    state.SetItemsProcessed(state.iterations() * kShootFiles);
}
BENCHMARK(BM_DirectWrite_SqlPart)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The floor: the same rows through four fixed prepared statements, one transaction.
void plainInserts(const QString &catalog, const ShootRows &shoot)
{
    sqlite3 *db = nullptr;
    // The flags omit SQLITE_OPEN_CREATE, so a missing fresh copy makes the open fail instead of
    // creating an empty database.
    check(sqlite3_open_v2(QFile::encodeName(catalog).constData(), &db, SQLITE_OPEN_READWRITE,
                          nullptr) == SQLITE_OK,
          "opening");
    // Takes the write lock up front; every insert and the counter update then commit together at
    // COMMIT.
    exec(db, "BEGIN IMMEDIATE");
    const auto prepare = [db](const char *sql) {
        sqlite3_stmt *statement = nullptr;
        check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK, sql);
        return statement;
    };
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because the QByteArray is destroyed when the
    // lambda returns.
    const auto text = [](sqlite3_stmt *statement, int at, const QString &value) {
        const QByteArray bytes = value.toUtf8();
        sqlite3_bind_text(statement, at, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    };
    // Id128 gives 32 hex digits with no braces or hyphens, upper-cased here.
    const auto uuid = [] { return QUuid::createUuid().toString(QUuid::Id128).toUpper(); };
    // Resetting after each step lets the statement run again. Bindings survive the reset, and each
    // row overwrites all of them.
    const auto step = [](sqlite3_stmt *statement) {
        check(sqlite3_step(statement) == SQLITE_DONE, "a plain insert");
        sqlite3_reset(statement);
    };
    sqlite3_stmt *counter =
        prepare("SELECT value FROM Adobe_variablesTable WHERE name = 'Adobe_entityIDCounter'");
    // The template always holds this row. Without it the check ends the run.
    check(sqlite3_step(counter) == SQLITE_ROW, "the counter");
    const qint64 c = sqlite3_column_int64(counter, 0);
    sqlite3_finalize(counter);

    sqlite3_stmt *root = prepare("INSERT INTO AgLibraryRootFolder (id_local, id_global, "
                                 "absolutePath, name) VALUES (?, ?, ?, ?)");
    sqlite3_bind_int64(root, 1, c);
    text(root, 2, uuid());
    // absolutePath ends in a slash, and so does each non-empty pathFromRoot below.
    text(root, 3, shoot.folderPath + u'/');
    text(root, 4, shoot.folderName);
    step(root);
    sqlite3_finalize(root);

    // The map collapses repeated folders and sorts them. The ids are assigned in that sorted
    // order, with 0 only as a placeholder until the loop below runs.
    QMap<QString, qint64> folders;
    for (const ShootFile &file : shoot.files)
        folders.insert(file.relativeFolder, 0);
    sqlite3_stmt *folder = prepare("INSERT INTO AgLibraryFolder (id_local, id_global, "
                                   "pathFromRoot, rootFolder) VALUES (?, ?, ?, ?)");
    // The root takes the counter's id and the folders follow it. With c = 100 and four card
    // folders, the folders get 101 to 104 and next ends at 105.
    qint64 next = c + 1;
    for (auto it = folders.begin(); it != folders.end(); ++it) {
        it.value() = next;
        sqlite3_bind_int64(folder, 1, next++);
        text(folder, 2, uuid());
        // Files lying directly in the root have an empty relative folder and get an empty
        // pathFromRoot with no slash.
        text(folder, 3, it.key().isEmpty() ? QString() : it.key() + u'/');
        sqlite3_bind_int64(folder, 4, c);
        step(folder);
    }
    sqlite3_finalize(folder);

    sqlite3_stmt *fileRow =
        prepare("INSERT INTO AgLibraryFile (id_local, id_global, baseName, extension, folder, "
                "idx_filename, lc_idx_filename, originalFilename, modTime, externalModTime) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    sqlite3_stmt *imageRow =
        prepare("INSERT INTO Adobe_images (id_local, id_global, rootFile, fileFormat, captureTime, "
                "originalCaptureTime, fileWidth, fileHeight, orientation, touchTime) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const ShootFile &file : shoot.files) {
        const qsizetype dot = file.fileName.lastIndexOf(u'.');
        // Each photo uses two ids: the file row takes next and its image next+1. Example: the
        // first file gets 105 and its image 106; after 2000 files next is 4105.
        sqlite3_bind_int64(fileRow, 1, next);
        text(fileRow, 2, uuid());
        // The split is at the last dot: IMG_0001.CR2 gives baseName IMG_0001 and extension CR2.
        text(fileRow, 3, file.fileName.left(dot));
        text(fileRow, 4, file.fileName.mid(dot + 1));
        sqlite3_bind_int64(fileRow, 5, folders.value(file.relativeFolder));
        text(fileRow, 6, file.fileName);
        text(fileRow, 7, file.fileName.toLower());
        text(fileRow, 8, file.fileName);
        sqlite3_bind_double(fileRow, 9, file.modTime);
        sqlite3_bind_double(fileRow, 10, file.modTime);
        step(fileRow);
        sqlite3_bind_int64(imageRow, 1, next + 1);
        text(imageRow, 2, uuid());
        // The image row's rootFile points to the file row just inserted.
        sqlite3_bind_int64(imageRow, 3, next);
        text(imageRow, 4, file.fileFormat);
        text(imageRow, 5, file.captureTime);
        text(imageRow, 6, file.captureTime);
        // Width, height and orientation are optional. An absent value is bound as NULL rather than
        // left over from the previous row.
        file.width ? sqlite3_bind_int64(imageRow, 7, *file.width) : sqlite3_bind_null(imageRow, 7);
        file.height ? sqlite3_bind_int64(imageRow, 8, *file.height)
                    : sqlite3_bind_null(imageRow, 8);
        // The void cast gives both branches of the conditional the same type, since text returns
        // nothing and sqlite3_bind_null returns an int.
        file.orientation ? text(imageRow, 9, *file.orientation)
                         : void(sqlite3_bind_null(imageRow, 9));
        // Every image gets the same touchTime, taken from the shoot rather than from the file.
        sqlite3_bind_double(imageRow, 10, shoot.touchTime);
        step(imageRow);
        next += 2;
    }
    sqlite3_finalize(fileRow);
    sqlite3_finalize(imageRow);
    sqlite3_stmt *update =
        prepare("UPDATE Adobe_variablesTable SET value = ? WHERE name = 'Adobe_entityIDCounter'");
    // Writes back the first unused id as a real, matching how the template stores the counter.
    sqlite3_bind_double(update, 1, double(next));
    step(update);
    sqlite3_finalize(update);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

void BM_PlainPreparedInserts(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        const QString catalog = f.freshCatalog();
        state.ResumeTiming();
        // There is no count check here. Any failed statement inside plainInserts has already ended
        // the process.
        plainInserts(catalog, f.rows);
    }
    state.SetItemsProcessed(state.iterations() * kShootFiles);
}
BENCHMARK(BM_PlainPreparedInserts)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

// Supplies main, which runs the three benchmarks registered above.
BENCHMARK_MAIN();
