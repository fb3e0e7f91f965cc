#include "copy/S3CloudUploader.h"

#include <QFileInfo>

S3CloudUploader::S3CloudUploader(S3Client::Options options) : m_options(std::move(options))
{
    // Most files of a shoot are small: a new connection and TLS handshake for each would cost
    // more than sending it.
    m_options.reuseConnections = true;
}

std::optional<QString> S3CloudUploader::upload(const CloudUploadTarget &target,
                                               const QString &filePath, const QString &key,
                                               const FileCopier::PauseQuery &paused,
                                               const std::function<void(qint64 bytes)> &progress,
                                               std::stop_token stop)
{
    const S3Client client{target.endpoint,    target.region,    target.bucket,
                          target.accessKeyID, target.secretKey, m_options};
    const qint64 size = QFileInfo(filePath).size();
    if (client.usesMultipart(size)) {
        const auto done = client.uploadMultipart(
            filePath, key, paused, [&](qint64 bytes) { progress ? progress(bytes) : void(); },
            stop);
        return done ? std::nullopt : std::optional(done.error().errorDescription());
    }
    // The body is streamed from the file, never held whole in memory.
    const auto stored = client.putObject(key, S3Client::Body::fromFile(filePath, 0, size), stop);
    if (!stored)
        return stored.error().errorDescription();
    if (progress)
        progress(size);
    return std::nullopt;
}
