// The cloud upload stage of a run: real uploads to the signature-checking S3 gate read back byte
// for byte (single PUTs and multipart), and faults from a scripted uploader: a failure mended by
// the retry, a file failing twice, cancel during an upload and pause between uploads.

#include "copy/RunFixture.h"
#include "copy/S3CloudUploader.h"
#include "support/FileFixtures.h"
#include "support/s3/S3Gate.h"

#include <QJsonArray>

#include <condition_variable>
#include <mutex>

using namespace runtest;
using testsupport::S3Gate;

namespace {

using testsupport::MiB;

// Answers each call from a script keyed by file name: the failures of its tries in order, then
// success. Credits `creditBeforeFailing` bytes before each failure so that the take-back shows.
class ScriptedUploader final : public CloudUploader {
public:
    // Records the call and whether the task was paused under the lock, takes the next scripted
    // failure for the file, then runs the hook outside the lock. A stop requested by then returns
    // "Cancelled" with nothing credited. Otherwise a failure credits `creditBeforeFailing` bytes
    // and returns the message, and success credits the whole file size and returns no error. With
    // script A.JPG = {"first", "second"}, the first two calls fail with those texts and the third
    // succeeds.
    std::optional<QString> upload(const CloudUploadTarget &, const QString &filePath,
                                  const QString &, const FileCopier::PauseQuery &paused,
                                  const std::function<void(qint64)> &progress,
                                  std::stop_token stop) override
    {
        const QString name = QFileInfo(filePath).fileName();
        std::function<void(std::stop_token)> hook;
        std::optional<QString> failure;
        {
            // Uploads run on worker threads while the test reads `calls()` and `pausedAtCall()`
            // and may set the script, so every access to these goes through `m_lock`.
            std::lock_guard held(m_lock);
            m_calls.append(name);
            // An empty pause query counts as not paused.
            m_pausedAtCall.append(paused && paused());
            // The hook is copied so it can run without the lock. A hook that blocks, like the
            // cancel test's, would otherwise stall `calls()` on other threads.
            hook = onUpload;
            // `operator[]` adds an empty list for unscripted names. An empty list means the call
            // succeeds.
            if (!script[name].isEmpty())
                failure = script[name].takeFirst();
        }
        if (hook)
            hook(stop);
        // Checked after the hook because the cancel test's hook returns only once stop is
        // requested, so that path ends here with no bytes credited.
        if (stop.stop_requested())
            return QStringLiteral("Cancelled");
        if (failure) {
            // The partial credit lets a test see whether the stage takes a failed try's bytes
            // back: A.JPG's 400 must not stay in the done count.
            progress(creditBeforeFailing);
            return failure;
        }
        progress(QFileInfo(filePath).size());
        return std::nullopt;
    }

    // Returns a copy, so the caller can read it while uploads go on.
    QStringList calls() const
    {
        std::lock_guard held(m_lock);
        return m_calls;
    }
    QList<bool> pausedAtCall() const
    {
        std::lock_guard held(m_lock);
        return m_pausedAtCall;
    }

    // Filled by the test before the run. Each list holds the failure texts of a file's tries in
    // order.
    QHash<QString, QStringList> script;
    qint64 creditBeforeFailing = 0;
    // Runs at the start of each call with that call's stop token, so a test can block an upload or
    // change the task's state from the worker.
    std::function<void(std::stop_token)> onUpload;

private:
    mutable std::mutex m_lock;
    QStringList m_calls;
    QList<bool> m_pausedAtCall;
};

class CloudStageTest : public RunFixture {
protected:
    CloudStageTest()
    {
        target.name = QStringLiteral("Studio B2");
        snapshot.cloudTargets = {target};
        // Keeps each distinct status detail in order, dropping repeats, so a test can check that a
        // passing message such as "Retrying…" was shown at some point.
        QObject::connect(&task, &CopyTaskController::changed, [this] {
            if (statuses.isEmpty() || statuses.last() != task.statusDetail())
                statuses.append(task.statusDetail());
        });
    }

    // The fixture keeps its own pointer to the same uploader, so calls and pauses can be inspected
    // after the run.
    void useScripted() { task.services.cloud = scripted; }

    // A.JPG (1000 bytes) and B.JPG (500) on the card, for this target and a second, "Archive", with
    // the originals to be deleted once all is safe.
    void twoFilesForTwoTargets()
    {
        writeFile(card + QStringLiteral("/A.JPG"), content(1, 1000));
        writeFile(card + QStringLiteral("/B.JPG"), content(2, 500));
        // The second target has only a name. The scripted uploader ignores the target, so this is
        // enough to make the stage serve two targets.
        CloudUploadTarget second;
        second.name = QStringLiteral("Archive");
        // The originals are deleted only when every file reached every target, so a failure shows
        // up as files left on the card.
        snapshot.cloudTargets = {target, second};
        snapshot.deleteOriginals = true;
    }

    CloudUploadTarget target;
    std::shared_ptr<ScriptedUploader> scripted = std::make_shared<ScriptedUploader>();
    QStringList statuses;
};

// Against the real gate: every object arrives under folder and prefix, byte for byte.
class CloudStageGateTest : public CloudStageTest {
protected:
    // The target gets the gate's endpoint, region, bucket and credentials plus the prefix
    // "clients", so objects land under clients/Shoot/…. The snapshot is reassigned because it
    // holds the copy of the target made in the constructor, before these fields were set.
    void SetUp() override
    {
        gate = std::make_unique<S3Gate>();
        TARNWICK_REQUIRE_S3_GATE(*gate);
        target.endpoint = S3Gate::endpoint;
        target.region = S3Gate::region;
        target.bucket = S3Gate::bucket;
        target.accessKeyID = S3Gate::accessKeyID;
        target.secretKey = S3Gate::secretKey;
        target.prefix = QStringLiteral("clients");
        snapshot.cloudTargets = {target};
    }

    // A copy of the options the gate's own client uses. Tests change fields such as the multipart
    // threshold on that copy.
    S3Client::Options options() const { return gate->client().options; }

    // CLIP.MP4 on the card, its original to be deleted once all is safe, uploaded with both tries
    // meeting the fault: the task fails with the file listed and the original kept.
    void expectBothTriesFail(QJsonObject fault, const S3Client::Options &uploads,
                             const QString &text)
    {
        writeFile(card + QStringLiteral("/CLIP.MP4"), content(5, 1000));
        // The fault is set to apply twice so that both the first try and the retry meet it.
        fault.insert(QStringLiteral("remaining"), 2);
        gate->addFault(fault);
        snapshot.deleteOriginals = true;
        // Built from the caller's options so that a case can force multipart.
        task.services.cloud = std::make_shared<S3CloudUploader>(uploads);
        ASSERT_TRUE(runWhole());

        // Checks the outcome: task failed, file listed once, one warning, the original kept and
        // nothing stored. A single history record is written, marked as failed.
        EXPECT_EQ(task.phase(), TaskPhase::failed(QStringLiteral("1 file could not be copied")));
        EXPECT_EQ(task.failedFiles(), QStringList{QStringLiteral("CLIP.MP4 → Studio B2")});
        EXPECT_EQ(task.cloudWarnings(),
                  QStringList{QStringLiteral("Studio B2: CLIP.MP4: ") + text});
        EXPECT_EQ(task.statusDetail(), QStringLiteral("CLIP.MP4: ") + text);
        EXPECT_TRUE(QFileInfo::exists(card + QStringLiteral("/CLIP.MP4")));
        EXPECT_EQ(gate->object(QStringLiteral("clients/Shoot/CLIP.MP4")), std::nullopt);
        ASSERT_EQ(fakes.history->calls.size(), 1);
        EXPECT_FALSE(fakes.history->calls[0].record.success);
    }

    // Requests the gate saw of that method whose query holds that name (any when empty).
    int countRequests(const QString &method, const QString &queryName = {}) const
    {
        // Each matching request adds the bool as 0 or 1. An empty `queryName` matches on the
        // method alone.
        int count = 0;
        for (const auto &value : gate->state().value(QStringLiteral("requests")).toArray()) {
            const auto request = value.toObject();
            count += request.value(QStringLiteral("method")).toString() == method &&
                     (queryName.isEmpty() ||
                      request.value(QStringLiteral("query")).toObject().contains(queryName));
        }
        return count;
    }

    std::unique_ptr<S3Gate> gate;
};

TEST_F(CloudStageGateTest, UploadsAShootThatReadsBackByteForByte)
{
    // Covers a nested path, a name with a space, a one-byte file and an empty file. The total is
    // 300000 + 70000 + 1 + 0 = 370001 bytes.
    const QList<std::pair<QString, QByteArray>> files = {
        {QStringLiteral("DCIM/100EOS/IMG_0001.CR3"), content(1, 300'000)},
        {QStringLiteral("DCIM/100EOS/IMG_0002.JPG"), content(2, 70'000)},
        {QStringLiteral("DCIM/100EOS/Name with space.JPG"), content(3, 1)},
        {QStringLiteral("MISC/empty.txt"), QByteArray()},
    };
    qint64 total = 0;
    for (const auto &[path, bytes] : files) {
        writeFile(card + u'/' + path, bytes);
        total += bytes.size();
    }
    task.services.cloud = std::make_shared<S3CloudUploader>(options());
    ASSERT_TRUE(runWhole());

    EXPECT_EQ(task.phase(), TaskPhase::done());
    EXPECT_TRUE(task.failedFiles().isEmpty());
    EXPECT_TRUE(task.cloudWarnings().isEmpty()) << task.cloudWarnings().join(u'\n').toStdString();
    // Each object's key is prefix, shoot folder, then the file's path on the card.
    for (const auto &[path, bytes] : files)
        EXPECT_EQ(gate->object(QStringLiteral("clients/Shoot/") + path), bytes)
            << path.toStdString();
    EXPECT_EQ(task.cloudUploadDone(), total);
    EXPECT_EQ(task.cloudUploadTotal(), total);
    // The current upload name is cleared once the stage ends.
    EXPECT_EQ(task.cloudUploadName(), std::nullopt);
    EXPECT_TRUE(statuses.contains(QStringLiteral("Uploading 4 file(s) to Studio B2…")));
    ASSERT_EQ(fakes.history->calls.size(), 1);
    EXPECT_TRUE(fakes.history->calls[0].record.success);
    EXPECT_EQ(fakes.history->calls[0].record.cloudNames, QStringList{QStringLiteral("Studio B2")});
}

// A cloud-only task reads the source, goes multipart from the threshold on, and counts the
// uploaded bytes as copied.
TEST_F(CloudStageGateTest, ACloudOnlyTaskUploadsMultipartFromTheSource)
{
    // With 5 MiB parts the 12 MiB + 3 file goes up as three parts (5, 5 and 2 MiB + 3). The
    // 1000-byte file is below the threshold.
    const QByteArray big = content(7, 12 * MiB + 3);
    const QByteArray small = content(8, 1000);
    writeFile(card + QStringLiteral("/CLIP.MP4"), big);
    writeFile(card + QStringLiteral("/IMG_1.JPG"), small);
    S3Client::Options multipart = options();
    multipart.multipartThreshold = 5 * MiB;
    multipart.partSize = 5 * MiB;
    task.services.cloud = std::make_shared<S3CloudUploader>(multipart);
    task.isCloudOnly = true;
    task.isBackgroundJob = true;
    ASSERT_TRUE(runWhole());

    EXPECT_EQ(task.phase(), TaskPhase::done());
    // A cloud-only task writes no local shoot folder.
    EXPECT_FALSE(QDir(shoot()).exists());
    EXPECT_EQ(gate->object(QStringLiteral("clients/Shoot/CLIP.MP4")), big);
    EXPECT_EQ(gate->object(QStringLiteral("clients/Shoot/IMG_1.JPG")), small);
    // In a cloud-only task the uploaded bytes also count as copied: both numbers are the sum of
    // the two files.
    EXPECT_EQ(task.cloudUploadDone(), big.size() + small.size());
    EXPECT_EQ(task.copiedBytes(), big.size() + small.size());
    // Every multipart upload the gate opened was completed or ended, none left open.
    EXPECT_TRUE(gate->state().value(QStringLiteral("openUploads")).toArray().isEmpty());
}

// The server refuses every try: the file is listed as failed and the originals stay.
TEST_F(CloudStageGateTest, AWrongSecretFailsTheTaskAndKeepsTheOriginals)
{
    writeFile(card + QStringLiteral("/IMG_1.JPG"), content(1, 1000));
    // The snapshot holds a copy of the target, so the changed secret only takes effect once it is
    // reassigned.
    target.secretKey = QStringLiteral("not the secret");
    snapshot.cloudTargets = {target};
    snapshot.deleteOriginals = true;
    task.services.cloud = std::make_shared<S3CloudUploader>(options());
    ASSERT_TRUE(runWhole());

    EXPECT_EQ(task.phase(), TaskPhase::failed(QStringLiteral("1 file could not be copied")));
    EXPECT_EQ(task.failedFiles(), QStringList{QStringLiteral("IMG_1.JPG → Studio B2")});
    ASSERT_EQ(task.cloudWarnings().size(), 1);
    // Only the start is compared because the server's error text follows the status.
    EXPECT_TRUE(task.cloudWarnings()[0].startsWith(
        QStringLiteral("Studio B2: IMG_1.JPG: Cloud upload failed (HTTP 403) ")))
        << task.cloudWarnings()[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(card + QStringLiteral("/IMG_1.JPG")));
    EXPECT_EQ(gate->object(QStringLiteral("clients/Shoot/IMG_1.JPG")), std::nullopt);
}

// A PUT answered 200 with an error document and no ETag stored nothing: when both tries meet
// it, the file is listed as failed and the originals stay.
TEST_F(CloudStageGateTest, APutAnsweredWithAnErrorDocumentIsNoUpload)
{
    // The gate answers the PUT with an error body instead of storing the object.
    expectBothTriesFail({{"action", "errorBody"}, {"request", "put"}}, options(),
                        QStringLiteral("Cloud upload failed (HTTP 200) InternalError — We "
                                       "encountered an internal error. Please try again."));
    // One PUT per try, two in all.
    EXPECT_EQ(countRequests(QStringLiteral("PUT")), 2);
}

// The network layer never sends a multipart start again by itself: one start per try, each
// failing with what happened.
TEST_F(CloudStageGateTest, AMultipartStartWhoseAnswerIsLostGoesOutOncePerTry)
{
    S3Client::Options multipart = options();
    // A threshold of 1 byte sends even the 1000-byte file multipart.
    multipart.multipartThreshold = 1;
    expectBothTriesFail(
        {{"action", "loseAnswer"}, {"request", "initiate"}}, multipart,
        QStringLiteral(
            "Cloud upload failed: the connection to the server was lost during the upload"));
    // The multipart start is the POST with "uploads" in its query. No part PUT follows, since no
    // start ever got its answer.
    EXPECT_EQ(countRequests(QStringLiteral("POST"), QStringLiteral("uploads")), 2);
    EXPECT_EQ(countRequests(QStringLiteral("PUT")), 0);
}

TEST_F(CloudStageTest, AFailureMendedByTheRetryLeavesOnlyItsWarning)
{
    writeFile(card + QStringLiteral("/A.JPG"), content(1, 1000));
    writeFile(card + QStringLiteral("/B.JPG"), content(2, 500));
    snapshot.deleteOriginals = true;
    // One failure for A.JPG, so its retry succeeds.
    scripted->script[QStringLiteral("A.JPG")] = {QStringLiteral("Cloud upload failed (HTTP 500) ")};
    scripted->creditBeforeFailing = 400;
    useScripted();
    ASSERT_TRUE(runWhole());

    EXPECT_EQ(task.phase(), TaskPhase::done());
    EXPECT_EQ(scripted->calls().count(QStringLiteral("A.JPG")), 2);
    EXPECT_EQ(scripted->calls().count(QStringLiteral("B.JPG")), 1);
    EXPECT_TRUE(task.failedFiles().isEmpty());
    EXPECT_EQ(task.cloudWarnings(),
              QStringList{QStringLiteral("Studio B2: A.JPG: Cloud upload failed (HTTP 500) ")});
    EXPECT_TRUE(statuses.contains(QStringLiteral("Retrying 1 upload(s) to Studio B2…")));
    // 1000 + 500 = 1500. If the failed try's 400 bytes stayed, the count would be 1900.
    EXPECT_EQ(task.cloudUploadDone(), 1500) << "the failed try's credit was taken back";
    // The retry mended the only failure, so the task succeeded and the originals were deleted.
    EXPECT_FALSE(QFileInfo::exists(card + QStringLiteral("/A.JPG"))) << "originals deleted";
    ASSERT_EQ(fakes.history->calls.size(), 1);
    EXPECT_TRUE(fakes.history->calls[0].record.success);
    // The mended failure's warning is still kept in the history record.
    EXPECT_EQ(fakes.history->calls[0].record.cloudWarnings, task.cloudWarnings());
}

// Failing twice at the first of two targets: the second is still served.
TEST_F(CloudStageTest, AFileFailingTwiceFailsTheTaskAndKeepsTheOriginals)
{
    twoFilesForTwoTargets();
    // Two failures use up both of A.JPG's tries at Studio B2. Its third call, for Archive, finds
    // the script empty and succeeds.
    scripted->script[QStringLiteral("A.JPG")] = {QStringLiteral("first"), QStringLiteral("second")};
    scripted->creditBeforeFailing = 400;
    useScripted();
    ASSERT_TRUE(runWhole());

    EXPECT_EQ(task.phase(), TaskPhase::failed(QStringLiteral("1 file could not be copied")));
    EXPECT_EQ(task.failedFiles(), QStringList{QStringLiteral("A.JPG → Studio B2")});
    EXPECT_EQ(task.cloudWarnings(), QStringList{QStringLiteral("Studio B2: A.JPG: first")})
        << "one warning per target, from its first failure";
    EXPECT_EQ(scripted->calls().count(QStringLiteral("A.JPG")), 3) << "two tries, then Archive";
    // Both files reached Archive, 1000 + 500. The failed tries' 400 bytes each were taken back.
    EXPECT_EQ(task.cloudUploadDone(), 1500) << "Archive's own count";
    EXPECT_TRUE(QFileInfo::exists(card + QStringLiteral("/A.JPG")));
    EXPECT_TRUE(QFileInfo::exists(card + QStringLiteral("/B.JPG")));
    ASSERT_EQ(fakes.history->calls.size(), 1);
    const OffloadRecord &record = fakes.history->calls[0].record;
    EXPECT_FALSE(record.success);
    EXPECT_EQ(record.failedCount, 1);
    EXPECT_EQ(record.cloudNames,
              (QStringList{QStringLiteral("Studio B2"), QStringLiteral("Archive")}));
    // No folder is revealed when the task fails.
    EXPECT_TRUE(fakes.reveal->folders.isEmpty());
}

TEST_F(CloudStageTest, ACloudOnlyTaskGivesBackTheCopiedBytesOfAFailedTry)
{
    writeFile(card + QStringLiteral("/A.JPG"), content(1, 1000));
    // Both tries credit 400 bytes and fail. In a cloud-only task the take-back must clear both the
    // upload count and the copied count, leaving 0.
    scripted->script[QStringLiteral("A.JPG")] = {QStringLiteral("first"), QStringLiteral("second")};
    scripted->creditBeforeFailing = 400;
    useScripted();
    task.isCloudOnly = true;
    task.isBackgroundJob = true;
    ASSERT_TRUE(runWhole());

    EXPECT_EQ(task.failedFiles(), QStringList{QStringLiteral("A.JPG → Studio B2")});
    EXPECT_EQ(task.cloudUploadDone(), 0);
    EXPECT_EQ(task.copiedBytes(), 0);
    // The status shows the last failure's text.
    EXPECT_EQ(task.statusDetail(), QStringLiteral("A.JPG: second"));
}

// Cancel while a file is on its way: the upload ends, nothing is listed or warned, no record.
TEST_F(CloudStageTest, CancelDuringAnUploadEndsTheTaskCancelled)
{
    twoFilesForTwoTargets();
    // The hook queues `cancel()` onto the task's thread and then blocks this upload. The wait with
    // the stop token returns only when stop is requested, since the predicate is never true.
    scripted->onUpload = [this](std::stop_token stop) {
        QMetaObject::invokeMethod(
            &task, [this] { task.cancel(); }, Qt::QueuedConnection);
        std::mutex lock;
        std::condition_variable_any stopped;
        std::unique_lock held(lock);
        stopped.wait(held, stop, [] { return false; });
    };
    useScripted();
    ASSERT_TRUE(runWhole());

    EXPECT_EQ(task.phase(), TaskPhase::cancelled());
    EXPECT_TRUE(task.failedFiles().isEmpty());
    EXPECT_TRUE(task.cloudWarnings().isEmpty());
    EXPECT_EQ(task.cloudUploadDone(), 0);
    // A.JPG and perhaps B.JPG at Studio B2. A third call would mean Archive was reached after the
    // cancel.
    EXPECT_LE(scripted->calls().size(), 2) << "Archive was never served";
    EXPECT_TRUE(QFileInfo::exists(card + QStringLiteral("/A.JPG")));
    EXPECT_TRUE(fakes.history->calls.isEmpty());
}

// Pausing during the first upload holds the next ones until Resume; the uploads get the pause.
TEST_F(CloudStageTest, APausedTaskStartsNoFurtherUploadUntilResumed)
{
    writeFile(card + QStringLiteral("/A.JPG"), content(1, 100));
    writeFile(card + QStringLiteral("/B.JPG"), content(2, 100));
    writeFile(card + QStringLiteral("/C.JPG"), content(3, 100));
    writeFile(card + QStringLiteral("/D.JPG"), content(4, 100));
    std::mutex lock;
    std::condition_variable released;
    bool first = true;
    // The first call sets the pause flag. Later calls return at once. The lock guards `first` in
    // case uploads overlap on worker threads.
    scripted->onUpload = [&](std::stop_token) {
        std::unique_lock held(lock);
        if (!first)
            return;
        first = false;
        task.pauseFlag()->setValue(true);
    };
    std::atomic<int> pausedSleeps = 0;
    std::atomic<qsizetype> callsWhilePaused = -1;
    // Only 200 ms sleeps are counted as the stage's pause waits. On the fifth one the hook notes
    // how many uploads have started and clears the pause.
    fakes.clock->onSleep = [&](std::chrono::milliseconds duration) {
        if (duration != std::chrono::milliseconds(200))
            return;
        if (++pausedSleeps == 5) {
            callsWhilePaused = scripted->calls().size();
            task.pauseFlag()->setValue(false);
        }
    };
    useScripted();
    ASSERT_TRUE(runWhole());

    EXPECT_EQ(task.phase(), TaskPhase::done());
    EXPECT_GE(pausedSleeps, 5);
    // Stays -1 if the fifth pause sleep never happened. That case is caught by the check on
    // `pausedSleeps`.
    EXPECT_LE(callsWhilePaused, 3) << "the fourth file waited for Resume";
    EXPECT_EQ(scripted->calls().size(), 4);
    // At least one call saw the task unpaused, so the pause query passed to the uploads reflects
    // the resume.
    EXPECT_TRUE(scripted->pausedAtCall().contains(false));
}

} // namespace
