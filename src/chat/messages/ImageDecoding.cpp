/*
 * Decodes image bytes through QImageReader, checking the header-reported size against the pixel
 * budget before any pixel data is read.
 */
#include "ImageDecoding.h"

#include <QBuffer>
#include <QImageReader>

namespace lumova {

QImage decodeImage(const QByteArray& bytes, qint64 maxPixels, QSize fit) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > maxPixels) return {};
    // Only shrinks: an image already inside fit is read at its own size, and an invalid fit skips
    // scaling.
    if (fit.width() > 0 && fit.height() > 0 && (size.width() > fit.width() || size.height() > fit.height()))
        reader.setScaledSize(size.scaled(fit, Qt::KeepAspectRatio));
    return reader.read();
}

}  // namespace lumova
