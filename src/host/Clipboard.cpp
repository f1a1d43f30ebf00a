/*
 * Reads what the system clipboard offers and turns it into local file paths: local file URLs win,
 * and only when there are none is the clipboard image written as a new PNG in a private temporary
 * folder. SystemClipboard answers through QClipboard, while readClipboardFiles works only against
 * the IClipboard interface, with the time passed in by the caller.
 */
#include "Clipboard.h"

#include "core/PrivateTempDir.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace lumova {

QList<QUrl> SystemClipboard::urls() const {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    return mime && mime->hasUrls() ? mime->urls() : QList<QUrl>{};
}

// Raw image/png data is handed back as it is; any other image the clipboard holds is re-encoded to
// PNG in memory. No mime data, no image or a null image gives an empty array.
QByteArray SystemClipboard::pngData() const {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime) return {};
    if (mime->hasFormat(QStringLiteral("image/png"))) return mime->data(QStringLiteral("image/png"));
    if (!mime->hasImage()) return {};
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    if (image.isNull()) return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QStringList readClipboardFiles(const IClipboard& clipboard, qint64 nowMs) {
    QStringList paths;
    // Non-local URLs are skipped, so a clipboard holding only remote links falls through to the
    // image path.
    for (const QUrl& url : clipboard.urls()) {
        if (url.isLocalFile()) paths.append(url.toLocalFile());
    }
    if (!paths.isEmpty()) return paths;

    const QByteArray png = clipboard.pngData();
    if (png.isEmpty()) return paths;
    const QString dir = privateTempDir(QStringLiteral("lmv-clipboard"));
    if (dir.isEmpty()) return paths;
    // NewOnly: a second paste in the same millisecond gets the next free name, never overwrites.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const QString path = nextFreeFileName(dir, QStringLiteral("粘贴图片-%1").arg(nowMs),
                                              QStringLiteral("png"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) continue;
        // A short write or a failed flush deletes the partial file, so no path to a truncated
        // image is returned.
        if (file.write(png) == png.size() && file.flush()) {
            paths.append(path);
        } else {
            file.remove();
        }
        break;
    }
    return paths;
}

}  // namespace lumova
