#pragma once

#include <QString>
#include <atomic>

namespace lumova {

// Installs a downloaded, already verified .tar.gz over an application bundle folder without ever
// writing into it: the archive is unpacked into a sibling folder, checked, and swapped in by
// rename, so the old bundle stays whole until the last step and comes back if that step fails.
//
// The archive may hold the bundle's files directly or inside one top folder. Entries with an
// absolute path or a ".." component, symbolic links that could lead out of the bundle (absolute,
// or with ".." in their target), entries under such a link, hard links and special files make
// the whole install fail. `bundleCheck` is a file every bundle has
// (relative, e.g. "bin/lumova"); the new tree must have it.
struct BundleInstaller {
    static constexpr qint64 kMaxUnpackedBytes = 4LL * 1024 * 1024 * 1024;
    static constexpr int kMaxEntries = 200'000;

    QString bundleDir;     // the installed bundle (replaced)
    QString bundleCheck;   // relative path the new bundle must contain
    const std::atomic_bool* cancelled = nullptr;

    // Empty on success, else the reason (the old bundle is then untouched).
    QString install(const QString& archivePath) const;

    // Unpacks `archivePath` into the empty folder `target` with the rules above; empty on success.
    static QString unpack(const QString& archivePath, const QString& target, const std::atomic_bool* cancelled = nullptr);
    // Exchanges two folders' names (atomically where the system can); empty on success.
    static QString swapFolders(const QString& a, const QString& b);
};

}  // namespace lumova
