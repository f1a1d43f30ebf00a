// PNG pictures beyond Qt's reader: very large ones read row by row (reduced while reading), and
// APNG animations assembled frame by frame (each frame a small PNG handed to Qt's reader, then
// composed onto the canvas by its dispose and blend rules).

#include "Decoders.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>
#include <csetjmp>
#include <png.h>
#include <vector>
#include <zlib.h>

namespace lumova::preview::decoders {

// --- large PNG, row by row ------------------------------------------------------------------------

namespace {

// Cursor over the encoded bytes for libpng's read callback; error keeps the first message libpng
// reports.
struct PngInput {
    const uchar* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    QString error;
};

// The check is written as size - pos < count so it cannot overflow. png_error longjmps out, so a
// short read never reaches the memcpy and pos never passes size.
void pngRead(png_structp png, png_bytep out, png_size_t count) {
    auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
    if (in->size - in->pos < count) png_error(png, "the PNG data ends early");
    std::memcpy(out, in->data + in->pos, count);
    in->pos += count;
}

// Only the first message is kept. png_longjmp returns control to the setjmp in readRows, which
// then returns false.
void pngError(png_structp png, png_const_charp message) {
    auto* in = static_cast<PngInput*>(png_get_error_ptr(png));
    if (in && in->error.isEmpty()) in->error = QString::fromLatin1(message);
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// Straight alpha to premultiplied, rounding to nearest. For 0x80FF0000 (alpha 128, red 255), red
// becomes (255·128+127)/255 = 128, giving 0x80800000. Opaque and fully transparent pixels take the
// short cuts.
inline quint32 premultiply(quint32 p) {
    const quint32 a = p >> 24;
    if (a == 255) return p;
    if (a == 0) return 0;
    const auto mul = [a](quint32 c) { return (c * a + 127) / 255; };
    return a << 24 | mul((p >> 16) & 0xff) << 16 | mul((p >> 8) & 0xff) << 8 | mul(p & 0xff);
}

// Everything that longjmp may cross lives here, outside the function that calls setjmp.
struct RowDecode {
    PngInput input;
    // One decoded row, width pixels of 32 bits each, which libpng fills in place.
    std::vector<quint32> row;
    // Receives every row in order. Its result is scaled to out once all rows are read.
    std::unique_ptr<BoxReducer> reducer;
    QSize natural;
    QSize out;
    // Set when the caller cancels, so decodePngRows can report that rather than a decoding
    // failure.
    bool cancelled = false;
};

// Any libpng error inside this function longjmps back to the setjmp, which then returns non-zero,
// so the function returns false with d.input.error set.
bool readRows(png_structp png, png_infop info, RowDecode& d, const DecodeLimits& limits, const Cancelled& cancelled) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    // The loop below reads each row once, top to bottom, which matches only non-interlaced data.
    if (interlace != PNG_INTERLACE_NONE) {
        d.input.error = QStringLiteral("an interlaced PNG of %1 x %2 is larger than the preview allows").arg(width).arg(height);
        return false;
    }
    // The pixel count is multiplied in 64 bits, so huge dimensions cannot wrap past the limit.
    if (width == 0 || height == 0 || qint64(width) * height > limits.maxSourcePixels) {
        d.input.error = QStringLiteral("the picture (%1 x %2) is larger than the preview allows").arg(width).arg(height);
        return false;
    }
    d.natural = QSize(int(width), int(height));
    d.out = decodedSize(d.natural, limits);
    const int factor = reductionFactor(d.natural, d.out);
    // These transforms bring every colour type and depth to 8-bit B, G, R, A bytes. A filler of
    // 0xff after the colour stands in for alpha where the file has none.
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    // Confirms the transforms produced exactly 4 bytes per pixel, because row holds width quint32
    // values.
    if (png_get_rowbytes(png, info) != size_t(width) * 4) {
        d.input.error = QStringLiteral("unexpected PNG row layout");
        return false;
    }
    d.row.resize(width);
    d.reducer = std::make_unique<BoxReducer>(int(width), int(height), factor);
    for (png_uint_32 y = 0; y < height; ++y) {
        // Cancellation is polled every 256 rows, starting at row 0.
        if ((y & 255) == 0 && cancelled && cancelled()) {
            d.cancelled = true;
            return false;
        }
        png_read_row(png, reinterpret_cast<png_bytep>(d.row.data()), nullptr);
        // Read little-endian, the bytes B, G, R, A form the ARGB value 0xAARRGGBB on any host,
        // which is then premultiplied.
        for (quint32& p : d.row) p = premultiply(qFromLittleEndian(p));
        d.reducer->addRow(d.row.data());
    }
    return true;
}

}  // namespace

DecodedImage decodePngRows(const QByteArray& bytes, const DecodeLimits& limits, const Cancelled& cancelled) {
    DecodedImage result;
    result.decoder = QStringLiteral("libpng-rows");
    RowDecode d;
    d.input.data = reinterpret_cast<const uchar*>(bytes.constData());
    d.input.size = size_t(bytes.size());
    // The error pointer is d.input, so pngError can record its message there.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d.input, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        result.error = QStringLiteral("out of memory");
        return result;
    }
    png_set_read_fn(png, &d.input, pngRead);
    // Caps the memory libpng may allocate for any one chunk at 8 MiB.
    png_set_chunk_malloc_max(png, 8 * 1024 * 1024);
    const bool ok = readRows(png, info, d, limits, cancelled);
    // The libpng structures are freed only after readRows has returned, whether it returned
    // normally or through the longjmp.
    png_destroy_read_struct(&png, &info, nullptr);
    if (d.cancelled) {
        result.error = QStringLiteral("cancelled");
        return result;
    }
    if (!ok || !d.reducer) {
        result.error = d.input.error.isEmpty() ? QStringLiteral("the PNG cannot be decoded") : d.input.error;
        return result;
    }
    result.naturalSize = d.natural;
    // The picture becomes a single frame with a delay of 100.
    result.frames.append({scaledTo(d.reducer->result(), d.out), 100});
    return result;
}

// --- APNG ----------------------------------------------------------------------------------------

namespace {

// Builds one chunk: big-endian length, type, data, then the CRC-32 of type plus data. For IEND
// with empty data, the CRC covers only the 4 type bytes.
QByteArray pngChunk(const char* type, QByteArrayView data) {
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    chunk.append(type, 4).append(data);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (!data.isEmpty()) crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()));
    QByteArray tail(4, '\0');
    qToBigEndian(quint32(crc), tail.data());
    return chunk + tail;
}

// data holds views into the file's bytes: IDAT payloads, or fdAT payloads without their leading
// 4-byte sequence number.
struct ApngFrame {
    QRect rect;
    int delayMs = 100;
    int dispose = 0;   // 0 none, 1 background, 2 previous
    int blend = 0;     // 0 source, 1 over
    QList<QByteArrayView> data;
};

struct ApngFile {
    QByteArray header;             // IHDR data
    QList<QByteArrayView> before;  // whole ancillary and palette chunks before the image data
    QList<ApngFrame> frames;
    int plays = 0;                 // 0: forever
    QSize canvas;
};

// Parses the chunk structure. False (with `error`) when it is not a usable APNG.
bool parseApng(QByteArrayView bytes, int maxFrames, ApngFile& file, QString& error) {
    // Starts at 8, past the PNG signature, which this function does not check.
    qint64 pos = 8;
    bool seenImageData = false;
    bool defaultIsFrame = false;
    // Every chunk needs at least 12 bytes: length, type and CRC.
    while (pos + 12 <= bytes.size()) {
        const qint64 length = qFromBigEndian<quint32>(bytes.data() + pos);
        if (length > bytes.size() - pos - 12) break;   // a truncated chunk ends the file
        const QByteArrayView type = bytes.sliced(pos + 4, 4);
        const QByteArrayView data = bytes.sliced(pos + 8, length);
        if (type == "IHDR") {
            if (length != 13) return error = QStringLiteral("bad IHDR"), false;
            file.header = data.toByteArray();
            // Sizes above INT_MAX are clamped so they fit QSize.
            file.canvas = QSize(int(std::min<quint32>(qFromBigEndian<quint32>(data.data()), INT_MAX)),
                                int(std::min<quint32>(qFromBigEndian<quint32>(data.data() + 4), INT_MAX)));
        } else if (type == "acTL") {
            // The play count is clamped to 1 << 20.
            if (length >= 8) file.plays = int(std::min<quint32>(qFromBigEndian<quint32>(data.data() + 4), 1u << 20));
        } else if (type == "fcTL") {
            // fcTL data carries the sequence number, width, height, x, y, delay numerator and
            // denominator, dispose and blend, 26 bytes in all.
            if (length < 26) return error = QStringLiteral("bad fcTL"), false;
            // Once maxFrames frames are collected, parsing ends, so later chunks are not read.
            if (file.frames.size() >= maxFrames) break;
            const auto u32 = [&](int at) { return qFromBigEndian<quint32>(data.data() + at); };
            const auto u16 = [&](int at) { return qFromBigEndian<quint16>(data.data() + at); };
            ApngFrame frame;
            const quint32 w = u32(4), h = u32(8), x = u32(12), y = u32(16);
            // The frame rectangle is checked in 64 bits against the canvas. An fcTL before IHDR
            // meets a 0×0 canvas and fails here.
            if (w == 0 || h == 0 || quint64(x) + w > quint64(file.canvas.width()) ||
                quint64(y) + h > quint64(file.canvas.height()))
                return error = QStringLiteral("a frame lies outside the canvas"), false;
            frame.rect = QRect(int(x), int(y), int(w), int(h));
            // The delay is num/den seconds, with den 0 read as 100. num 1 with den 0 gives
            // 1000/100 = 10 ms; num 3 with den 30 gives 100 ms.
            const int num = u16(20), den = u16(22) == 0 ? 100 : u16(22);
            frame.delayMs = int(qint64(num) * 1000 / den);
            frame.dispose = quint8(data[24]);
            frame.blend = quint8(data[25]);
            file.frames.append(frame);
        } else if (type == "IDAT") {
            // The default picture is the first frame only when its fcTL came before the image data.
            if (!seenImageData) defaultIsFrame = file.frames.size() == 1;
            if (defaultIsFrame && file.frames.size() == 1) file.frames[0].data.append(data);
            seenImageData = true;
        } else if (type == "fdAT") {
            // An fdAT before any fcTL, or one of 4 bytes or fewer, is skipped.
            if (!file.frames.isEmpty() && length > 4) file.frames.last().data.append(data.sliced(4));
        } else if (type == "IEND") {
            break;
        } else if (!seenImageData) {
            // Unhandled chunks before the image data are kept whole, with header and CRC, and
            // copied into every frame's standalone PNG.
            file.before.append(bytes.sliced(pos, length + 12));
        }
        pos += 12 + length;
    }
    if (file.header.isEmpty()) return error = QStringLiteral("no IHDR"), false;
    // Frames that received no image data are dropped, for example when the default image is not a
    // frame and no fdAT followed.
    file.frames.removeIf([](const ApngFrame& f) { return f.data.isEmpty(); });
    if (file.frames.isEmpty()) return error = QStringLiteral("no frames"), false;
    return true;
}

class ApngFrameSource : public FrameSource {
public:
    ApngFrameSource(QByteArray bytes, ApngFile file, QSize out)
        : m_bytes(std::move(bytes)), m_file(std::move(file)), m_out(out),
          m_canvas(m_file.canvas, QImage::Format_ARGB32_Premultiplied) {
        // Starts with a cleared canvas at frame 0.
        rewind();
    }

    std::optional<AnimationFrame> next() override {
        // A null canvas means its allocation failed, so the source yields nothing.
        if (m_index >= m_file.frames.size() || m_canvas.isNull()) return std::nullopt;
        // What the previous frame leaves behind.
        if (m_previousDispose == 1) clear(m_previousRect);
        else if (m_previousDispose == 2 && !m_saved.isNull()) paint(m_saved, m_previousRect.topLeft(), true);
        const ApngFrame& frame = m_file.frames[m_index];
        // The first frame has no earlier canvas to return to, so its "previous" dispose clears the
        // rectangle instead.
        const int dispose = (frame.dispose == 2 && m_index == 0) ? 1 : frame.dispose;
        // Saves the region under the frame before painting, so the next call can restore it for
        // dispose 2.
        m_saved = dispose == 2 ? m_canvas.copy(frame.rect) : QImage();
        const QImage picture = decodeFrame(frame);
        // A frame that fails to decode ends the stream there.
        if (picture.isNull()) return std::nullopt;
        // Blend 0 replaces the rectangle's pixels, alpha included; blend 1 composites over what is
        // there.
        paint(picture, frame.rect.topLeft(), frame.blend == 0);
        m_previousDispose = dispose;
        m_previousRect = frame.rect;
        ++m_index;
        // copy() keeps the returned image from sharing data with the canvas that later frames
        // paint on. Delays of 10 ms or less become 100 ms.
        return AnimationFrame{scaledTo(m_canvas, m_out).copy(), frame.delayMs <= 10 ? 100 : frame.delayMs};
    }

    bool rewind() override {
        m_canvas.fill(Qt::transparent);
        m_index = 0;
        m_previousDispose = 0;
        m_saved = QImage();
        return true;
    }

private:
    // Wraps the frame as a standalone PNG: the IHDR with the frame's width and height, the kept
    // chunks, one IDAT joined from all the frame's pieces, and IEND. Qt's reader then decodes it.
    QImage decodeFrame(const ApngFrame& frame) const {
        QByteArray header = m_file.header;
        qToBigEndian(quint32(frame.rect.width()), header.data());
        qToBigEndian(quint32(frame.rect.height()), header.data() + 4);
        QByteArray png("\x89PNG\r\n\x1a\n", 8);
        png += pngChunk("IHDR", header);
        for (QByteArrayView chunk : m_file.before) png.append(chunk);
        QByteArray data;
        for (QByteArrayView part : frame.data) data.append(part);
        png += pngChunk("IDAT", data);
        png += pngChunk("IEND", {});
        QBuffer buffer(&png);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "png");
        return reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    void clear(const QRect& rect) {
        QPainter p(&m_canvas);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect, Qt::transparent);
    }
    void paint(const QImage& image, QPoint at, bool replace) {
        QPainter p(&m_canvas);
        p.setCompositionMode(replace ? QPainter::CompositionMode_Source : QPainter::CompositionMode_SourceOver);
        p.drawImage(at, image);
    }

    QByteArray m_bytes;   // the views in m_file point into it
    ApngFile m_file;
    QSize m_out;
    QImage m_canvas;
    QImage m_saved;
    qsizetype m_index = 0;
    int m_previousDispose = 0;
    QRect m_previousRect;
};

}  // namespace

DecodedImage decodeApng(const QByteArray& bytes, const DecodeLimits& limits, const Cancelled& cancelled) {
    DecodedImage result;
    result.decoder = QStringLiteral("apng");
    ApngFile file;
    QString error;
    if (!parseApng(bytes, limits.maxFrames, file, error)) {
        result.error = error;
        return result;
    }
    // The canvas is limited by maxPixels, while single pictures use maxSourcePixels.
    if (file.canvas.isEmpty() || qint64(file.canvas.width()) * file.canvas.height() > limits.maxPixels) {
        result.error = QStringLiteral("the animation's canvas is larger than the preview allows");
        return result;
    }
    result.naturalSize = file.canvas;
    // APNG plays 0 means forever, so the loop count is -1; otherwise it is plays minus the first
    // play, so 3 plays gives 2.
    result.loopCount = file.plays == 0 ? -1 : file.plays - 1;
    const QSize out = decodedSize(file.canvas, limits);
    // Bytes per output frame at 4 bytes a pixel: a 1000×1000 output takes 4,000,000.
    const qint64 frameBytes = qint64(out.width()) * out.height() * 4;
    const qint64 frameCount = file.frames.size();
    auto source = std::make_shared<ApngFrameSource>(bytes, std::move(file), out);
    // When all frames fit the cache budget, every frame is decoded now. Otherwise only the first
    // is decoded and the source is handed on as a stream that decodes the rest on demand.
    if (frameCount * frameBytes <= limits.maxCachedAnimationBytes) {
        while (auto frame = source->next()) {
            // Cancellation is checked after each decoded frame and discards any frames already
            // decoded.
            if (cancelled && cancelled()) {
                result.frames.clear();
                result.error = QStringLiteral("cancelled");
                return result;
            }
            result.frames.append(std::move(*frame));
        }
    } else if (auto first = source->next()) {
        result.frames.append(std::move(*first));
        result.stream = source;
    }
    // An empty frame list is reported as an error.
    if (result.frames.isEmpty()) result.error = QStringLiteral("the first frame cannot be decoded");
    return result;
}

}  // namespace lumova::preview::decoders
