#pragma once

// Where folders lie, asked of their paths and, where they exist, of the file system itself: a
// link, a bind mount or "/./" can give one folder several names, and a copy that takes two names
// for two places may write a file onto itself.

#include <QString>

#include <optional>

namespace folderpaths {

// Whether `path` is `folder` or lies below it, by their cleaned texts alone ("/a/bc" is not
// below "/a/b").
bool isAtOrBelow(const QString &path, const QString &folder);

// The path absolute and cleaned, with links resolved as far as it exists: how the kernel's mount
// table spells it, and how two names of one folder come to read the same.
QString resolved(const QString &path);

// What a file system object is, whatever names it: its device and inode.
struct Identity {
    quint64 device = 0;
    quint64 inode = 0;

    friend bool operator==(const Identity &, const Identity &) = default;
};

// The identity of what `path` names, links followed; none when it cannot be read.
std::optional<Identity> identityOf(const QString &path);

// How folder `a` lies to folder `b`.
enum class Overlap {
    apart,  // neither holds the other
    same,   // one folder
    inside, // `a` lies below `b`
    holds,  // `b` lies below `a`
};

// Compared by identity as far as each path exists (a folder still to be made counts by the
// nearest folder above it that exists), by text where neither part can be read.
Overlap overlapOf(const QString &a, const QString &b);

// Whether two paths name one folder (or one file).
bool sameFolder(const QString &a, const QString &b);

// Whether `root` is still on the device it was found on. No device known: yes.
bool isOnDevice(const QString &root, std::optional<quint64> device);

} // namespace folderpaths
