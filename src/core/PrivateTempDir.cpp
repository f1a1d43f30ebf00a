/*
 * Makes per-user folders under the system temp directory and picks file names that do not collide.
 * On Unix each folder level is checked to be a real directory owned by the effective user with
 * mode 0700, and the mode is tightened if needed. Elsewhere the folders are simply created. Either
 * function fails as a whole by returning an empty string.
 */
#include "PrivateTempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lumova {

namespace {

bool ensurePrivateDir(const QString& path) {
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    // An existing path is accepted here; the checks below decide whether it may be used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat does not follow symbolic links, so a link placed at the path fails the S_ISDIR test.
    if (::lstat(native.constData(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    // A directory owned by the user but with wider permissions is narrowed to 0700 rather than
    // rejected.
    if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0) return false;
    return true;
#else
    return QDir().mkpath(path);
#endif
}

}  // namespace

QString privateTempDir(const QString& name) {
#ifdef Q_OS_UNIX
    // The effective uid in the base name keeps each user's tree apart, for example "lumova-1000".
    const QString base = QDir(QDir::tempPath()).filePath(QStringLiteral("lumova-%1").arg(::geteuid()));
#else
    const QString base = QDir(QDir::tempPath()).filePath(QStringLiteral("lumova"));
#endif
    // If the base fails its checks, no subfolder is made under it.
    if (!ensurePrivateDir(base)) return {};
    const QString dir = QDir(base).filePath(name);
    return ensurePrivateDir(dir) ? dir : QString();
}

QString nextFreeFileName(const QString& dir, const QString& stem, const QString& extension) {
    const QString suffix = extension.isEmpty() ? QString() : u'.' + extension;
    QString candidate = QDir(dir).filePath(stem + suffix);
    // If "report.pdf" exists, the loop tries "report-1.pdf", "report-2.pdf" and so on. After 99999
    // tries it returns the last candidate even if that file exists. An empty extension means no
    // dot is added.
    for (int n = 1; QFileInfo::exists(candidate) && n < 100000; ++n)
        candidate = QDir(dir).filePath(QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(suffix));
    return candidate;
}

}  // namespace lumova
