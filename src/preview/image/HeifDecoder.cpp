// HEIF, HEIC and AVIF stills through libheif, straight into a QImage (the primary image, with
// its rotation and mirroring applied).

#include "Decoders.h"

#include <QList>
#include <libheif/heif.h>
#include <mutex>

namespace lumova::preview::decoders {

namespace {

// libheif decodes the whole picture (and its YCbCr planes) before we can reduce it.
constexpr qint64 kMaxHeifPixels = 50'000'000;
// A picture with either side above this is refused before decoding, and the same value is given to
// libheif as the context's own size limit.
constexpr int kMaxHeifSide = 16384;

// These deleters release the context, the handle and the decoded image through libheif on every
// return path, including each early error return below.
struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};

// Turns one interleaved R, G, B, A byte quadruple into a premultiplied ARGB32 value for
// BoxReducer. Each colour is scaled by alpha with rounding: red 200 at alpha 128 gives (200 × 128
// + 127) / 255 = 100. Opaque pixels skip the arithmetic.
inline quint32 premultipliedArgb(const uchar* rgba) {
    const quint32 a = rgba[3];
    if (a == 255) return 0xff000000u | quint32(rgba[0]) << 16 | quint32(rgba[1]) << 8 | rgba[2];
    const auto mul = [a](quint32 c) { return (c * a + 127) / 255; };
    return a << 24 | mul(rgba[0]) << 16 | mul(rgba[1]) << 8 | mul(rgba[2]);
}

}  // namespace

DecodedImage decodeHeif(const QByteArray& bytes, const DecodeLimits& limits) {
    static std::once_flag initialised;
    // heif_init runs once per process, however many threads reach this point together.
    std::call_once(initialised, [] { heif_init(nullptr); });

    DecodedImage result;
    result.decoder = QStringLiteral("libheif");
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    heif_context_set_maximum_image_size_limit(context.get(), kMaxHeifSide);
    heif_error error = heif_context_read_from_memory_without_copy(context.get(), bytes.constData(),
                                                                  size_t(bytes.size()), nullptr);
    if (error.code != heif_error_Ok) {
        result.error = QString::fromUtf8(error.message);
        return result;
    }
    heif_image_handle* rawHandle = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    std::unique_ptr<heif_image_handle, HandleFree> handle(rawHandle);
    if (error.code != heif_error_Ok || !handle) {
        result.error = QString::fromUtf8(error.message);
        return result;
    }
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (width <= 0 || height <= 0) {
        result.error = QStringLiteral("the picture has no size");
        return result;
    }
    // The pixel budget is the smaller of the caller's source limit and kMaxHeifPixels. For
    // example, 8000 x 7000 = 56 million pixels is refused even when the caller allows more.
    const qint64 budget = std::min(limits.maxSourcePixels, kMaxHeifPixels);
    if (width > kMaxHeifSide || height > kMaxHeifSide || qint64(width) * height > budget) {
        result.error = QStringLiteral("the picture (%1 x %2) is larger than the preview allows").arg(width).arg(height);
        return result;
    }
    heif_image* rawImage = nullptr;
    error = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
    std::unique_ptr<heif_image, ImageFree> image(rawImage);
    if (error.code != heif_error_Ok || !image) {
        result.error = QString::fromUtf8(error.message);
        return result;
    }
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    // Each row is read as w four-byte pixels starting at y × stride, so a stride below w × 4 is
    // rejected here.
    if (!plane || w <= 0 || h <= 0 || stride < w * 4) {
        result.error = QStringLiteral("the decoded picture has no pixels");
        return result;
    }
    result.naturalSize = QSize(w, h);
    // The whole decoded plane is reduced by an integer factor while rows are copied, and then
    // smoothed to the exact size. For example, 4000 x 3000 with a 1000 x 1000 target gives out
    // 1000 x 750 and factor 4, and that reduction already has the wanted size.
    const QSize out = decodedSize(result.naturalSize, limits);
    const int factor = reductionFactor(result.naturalSize, out);
    BoxReducer reducer(w, h, factor);
    QList<quint32> row(w);
    for (int y = 0; y < h; ++y) {
        const uint8_t* source = plane + qsizetype(y) * stride;
        for (int x = 0; x < w; ++x) row[x] = premultipliedArgb(source + x * 4);
        reducer.addRow(row.constData());
    }
    // The still becomes one frame with a delay of 100. scaledTo returns the reduced image
    // unchanged when it already has the size out.
    result.frames.append({scaledTo(reducer.result(), out), 100});
    return result;
}

}  // namespace lumova::preview::decoders
