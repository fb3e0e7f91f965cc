// The run's uploader keeps its worker thread's connection between files: several small files
// through the counting proxy in front of the S3 gate open one tunnel, and read back byte for byte.

#include "copy/S3CloudUploader.h"

#include "cloud/TunnelCounter.h"
#include "support/EventWait.h"
#include "support/s3/S3Gate.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using testsupport::S3Gate;

TEST(S3CloudUploader, FilesOfOneThreadShareOneConnection)
{
    S3Gate gate;
    TARNWICK_REQUIRE_S3_GATE(gate);
    testsupport::TunnelCounter tunnels(gate.proxy());
    ASSERT_TRUE(tunnels.isListening());
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths.append(dir.filePath(QStringLiteral("IMG_%1.JPG").arg(i)));
        QFile file(paths.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1000 + i, char('a' + i)));
    }

    S3Client::Options options = gate.client().options;
    options.proxy = tunnels.proxy();
    options.reuseConnections = false; // the uploader keeps connections whatever it is given
    S3CloudUploader uploader(options);
    const CloudUploadTarget target = S3Gate::uploadTarget();

    QStringList failures;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        for (const QString &path : paths) {
            const QString key = QStringLiteral("shoot/") + QFileInfo(path).fileName();
            if (const auto failed = uploader.upload(target, path, key, {}, {}, {}))
                failures.append(*failed);
        }
        done = true;
    });
    testsupport::waitUntil([&] { return done.load(); });
    worker.join();

    EXPECT_EQ(failures, QStringList());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(gate.object(QStringLiteral("shoot/IMG_%1.JPG").arg(i)),
                  QByteArray(1000 + i, char('a' + i)));
    EXPECT_EQ(tunnels.targets().size(), 1);
}
