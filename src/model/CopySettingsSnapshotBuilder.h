#pragma once

// What the settings' copy snapshot shares with the other snapshot builders (Copy Files, backup
// jobs), and the network-share look-up behind AppSettings::rememberShareURL. The snapshot itself
// and the other derived values are members of AppSettings.

#include "platform/MountTable.h"

#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

// The extensions, lower case without the dot, that every snapshot counts as video.
const QSet<QString> &defaultVideoExtensions();
// The same, in the order the settings and tools show them.
const QStringList &defaultVideoExtensionList();

// How many files a run copies at once: never fewer than 1 nor more than 16, whatever is stored.
int clampedConcurrentFiles(qint64 files);

// The URL of the network share on which the file URL lives ("smb://nas/photos",
// "nfs://server/export", "sftp://user@host/"), so that a lost destination can be mounted again.
// None for a local volume, for a path that does not exist and when the mount table cannot be
// read. A URL never carries a password.
std::optional<QUrl> remountURL(const QUrl &fileURL);

// The same for an existing, already resolved absolute path in the given mount table.
std::optional<QUrl> remountURL(const QString &canonicalPath, const MountTable &table);
