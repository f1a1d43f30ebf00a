/*
 * Writes a file's bytes to a new file in the private preview folder and opens that copy. The copy
 * is opened first by relaunching this executable as a detached process with "--preview PATH". If
 * that launch cannot start, the desktop's default handler opens it instead.
 */
#include "PreviewLauncher.h"

#include "AttachmentSources.h"
#include "core/PrivateTempDir.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QUrl>

namespace lumova {

QString writePreviewCopy(const QByteArray& bytes, const QString& name) {
    const QString dir = privateTempDir(QStringLiteral("lmv-preview"));
    if (dir.isEmpty()) return {};
    QString safe = attachmentsources::safeName(QFileInfo(name).fileName());
    // A name that sanitises to nothing, "." or "_" becomes "file", so the copy's stem is never
    // empty.
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String("_")) safe = QStringLiteral("file");
    // The dot must be past the first character: ".bashrc" stays a whole stem with no extension,
    // while "a.tar.gz" splits into stem "a.tar" and extension "gz".
    const int dot = safe.lastIndexOf(u'.');
    const QString stem = dot > 0 ? safe.left(dot) : safe;
    const QString ext = dot > 0 ? safe.mid(dot + 1) : QString();
    const QString path = nextFreeFileName(dir, stem, ext);
    QFile file(path);
    // NewOnly refuses a path that already exists, so a file created there after the name was
    // chosen is never overwritten; a short write also counts as failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size()) {
        qWarning().noquote() << "[Preview] could not write a preview copy:" << file.errorString();
        return {};
    }
    return path;
}

bool openInPreview(const QByteArray& bytes, const QString& name) {
    const QString path = writePreviewCopy(bytes, name);
    if (path.isEmpty()) return false;
    if (QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                {QStringLiteral("--preview"), path}))
        return true;
    // Reached only when the detached process could not start; the desktop handler's result becomes
    // the return value.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace lumova
