/*
 * Decides where and how the running program may update itself. writeProbeFile tests a folder by
 * creating and removing an empty file. probeFolder turns a read-only or permission errno from any
 * WriteProbe into a message, and the macOS check refuses translocated and disk-image paths before
 * probing the .app folder. detectInstallation tells a Linux bundle, a dpkg-listed install and a
 * macOS .app apart from the executable's path.
 */
#include "InstallLocation.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace lumova {

int writeProbeFile(const QString& probePath) {
    const QByteArray path = QFile::encodeName(probePath);
#ifdef Q_OS_WIN
    const int fd = ::_open(path.constData(), _O_CREAT | _O_WRONLY | _O_TRUNC, 0600);
#else
    // O_NOFOLLOW makes an existing symbolic link at the probe name fail instead of creating a file
    // where it points.
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
#endif
    // An open that failed with errno still 0 reports EIO, since 0 means success to callers.
    if (fd < 0) return errno ? errno : EIO;
#ifdef Q_OS_WIN
    ::_close(fd);
    ::_unlink(path.constData());
#else
    ::close(fd);
    ::unlink(path.constData());  // the result does not matter
#endif
    return 0;
}

namespace {

std::optional<QString> probeFolder(const QString& folder, const WriteProbe& probe) {
    const int error = probe(QDir(folder).filePath(QLatin1String(kUpdateProbeName)));
    // Other errors, e.g. ENOSPC, are not read as read-only and let the update go on.
    if (error == EROFS || error == EACCES || error == EPERM)
        return QStringLiteral("应用所在目录不可写入（%1）").arg(folder);
    return std::nullopt;  // written, or an error that does not mean "read-only"
}

}  // namespace

std::optional<QString> checkMacInstallLocation(const QString& executablePath, const WriteProbe& probe) {
    if (executablePath.isEmpty()) return QStringLiteral("无法确定应用程序的位置");
    if (executablePath.contains(QLatin1String("AppTranslocation")))
        return QStringLiteral("应用正以「临时转存」方式运行（App Translocation），无法自动更新Lumova");
    if (executablePath.startsWith(QLatin1String("/Volumes/")))
        return QStringLiteral("应用正从安装镜像（DMG）里运行，无法自动更新");
    // …/Name.app/Contents/MacOS/exe: the bundle is three folders up from the executable.
    QStringList parts = QDir::cleanPath(executablePath).split(u'/');
    if (parts.size() < 4) return std::nullopt;
    parts.resize(parts.size() - 3);
    QString bundle = parts.join(u'/');
    // An empty join means only the leading empty part remained, as for "/Contents/MacOS/exe", so
    // the root folder is probed.
    if (bundle.isEmpty()) {
        if (!executablePath.startsWith(u'/')) return std::nullopt;
        bundle = QStringLiteral("/");
    }
    return probeFolder(bundle, probe);
}

std::optional<QString> checkWritableFolder(const QString& folder, const WriteProbe& probe) {
    return probeFolder(folder, probe);
}

Installation detectInstallation(const QString& executablePath, const QString& dpkgInfoDir) {
    Installation out;
    const QFileInfo exe(executablePath);
#ifdef Q_OS_MACOS
    QDir bundle = exe.absoluteDir();  // …/Lumova.app/Contents/MacOS
    if (bundle.cdUp() && bundle.cdUp() && bundle.dirName().endsWith(QLatin1String(".app"))) {
        out.bundleDir = bundle.absolutePath();
        out.bundleCheck = QStringLiteral("Contents/MacOS/") + exe.fileName();
        out.relaunch = exe.absoluteFilePath();
    }
    return out;
#else
    QDir root = exe.absoluteDir();
    if (root.dirName() == u"bin" && root.cdUp() && QFileInfo(root.filePath(QLatin1String(kBundleMarker))).isFile()) {
        out.bundleDir = root.absolutePath();
        out.bundleCheck = QStringLiteral("bin/") + exe.fileName();
        const QString launcher = root.filePath(QStringLiteral("lumova"));
        out.relaunch = QFileInfo(launcher).isExecutable() ? launcher : exe.absoluteFilePath();
        return out;
    }
    // Files a package installed are listed in dpkg's "<package>.list" files.
    const QString path = exe.absoluteFilePath();
    // Executables outside /usr/ and /opt/ are not looked up, and their Installation stays all
    // empty.
    if (!path.startsWith(QLatin1String("/usr/")) && !path.startsWith(QLatin1String("/opt/"))) return out;
    for (const QFileInfo& list : QDir(dpkgInfoDir).entryInfoList({QStringLiteral("lumova*.list")}, QDir::Files)) {
        QFile file(list.absoluteFilePath());
        // Unreadable lists and lists over 4 MiB are skipped; a match needs a whole line equal to
        // the executable's path.
        if (!file.open(QIODevice::ReadOnly) || file.size() > 4 * 1024 * 1024) continue;
        if (file.readAll().split('\n').contains(QFile::encodeName(path))) {
            out.packageManager = QStringLiteral("系统的软件包管理器");
            break;
        }
    }
    return out;
#endif
}

QString mapReadOnlyInstallError(const QString& error) {
    // Matches the "(os error N)" text swapFolders writes and, in any case, the words "read-only".
    if (error.contains(QLatin1String("os error 30")) || error.toLower().contains(QLatin1String("read-only")))
        return QStringLiteral("E_READONLY_INSTALL:应用所在目录不可写入（Read-only file system）");
    return error;
}

}  // namespace lumova
