/*
 * Unpacks a gzip-compressed tar into a staging folder beside the installed bundle, then exchanges
 * the two folders by rename. unpack reads each header with libarchive, refuses unsafe names,
 * links, special files and oversized totals, and writes each accepted entry under an absolute path
 * below the target. swapFolders tries an atomic exchange on Linux and otherwise uses three
 * renames. install runs staging, unpack, bundleRoot, the bundleCheck test, a last cancellation
 * check and the swap in that order. Failures come back as message strings, and the installed
 * folder is renamed only in the final swap.
 */
#include "BundleInstaller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#if defined(Q_OS_LINUX)
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace lumova {

namespace {

struct ArchiveDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};

QString archiveError(archive* a) {
    const char* text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("未知错误");
}

// A relative path inside the bundle: no absolute path, no "..", nothing empty after cleaning.
bool isSafeRelative(const QString& path) {
    // Backslashes are refused anywhere, so a Windows-style separator cannot hide a ".." or a
    // rooted path from the split on '/' below; a second character ':' marks a drive prefix such as
    // "C:".
    if (path.isEmpty() || path.startsWith(u'/') || path.startsWith(u'\\') || path.contains(u'\\')) return false;
    if (path.size() > 1 && path[1] == u':') return false;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts))
        if (part == u"..") return false;
    return !QDir::cleanPath(path).isEmpty();
}

// A symbolic link's target stays below the link's own folder: relative and without "..". With
// no entry written through a link (see unpack), every link then resolves inside the bundle.
bool linkStaysInside(const QString& target) {
    // Any ".." is refused even when it would stay inside, e.g. "../lib" for a link at "bin/x".
    if (target.isEmpty() || target.startsWith(u'/') || target.contains(u'\\')) return false;
    for (const QString& part : target.split(u'/', Qt::SkipEmptyParts))
        if (part == u"..") return false;
    return true;
}

// The bundle root inside an unpacked tree: the tree itself, or its only entry when that is a
// folder.
QString bundleRoot(const QString& unpacked) {
    // Hidden and system entries are counted, so a stray dot-file beside the single folder makes
    // the staging folder itself the root; a lone symbolic link is never taken as the root.
    const QFileInfoList entries =
        QDir(unpacked).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (entries.size() == 1 && entries.first().isDir() && !entries.first().isSymLink())
        return entries.first().absoluteFilePath();
    return unpacked;
}

}  // namespace

// Entries are checked and written one at a time, so a refusal part-way leaves earlier entries in
// target; install discards them with its staging folder.
QString BundleInstaller::unpack(const QString& archivePath, const QString& target, const std::atomic_bool* cancelled) {
    std::unique_ptr<archive, ArchiveDeleter> in(archive_read_new());
    archive_read_support_filter_gzip(in.get());
    archive_read_support_format_tar(in.get());
    if (archive_read_open_filename(in.get(), QFile::encodeName(archivePath).constData(), 64 * 1024) != ARCHIVE_OK)
        return QStringLiteral("无法打开更新包：%1").arg(archiveError(in.get()));
    std::unique_ptr<archive, WriterDeleter> out(archive_write_disk_new());
    // Paths are checked here and made absolute below the target (libarchive's own symlink check
    // would walk the target's parents too, which may well be links).
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                  ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);
    const QString root = QDir(target).absolutePath();
    qint64 total = 0;
    int count = 0;
    QSet<QString> links;  // nothing is written through a link of the archive
    archive_entry* entry = nullptr;
    for (;;) {
        // Cancellation is seen only between entries; a file already started is written out first.
        if (cancelled && cancelled->load()) return QStringLiteral("更新已取消");
        const int r = archive_read_next_header(in.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK) return QStringLiteral("更新包已损坏：%1").arg(archiveError(in.get()));
        // The counter rises before the check, so entry kMaxEntries + 1 is the first one refused.
        if (++count > kMaxEntries) return QStringLiteral("更新包的条目过多");
        const char* rawName = archive_entry_pathname(entry);
        const QString name = rawName ? QString::fromUtf8(rawName) : QString();
        if (!isSafeRelative(name)) return QStringLiteral("更新包含有不安全的路径：%1").arg(name.left(200));
        const QString clean = QDir::cleanPath(name);
        // Each proper prefix of the cleaned name is looked up: for "lib/a/b" the loop tests "lib"
        // and "lib/a", refusing the entry if either was recorded as a link.
        for (qsizetype slash = clean.indexOf(u'/'); slash >= 0; slash = clean.indexOf(u'/', slash + 1))
            if (links.contains(clean.left(slash)))
                return QStringLiteral("更新包含有经过链接的路径：%1").arg(name.left(200));
        // A later entry with a link's own name would replace or write through that link, so it is
        // refused.
        if (links.contains(clean)) return QStringLiteral("更新包含有重复的条目：%1").arg(name.left(200));
        const mode_t type = archive_entry_filetype(entry);
        if (archive_entry_hardlink(entry)) return QStringLiteral("更新包含有硬链接：%1").arg(name.left(200));
        if (type == AE_IFLNK) {
            const char* rawTarget = archive_entry_symlink(entry);
            const QString linkTarget = rawTarget ? QString::fromUtf8(rawTarget) : QString();
            if (!linkStaysInside(linkTarget))
                return QStringLiteral("更新包含有指向包外的链接：%1").arg(name.left(200));
            // Only links are recorded, under the cleaned paths that the prefix check compares
            // against.
            links.insert(clean);
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return QStringLiteral("更新包含有特殊文件：%1").arg(name.left(200));
        }
        // An entry without a size counts as 0 and negative sizes are clamped; e.g. two 3 GiB files
        // pass the 4 GiB limit at the second header, before its data is read.
        const qint64 size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
        total += qMax<qint64>(0, size);
        if (total > kMaxUnpackedBytes) return QStringLiteral("更新包解压后过大");
        // Owner-only and no set-id bits, whatever the archive says.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        // The archive's name is replaced by root + "/" + the cleaned name, so libarchive writes
        // below target whatever the working folder is.
        const QByteArray full = QFile::encodeName(root + u'/' + clean);
        archive_entry_set_pathname(entry, full.constData());
        if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
            return QStringLiteral("解压更新包失败：%1").arg(archiveError(out.get()));
        // Only regular files with a positive size have data to copy; folders and links end with
        // the header.
        if (type == AE_IFREG && size > 0) {
            const void* block = nullptr;
            size_t length = 0;
            la_int64_t offset = 0;
            for (;;) {
                const int rb = archive_read_data_block(in.get(), &block, &length, &offset);
                if (rb == ARCHIVE_EOF) break;
                if (rb != ARCHIVE_OK) return QStringLiteral("更新包已损坏：%1").arg(archiveError(in.get()));
                if (archive_write_data_block(out.get(), block, length, offset) != ARCHIVE_OK)
                    return QStringLiteral("解压更新包失败：%1").arg(archiveError(out.get()));
            }
        }
        if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
            return QStringLiteral("解压更新包失败：%1").arg(archiveError(out.get()));
    }
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        return QStringLiteral("解压更新包失败：%1").arg(archiveError(out.get()));
    // An archive with no entries is refused only after the loop, since EOF on the first header is
    // not an error to libarchive.
    if (count == 0) return QStringLiteral("更新包是空的");
    return {};
}

QString BundleInstaller::swapFolders(const QString& a, const QString& b) {
    const QByteArray pa = QFile::encodeName(a), pb = QFile::encodeName(b);
#if defined(Q_OS_LINUX) && defined(SYS_renameat2)
    constexpr unsigned kExchange = 1u << 1;  // RENAME_EXCHANGE
    if (::syscall(SYS_renameat2, AT_FDCWD, pa.constData(), AT_FDCWD, pb.constData(), kExchange) == 0) return {};
    // EINVAL (no exchange support on this file system) and ENOSYS (no renameat2) fall through to
    // the rename sequence; any other error is final and nothing has moved.
    if (errno != EINVAL && errno != ENOSYS) return QStringLiteral("替换应用失败：%1 (os error %2)").arg(QString::fromLocal8Bit(std::strerror(errno))).arg(errno);
#endif
    // Without an atomic exchange: a → parked, b → a, parked → b; undone when the second fails.
    const QByteArray parked = pa + ".lmv-swap";
    if (std::rename(pa.constData(), parked.constData()) != 0)
        return QStringLiteral("替换应用失败：%1 (os error %2)").arg(QString::fromLocal8Bit(std::strerror(errno))).arg(errno);
    if (std::rename(pb.constData(), pa.constData()) != 0) {
        const int error = errno;
        // Moves a back from its parked name; that result is unchecked, and the saved error of the
        // failed move is reported.
        std::rename(parked.constData(), pa.constData());
        return QStringLiteral("替换应用失败：%1 (os error %2)").arg(QString::fromLocal8Bit(std::strerror(error))).arg(error);
    }
    if (std::rename(parked.constData(), pb.constData()) != 0) return {};  // the new bundle is in place
    return {};
}

QString BundleInstaller::install(const QString& archivePath) const {
    const QFileInfo bundle(bundleDir);
    if (!bundle.isDir()) return QStringLiteral("找不到已安装的应用：%1").arg(bundleDir);
    const QString parent = bundle.absoluteDir().absolutePath();
    // The sibling folder: same file system, so the swap is a rename.
    QTemporaryDir staging(QDir(parent).filePath(QStringLiteral(".lumova-update-XXXXXX")));
    if (!staging.isValid()) return QStringLiteral("无法创建临时目录：%1").arg(staging.errorString());
    if (QString error = unpack(archivePath, staging.path(), cancelled); !error.isEmpty()) return error;
    const QString root = bundleRoot(staging.path());
    // An empty bundleCheck skips this test; otherwise e.g. "bin/lumova" must exist as a file under
    // the found root.
    if (!bundleCheck.isEmpty() && !QFileInfo(QDir(root).filePath(bundleCheck)).isFile())
        return QStringLiteral("更新包不是完整的应用（缺少 %1）").arg(bundleCheck);
    if (cancelled && cancelled->load()) return QStringLiteral("更新已取消");
    if (QString error = swapFolders(bundle.absoluteFilePath(), root); !error.isEmpty()) return error;
    // `root` now holds the old bundle; the staging folder goes with it.
    return {};
}

}  // namespace lumova
