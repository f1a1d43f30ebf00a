/*
 * Draws synthetic stage scenes pixel by pixel and encodes them as Deflate-compressed TIFF, as
 * animated GIF with a fixed 216-colour cube palette and its own LZW coder, or as HEIC/AVIF through
 * libheif; it also builds an SVG as text. The demo* functions hash the name to pick the colours
 * and layout, then pass the scene to an encoder. madeOnce caches each raster result in a
 * process-wide map under a format-prefixed key, so later calls for the same name reuse the first
 * bytes.
 */
#include "DemoPictures.h"

#include <QColor>
#include <QHash>
#include <QMutex>
#include <QtEndian>
#include <cmath>
#include <libheif/heif.h>

namespace lumova::service {

namespace {

// A stage-like scene: a gradient sky coloured after `seed`, a spotlight disc at `phase` (0…1
// across the width) and a row of bars. Drawn pixel by pixel (no fonts, no QGuiApplication).
QImage scene(QSize size, uint seed, double phase) {
    QImage image(size, QImage::Format_RGB32);
    const QColor top = QColor::fromHsv(int(seed % 360), 150, 235);
    const QColor bottom = QColor::fromHsv(int((seed % 360 + 50) % 360), 200, 120);
    // The spotlight centre moves from 15% to 85% of the width; e.g. phase 0.3 at width 480 gives
    // cx = 480 × 0.36 = 172.8.
    const double cx = size.width() * (0.15 + 0.7 * phase), cy = size.height() * 0.38;
    const double radius = size.height() * 0.18;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // t runs from 0 on the top row to 1 on the bottom row; the max guards a one-pixel-high
        // image against dividing by zero.
        const double t = double(y) / std::max(1, size.height() - 1);
        for (int x = 0; x < size.width(); ++x) {
            int r = int(top.red() * (1 - t) + bottom.red() * t);
            int g = int(top.green() * (1 - t) + bottom.green() * t);
            int b = int(top.blue() * (1 - t) + bottom.blue() * t);
            const double d = std::hypot(x - cx, y - cy);
            if (d < radius) {
                // Brightness falls linearly from 1 at the disc centre to 0.65 at its rim.
                const double glow = 1 - d / radius * 0.35;
                r = int(255 * glow), g = int(244 * glow), b = int(200 * glow);
            }
            // Splits the width into 8 columns; each column's bar height is 12% to 32% of the
            // image, picked by (seed >> column) % 5.
            const int column = x * 8 / std::max(1, size.width());
            const int barTop = size.height() - int(size.height() * (0.12 + 0.05 * ((seed >> column) % 5)));
            // Only the first 60% of each column is filled, leaving gaps; at width 480 a column is
            // 60 px wide and x % 60 < 36 is bar.
            if (y > barTop && (x * 8 % std::max(1, size.width())) < size.width() * 6 / 10) r = 40, g = 44, b = 60;
            line[x] = qRgb(r, g, b);
        }
    }
    return image;
}

QByteArray le16(quint16 v) {
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// Writes variable-width codes least significant bit first.
class BitWriter {
public:
    // Bits pending from earlier codes stay in the low m_count bits (never more than 7 between
    // calls), so a 12-bit code needs at most 19 bits and fits in 32.
    void write(int code, int width) {
        m_bits |= quint32(code) << m_count;
        m_count += width;
        while (m_count >= 8) {
            m_out.append(char(m_bits & 0xff));
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    QByteArray finish() {
        // Pads the final partial byte with zero high bits.
        if (m_count > 0) m_out.append(char(m_bits & 0xff));
        return m_out;
    }

private:
    QByteArray m_out;
    quint32 m_bits = 0;
    int m_count = 0;
};

// GIF's LZW with 8-bit pixels: codes start 9 bits wide and grow to 12; a full table starts over.
QByteArray lzw(const QByteArray& indices) {
    // With 8-bit pixels, codes 0–255 are literals, 256 resets the table and 257 ends the stream;
    // new strings get codes from 258.
    constexpr int clear = 256, end = 257;
    BitWriter out;
    QHash<quint32, int> table;
    int next = 258, width = 9;
    out.write(clear, width);
    // Expects at least one index; the current string is held as the code of its prefix.
    int prefix = quint8(indices.at(0));
    for (qsizetype i = 1; i < indices.size(); ++i) {
        const int k = quint8(indices.at(i));
        // Keys a string by its prefix code and next byte, so lookup is one hash probe per pixel.
        const quint32 key = quint32(prefix) << 8 | quint32(k);
        const auto found = table.constFind(key);
        if (found != table.constEnd()) {
            prefix = *found;
            continue;
        }
        out.write(prefix, width);
        if (next < 4096) {
            table.insert(key, next);
            // Widens the code once the assigned code reaches 2^width, e.g. assigning 512 moves
            // from 9 to 10 bits.
            if (next == (1 << width) && width < 12) ++width;
            ++next;
        } else {
            // At 4096 codes, a clear code is written at the current width and the table restarts
            // at 9 bits.
            out.write(clear, width);
            table.clear();
            next = 258;
            width = 9;
        }
        prefix = k;
    }
    out.write(prefix, width);
    out.write(end, width);
    return out.finish();
}

// The 6 × 6 × 6 colour cube, padded with black to 256 entries.
int cubeIndex(QRgb c) {
    // Maps 0–255 to levels 0–5 by rounding to the nearest multiple of 51; e.g. 128 → 153 / 51 = 3.
    // Indices run from 0 to 215.
    const auto level = [](int v) { return (v + 25) / 51; };
    return level(qRed(c)) * 36 + level(qGreen(c)) * 6 + level(qBlue(c));
}

template <typename Make>
QByteArray madeOnce(const QString& key, Make make) {
    // One lock covers every key and is held while make() runs, so concurrent callers wait for a
    // single encode instead of repeating it; entries are never removed.
    static QMutex mutex;
    static QHash<QString, QByteArray> made;
    const QMutexLocker lock(&mutex);
    if (const auto it = made.constFind(key); it != made.constEnd()) return *it;
    const QByteArray bytes = make();
    made.insert(key, bytes);
    return bytes;
}

// libheif's writer callback; userdata is the QByteArray passed to heif_context_write.
heif_error appendBytes(heif_context*, const void* data, size_t size, void* userdata) {
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

}  // namespace

QByteArray encodeTiff(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    const int w = image.width(), h = image.height();
    QByteArray pixels;
    pixels.reserve(qsizetype(w) * h * 3);
    for (int y = 0; y < h; ++y) pixels.append(reinterpret_cast<const char*>(image.constScanLine(y)), qsizetype(w) * 3);
    // qCompress prefixes a 4-byte big-endian length; dropping it leaves the zlib stream that TIFF
    // compression 8 expects.
    const QByteArray deflated = qCompress(pixels, 9).mid(4);   // a zlib stream: TIFF "Deflate"

    struct Entry { quint16 tag, type; quint32 count, value; };
    constexpr quint32 entries = 12;
    // Values that do not fit an entry follow the IFD: header 8 + count 2 + 12 × 12 + next-IFD 4 =
    // 158, so bits per sample sits at 158, the X resolution at 164, Y at 172 and pixel data at
    // 180.
    const quint32 ifdEnd = 8 + 2 + entries * 12 + 4;
    const quint32 bitsAt = ifdEnd, xResAt = bitsAt + 6, yResAt = xResAt + 8, dataAt = yResAt + 8;
    // A single strip holds the whole image (rows per strip = height), RGB with 3 samples of 8
    // bits, 72 pixels per inch.
    const Entry table[entries] = {
        {256, 4, 1, quint32(w)}, {257, 4, 1, quint32(h)},   {258, 3, 3, bitsAt},
        {259, 3, 1, 8},          {262, 3, 1, 2},            {273, 4, 1, dataAt},
        {277, 3, 1, 3},          {278, 4, 1, quint32(h)},   {279, 4, 1, quint32(deflated.size())},
        {282, 5, 1, xResAt},     {283, 5, 1, yResAt},       {296, 3, 1, 2},
    };
    QByteArray out = QByteArray("II") + le16(42) + le32(8) + le16(entries);
    for (const Entry& e : table) {
        out += le16(e.tag) + le16(e.type) + le32(e.count);
        // A single SHORT is left-justified in the 4-byte value field and zero-padded; other values
        // are stored as 32-bit words.
        out += (e.type == 3 && e.count == 1) ? le16(quint16(e.value)) + le16(0) : le32(e.value);
    }
    out += le32(0);
    out += le16(8) + le16(8) + le16(8);
    out += le32(72) + le32(1) + le32(72) + le32(1);
    return out + deflated;
}

QByteArray encodeAnimatedGif(const QList<QImage>& frames, int delayCs) {
    if (frames.isEmpty()) return {};
    const QSize size = frames.first().size();
    QByteArray out = "GIF89a";
    out += le16(quint16(size.width())) + le16(quint16(size.height()));
    // 0xF7 sets the global-table flag, colour resolution 7 and table size 7, i.e. 2^(7+1) = 256
    // entries.
    out += char(0xF7);   // global colour table of 256 entries, 8-bit colour resolution
    out += char(0) + QByteArray(1, '\0');
    for (int i = 0; i < 256; ++i) {
        // Entries 0–215 reproduce cubeIndex's layout (r × 36 + g × 6 + b in steps of 51); 216–255
        // are black.
        const int r = i < 216 ? i / 36 * 51 : 0, g = i < 216 ? i / 6 % 6 * 51 : 0, b = i < 216 ? i % 6 * 51 : 0;
        out += char(r) + QByteArray(1, char(g)) + QByteArray(1, char(b));
    }
    out += QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);   // loop forever
    for (const QImage& frame : frames) {
        // Every frame is scaled to the first frame's size, as the logical screen and image
        // descriptors use that size.
        const QImage rgb = frame.convertToFormat(QImage::Format_RGB32).scaled(size);
        QByteArray indices;
        indices.reserve(qsizetype(size.width()) * size.height());
        for (int y = 0; y < size.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            for (int x = 0; x < size.width(); ++x) indices.append(char(cubeIndex(line[x])));
        }
        // Graphic control extension: packed 0x04 selects disposal 1 (leave the frame in place),
        // then the delay and an unused transparent index.
        out += QByteArray("\x21\xF9\x04\x04", 4) + le16(quint16(delayCs)) + QByteArray("\x00\x00", 2);
        out += char(0x2C) + le16(0) + le16(0) + le16(quint16(size.width())) + le16(quint16(size.height())) + char(0);
        // LZW minimum code size 8, matching lzw's 9-bit start.
        out += char(8);
        const QByteArray data = lzw(indices);
        // The code stream is cut into sub-blocks of at most 255 bytes, each prefixed by its
        // length; a zero byte ends the frame.
        for (qsizetype at = 0; at < data.size(); at += 255) {
            const QByteArray block = data.mid(at, 255);
            out += char(block.size()) + block;
        }
        out += char(0);
    }
    out += char(0x3B);
    return out;
}

QByteArray encodeHeif(const QImage& source, int quality, bool av1) {
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    QByteArray out;
    // Without an encoder for the format, nothing is allocated besides the context and the result
    // stays empty.
    if (heif_context_get_encoder_for_format(context, av1 ? heif_compression_AV1 : heif_compression_HEVC, &encoder).code == heif_error_Ok) {
        heif_encoder_set_lossy_quality(encoder, quality);
        heif_image* picture = nullptr;
        if (heif_image_create(image.width(), image.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                              &picture).code == heif_error_Ok &&
            heif_image_add_plane(picture, heif_channel_interleaved, image.width(), image.height(), 8).code ==
                heif_error_Ok) {
            int stride = 0;
            uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
            // Rows are copied one by one because libheif's stride may exceed width × 3.
            for (int y = 0; y < image.height(); ++y)
                std::memcpy(plane + qsizetype(y) * stride, image.constScanLine(y), size_t(image.width()) * 3);
            heif_image_handle* handle = nullptr;
            if (heif_context_encode_image(context, picture, encoder, nullptr, &handle).code == heif_error_Ok) {
                heif_writer writer{1, appendBytes};
                // A failed write may leave partial bytes, so the result is cleared.
                if (heif_context_write(context, &writer, &out).code != heif_error_Ok) out.clear();
                heif_image_handle_release(handle);
            }
        }
        if (picture) heif_image_release(picture);
        heif_encoder_release(encoder);
    }
    heif_context_free(context);
    return out;
}

QByteArray demoTiff(const QString& name) {
    return madeOnce(QStringLiteral("tiff:") + name, [&] { return encodeTiff(scene(QSize(480, 320), qHash(name), 0.3)); });
}

QByteArray demoHeic(const QString& name) {
    return madeOnce(QStringLiteral("heic:") + name, [&] { return encodeHeif(scene(QSize(640, 426), qHash(name), 0.7), 70); });
}

QByteArray demoGif(const QString& name) {
    return madeOnce(QStringLiteral("gif:") + name, [&] {
        QList<QImage> frames;
        // Phase i / 11 sweeps the spotlight from one side to the other over the 12 frames.
        for (int i = 0; i < 12; ++i) frames.append(scene(QSize(240, 160), qHash(name), i / 11.0));
        return encodeAnimatedGif(frames, 12);
    });
}

// Not cached: only the accent colour depends on the name, via its hash's hue.
QByteArray demoSvg(const QString& name) {
    const QColor accent = QColor::fromHsv(int(qHash(name) % 360), 170, 220);
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"480\" height=\"320\" viewBox=\"0 0 480 320\">\n"
               "  <defs><linearGradient id=\"sky\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
               "<stop offset=\"0\" stop-color=\"%1\"/><stop offset=\"1\" stop-color=\"#1e293b\"/></linearGradient></defs>\n"
               "  <rect width=\"480\" height=\"320\" rx=\"24\" fill=\"url(#sky)\"/>\n"
               "  <circle cx=\"240\" cy=\"130\" r=\"62\" fill=\"#fff7d6\" opacity=\"0.95\"/>\n"
               "  <path d=\"M60 280 L150 190 L220 250 L300 170 L420 280 Z\" fill=\"#0f172a\" opacity=\"0.7\"/>\n"
               "  <rect x=\"150\" y=\"232\" width=\"180\" height=\"10\" rx=\"5\" fill=\"#f8fafc\"/>\n"
               "</svg>\n")
        .arg(accent.name())
        .toUtf8();
}

}  // namespace lumova::service
