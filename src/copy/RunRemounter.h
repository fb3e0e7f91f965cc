#pragma once

// Mounting a lost network destination again. The run asks for a mount and then simply looks for
// its folder: whether the request worked is never taken from the mount tool's answer.

#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

class RunRemounter {
public:
    virtual ~RunRemounter() = default;

    // Asks the system to mount the share that held `folderPath` again. Blocks until the request
    // has been answered or has timed out; never fails.
    virtual void remount(const QUrl &shareURL, const QString &folderPath) = 0;

    // The desktop's way: `mount MOUNTPOINT` for a network share listed in /etc/fstab above the
    // folder, otherwise `gio mount URL` for smb, sftp and nfs shares. Each runs from an argument
    // list, without a shell, with stdin closed so a password prompt fails instead of hanging.
    static std::shared_ptr<RunRemounter>
    system(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // The network-share mount point listed in fstab text that holds `folderPath` (the deepest
    // one), or an empty string. Mount points are the kernel's octal-escaped form.
    static QString fstabMountPointHolding(const QByteArray &fstabText, const QString &folderPath);
};
