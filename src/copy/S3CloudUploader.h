#pragma once

// The cloud uploader of a real run: each file goes to the target's bucket through S3Client, as a
// single PUT checked by its ETag or, from the client's threshold on, as a multipart upload that
// waits between parts while the task is paused. The files one worker thread uploads one after
// another share that thread's connections to the bucket (S3Client::Options::reuseConnections).

#include "cloud/S3Client.h"
#include "copy/TaskServices.h"

class S3CloudUploader final : public CloudUploader {
public:
    // The defaults are the production values; tests pass their TLS, proxy, threshold and parts.
    // Connections are always reused, whatever `options` says.
    explicit S3CloudUploader(S3Client::Options options = {});

    std::optional<QString> upload(const CloudUploadTarget &target, const QString &filePath,
                                  const QString &key, const FileCopier::PauseQuery &paused,
                                  const std::function<void(qint64 bytes)> &progress,
                                  std::stop_token stop) override;

private:
    S3Client::Options m_options;
};
