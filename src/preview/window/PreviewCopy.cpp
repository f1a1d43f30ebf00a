/*
 * Copies a previewed file into a private temporary folder under a cleaned, unique name, and tells
 * whether a file looks like a program. writePreviewCopy picks the folder, opens the source, tries
 * candidate names until an exclusive create succeeds, then streams the content in 1 MiB chunks. On
 * any failure it removes the partial copy. isExecutableFile checks both names first, then the
 * execute bits on disk.
 */
#include "PreviewCopy.h"

#include "PreviewRules.h"
#include "core/PrivateTempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lumova::preview {

PreviewCopy writePreviewCopy(const QString& source, const QString& filename, qint64 nowMs, const QString& folder) {
    const QString dir = folder.isEmpty() ? privateTempDir(QStringLiteral("lmv-preview")) : folder;
    if (dir.isEmpty()) return {{}, QStringLiteral("无法创建临时文件夹")};
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return {{}, QStringLiteral("无法读取文件内容")};

    const QString name = previewCopyName(filename, nowMs);
    const int dot = name.lastIndexOf(u'.');
    // Splits at the last dot so a suffix goes before the extension: a taken
    // "Lumova预览_x_report.pdf" becomes "Lumova预览_x_report-1.pdf".
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    QFile out;
    for (int n = 0; n < 1000; ++n) {
        out.setFileName(QDir(dir).filePath(n == 0 ? name : QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(ext)));
        if (out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) break;
        // The open failed, yet nothing (not even a dangling link) sits at this name, so it is not
        // a clash and other names would fail alike.
        if (!out.exists() && !QFileInfo(out.fileName()).isSymLink()) return {{}, out.errorString()};
    }
    // All 1000 candidate names were taken.
    if (!out.isOpen()) return {{}, QStringLiteral("无法创建临时文件")};
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray chunk;
    while (!in.atEnd()) {
        chunk = in.read(1024 * 1024);
        // An empty read with an error ends the loop; the check after it reports the failure and
        // deletes the copy.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) break;
        if (out.write(chunk) != chunk.size()) {
            const QString error = out.errorString();
            out.remove();
            return {{}, error};
        }
    }
    if (in.error() != QFileDevice::NoError || !out.flush()) {
        out.remove();
        return {{}, QStringLiteral("无法写入临时文件")};
    }
    out.close();
    return {out.fileName(), {}};
}

bool isExecutableFile(const QString& path, const QString& filename) {
    if (isExecutableName(filename) || isExecutableName(QFileInfo(path).fileName())) return true;
    const QFileInfo info(path);
    return info.exists() && info.isFile() &&
           (info.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
}

}  // namespace lumova::preview
