/*
 * Builds small image files in memory for the preview tests. Some come from encoding a generated
 * picture through Qt's writers, others from hand-made bytes framed with the endian helpers.
 * pngChunks splits an encoded PNG so that apng can rebuild it with animation chunks added.
 * pngChunk, riffChunk, riff and box add the length and checksum framing of PNG, WebP and ISO media
 * files, and no helper keeps state between calls.
 */
#pragma once

// Small pictures made in the tests: through Qt's writers, libtiff, libheif (via the service's demo
// encoders) and by hand where a header detail matters.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QPainter>
#include <QtEndian>
#include <zlib.h>

namespace lumova::test {

inline QByteArray be32(quint32 v) {
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}
inline QByteArray le16(quint16 v) {
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
inline QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
inline QByteArray be16(quint16 v) {
    QByteArray b(2, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// A picture with a recognisable layout: left half red, right half blue, a green square top left.
inline QImage testPicture(QSize size, bool alpha = false) {
    QImage image(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(alpha ? QColor(0, 0, 0, 0) : QColor(Qt::white));
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, x < size.width() / 2 ? QColor(220, 30, 30) : QColor(30, 60, 220));
    // The square's side is a quarter of the shorter side but at least one pixel: 40 × 30 gives 7,
    // and 3 × 2 gives 1.
    const int square = std::max(1, std::min(size.width(), size.height()) / 4);
    for (int y = 0; y < square; ++y)
        for (int x = 0; x < square; ++x) image.setPixelColor(x, y, QColor(20, 200, 40));
    return image;
}

inline QByteArray encode(const QImage& image, const char* format, int quality = -1,
                         QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone,
                         bool progressive = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A negative quality keeps the writer's default. A failed write returns whatever reached the
    // buffer, possibly nothing.
    if (quality >= 0) writer.setQuality(quality);
    writer.setTransformation(transformation);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

inline QByteArray pngChunk(const char* type, const QByteArray& data) {
    // The CRC covers the type and then the data, while the length field counts the data alone.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size()));
    return be32(quint32(data.size())) + QByteArray(type, 4) + data + be32(quint32(crc));
}

struct PngChunk {
    QByteArray type;
    QByteArray data;
};
inline QList<PngChunk> pngChunks(const QByteArray& png) {
    QList<PngChunk> chunks;
    // Parsing starts after the 8-byte signature, and each chunk adds 12 bytes of length, type and
    // CRC; fewer than 12 remaining bytes end the loop.
    for (qsizetype pos = 8; pos + 12 <= png.size();) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + pos);
        chunks.append({png.mid(pos + 4, 4), png.mid(pos + 8, length)});
        pos += 12 + length;
    }
    return chunks;
}

inline QByteArray fcTL(quint32 sequence, QSize size, QPoint at, int delayMs, int dispose, int blend) {
    // The delay is delayMs over a denominator of 1000, so the 100 passed by apng is a tenth of a
    // second.
    return be32(sequence) + be32(quint32(size.width())) + be32(quint32(size.height())) + be32(quint32(at.x())) +
           be32(quint32(at.y())) + be16(quint16(delayMs)) + be16(1000) + QByteArray(1, char(dispose)) +
           QByteArray(1, char(blend));
}

// An APNG: the first frame is the default picture; each later frame is drawn at its position.
struct ApngFrameSpec {
    QImage image;
    QPoint at;
    int dispose = 0;
    int blend = 0;
};
inline QByteArray apng(const QList<ApngFrameSpec>& frames, int plays = 0) {
    // Needs at least one frame. Only the first encoding's IHDR and IDAT are kept, and acTL and
    // frame 0's fcTL are placed right after IHDR, ahead of the image data.
    const QByteArray first = encode(frames.first().image.convertToFormat(QImage::Format_ARGB32), "png");
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    quint32 sequence = 0;
    for (const PngChunk& c : pngChunks(first)) {
        if (c.type == "IHDR") {
            out += pngChunk("IHDR", c.data);
            out += pngChunk("acTL", be32(quint32(frames.size())) + be32(quint32(plays)));
            const ApngFrameSpec& f = frames.first();
            out += pngChunk("fcTL", fcTL(sequence++, f.image.size(), f.at, 100, f.dispose, f.blend));
        } else if (c.type == "IDAT") {
            out += pngChunk("IDAT", c.data);
        }
    }
    // Each later fcTL and each re-wrapped fdAT takes the next sequence number, so two single-IDAT
    // frames give fcTL 0, fcTL 1, fdAT 2.
    for (qsizetype i = 1; i < frames.size(); ++i) {
        const ApngFrameSpec& f = frames[i];
        out += pngChunk("fcTL", fcTL(sequence++, f.image.size(), f.at, 100, f.dispose, f.blend));
        for (const PngChunk& c : pngChunks(encode(f.image.convertToFormat(QImage::Format_ARGB32), "png")))
            if (c.type == "IDAT") out += pngChunk("fdAT", be32(sequence++) + c.data);
    }
    return out + pngChunk("IEND", {});
}

// A PNG signature and IHDR claiming `size`, and nothing after it.
inline QByteArray pngHeaderOnly(QSize size) {
    return QByteArray("\x89PNG\r\n\x1a\n", 8) +
           pngChunk("IHDR", be32(quint32(size.width())) + be32(quint32(size.height())) + QByteArray("\x08\x02\x00\x00\x00", 5));
}

inline QByteArray riff(const QByteArray& chunks) { return "RIFF" + le32(quint32(chunks.size() + 4)) + "WEBP" + chunks; }
inline QByteArray riffChunk(const char* code, const QByteArray& data) {
    QByteArray out = QByteArray(code, 4) + le32(quint32(data.size())) + data;
    // An odd payload gets a zero pad byte that the size field leaves out, so 5 bytes of data make
    // a 14-byte chunk.
    if (data.size() % 2) out.append('\0');
    return out;
}

// An ISO base media box.
inline QByteArray box(const char* type, const QByteArray& payload) {
    // The size includes the 8-byte header, so a 12-byte payload makes a 20-byte box.
    return be32(quint32(payload.size() + 8)) + QByteArray(type, 4) + payload;
}

}  // namespace lumova::test
