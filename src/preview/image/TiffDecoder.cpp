// TIFF and BigTIFF through libtiff, from memory. The picture is read in bands of rows and reduced
// while reading, so only one band and the output are ever in memory.

#include "Decoders.h"

#include <QList>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <tiffio.h>

namespace lumova::preview::decoders {

namespace {

// Caps: at most 64 directories are scanned, a band holds about 4 million pixels, and libtiff may
// make no single allocation above 256 MiB.
constexpr int kMaxDirectories = 64;
constexpr qint64 kBandPixels = 4'000'000;
constexpr tmsize_t kMaxSingleAllocation = tmsize_t(256) * 1024 * 1024;

struct Memory {
    const char* data = nullptr;
    qint64 size = 0;
    qint64 pos = 0;
    QString error;   // libtiff's first error
};

// Copies what remains up to count; at or past the end it answers 0.
tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t count) {
    auto* m = static_cast<Memory*>(handle);
    if (count <= 0 || m->pos >= m->size) return 0;
    const qint64 n = std::min<qint64>(count, m->size - m->pos);
    std::memcpy(buffer, m->data + m->pos, size_t(n));
    m->pos += n;
    return tmsize_t(n);
}
// Writes are refused; the file is opened read-only.
tmsize_t writeProc(thandle_t, void*, tmsize_t) { return 0; }
// Resolves the base for SEEK_SET, CUR or END, then refuses offsets beyond qint64, sums that
// overflow and negative results with -1. A position past the end is allowed, and reads there
// answer 0.
toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    auto* m = static_cast<Memory*>(handle);
    const qint64 delta = qint64(offset);
    qint64 base = 0;
    if (whence == SEEK_CUR) base = m->pos;
    else if (whence == SEEK_END) base = m->size;
    if (offset > toff_t(std::numeric_limits<qint64>::max())) return toff_t(-1);
    if ((delta > 0 && base > std::numeric_limits<qint64>::max() - delta) || base + delta < 0) return toff_t(-1);
    m->pos = base + delta;
    return toff_t(m->pos);
}
int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t handle) { return toff_t(static_cast<Memory*>(handle)->size); }
// Answering 0 declines memory mapping, so libtiff reads through readProc.
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

// Keeps only the first error, prefixed with the module when there is one. vsnprintf cuts the text
// to 511 characters.
int onError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto* m = static_cast<Memory*>(user);
    if (m->error.isEmpty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        m->error = QString::fromLocal8Bit(text);
        if (module) m->error = QString::fromLocal8Bit(module) + QStringLiteral(": ") + m->error;
    }
    return 1;
}
int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

// ABGR (libtiff's packing: red in the low byte) to premultiplied ARGB32; libtiff already
// associates alpha.
inline quint32 toArgb(quint32 p) { return (p & 0xff00ff00u) | ((p & 0xffu) << 16) | ((p >> 16) & 0xffu); }

}  // namespace

DecodedImage decodeTiff(const QByteArray& bytes, const DecodeLimits& limits, const Cancelled& cancelled) {
    DecodedImage result;
    result.decoder = QStringLiteral("libtiff");
    if (bytes.isEmpty()) {
        result.error = QStringLiteral("无法读取 TIFF 文件内容。");
        return result;
    }
    Memory memory{bytes.constData(), bytes.size(), 0, {}};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxSingleAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &memory);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, nullptr);
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("memory", "rm", &memory, readProc, writeProc, seekProc,
                                                            closeProc, sizeProc, mapProc, unmapProc, options));
    // The options are needed only while opening, so they are freed right away.
    TIFFOpenOptionsFree(options);
    // Appends libtiff's first error, if any, in parentheses.
    const auto fail = [&](const QString& message) {
        result.error = memory.error.isEmpty() ? message : message + QStringLiteral(" (") + memory.error + u')';
        return result;
    };
    if (!tif) return fail(QStringLiteral("TIFF 文件没有可解码的图像目录。"));

    // The first directory with a width; else the first. libtiff itself refuses directory loops.
    tdir_t chosen = 0;
    for (int directory = 0; directory < kMaxDirectories; ++directory) {
        // Directory 0 is current after opening; each later step advances, ending early when no
        // further directory can be read.
        if (directory > 0 && !TIFFReadDirectory(tif.get())) break;
        uint32_t width = 0;
        if (TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) == 1 && width > 0) {
            chosen = tdir_t(directory);
            break;
        }
    }
    // The scan moved the current directory, so the chosen one is selected again.
    if (!TIFFSetDirectory(tif.get(), chosen)) return fail(QStringLiteral("TIFF 文件没有可解码的图像目录。"));
    uint32_t width = 0, height = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    if (width == 0 || height == 0) return fail(QStringLiteral("TIFF 图像像素数据不完整。"));
    const QSize natural(int(std::min<uint32_t>(width, INT_MAX)), int(std::min<uint32_t>(height, INT_MAX)));
    // The pixel count is multiplied in 64 bits against the source limit.
    if (qint64(width) * height > limits.maxSourcePixels)
        return fail(QStringLiteral("the picture (%1 x %2) is larger than the preview allows").arg(width).arg(height));
    result.naturalSize = natural;
    const QSize out = decodedSize(natural, limits);
    const int factor = reductionFactor(natural, out);
    if (qint64(width) * factor > 64'000'000) return fail(QStringLiteral("the picture is too wide to preview"));

    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif.get(), message)) return fail(QString::fromLocal8Bit(message));
    TIFFRGBAImage image;
    if (!TIFFRGBAImageBegin(&image, tif.get(), 0, message)) return fail(QString::fromLocal8Bit(message));
    // Rows come out top row first, whatever orientation the file declares.
    image.req_orientation = ORIENTATION_TOPLEFT;

    // Band height is a multiple of factor and at least factor. Width 10000 with factor 4 gives
    // 4,000,000/10000 = 400 rows; width 3,000,000 with factor 2 gives 0, raised to 2.
    const qint64 bandRows = std::max<qint64>(factor, (kBandPixels / width) / factor * factor);
    // Sized for one band, or the whole height when that is smaller.
    QList<quint32> band(qsizetype(width) * std::min<qint64>(bandRows, height));
    BoxReducer reducer(int(width), int(height), factor);
    bool complete = true;
    for (qint64 y = 0; y < height; y += bandRows) {
        if (cancelled && cancelled()) {
            TIFFRGBAImageEnd(&image);
            result.error = QStringLiteral("cancelled");
            return result;
        }
        const qint64 rows = std::min<qint64>(bandRows, height - y);
        // Selects the first row of this band; the last band may be shorter.
        image.row_offset = int(y);
        image.col_offset = 0;
        if (!TIFFRGBAImageGet(&image, reinterpret_cast<uint32_t*>(band.data()), width, uint32_t(rows))) {
            complete = false;
            break;
        }
        for (qint64 r = 0; r < rows; ++r) {
            quint32* row = band.data() + r * width;
            // Each row is converted in place, then handed to the reducer in order.
            for (uint32_t x = 0; x < width; ++x) row[x] = toArgb(row[x]);
            reducer.addRow(row);
        }
    }
    TIFFRGBAImageEnd(&image);
    if (!complete) return fail(QStringLiteral("TIFF 图像像素数据不完整。"));
    result.frames.append({scaledTo(reducer.result(), out), 100});
    return result;
}

}  // namespace lumova::preview::decoders
