#pragma once

// One row of a transfer's manifest: a copied file, its size, its verification digest and, when
// the copy could not take its planned name, the name it was saved under.

#include <QString>

#include <optional>

struct ManifestEntry {
    QString path; // as the writer records it; the copy engine gives it relative to the source
    qint64 size = 0;
    std::optional<QString> hash; // lower-case hex; none when the transfer verified by size
    // The copy's path relative to its destination folder, set only when a file already at the
    // planned path did not match and the copy went to the next free "-2", "-3"… name instead.
    std::optional<QString> savedAs = {};

    friend bool operator==(const ManifestEntry &, const ManifestEntry &) = default;
};
