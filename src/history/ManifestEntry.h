#pragma once

// One row of a transfer's manifest: a copied file, its size and its verification digest.

#include <QString>

#include <optional>

struct ManifestEntry {
    QString path; // as the writer records it; the copy engine gives it relative to the source
    qint64 size = 0;
    std::optional<QString> hash; // lower-case hex; none when the transfer verified by size

    friend bool operator==(const ManifestEntry &, const ManifestEntry &) = default;
};
