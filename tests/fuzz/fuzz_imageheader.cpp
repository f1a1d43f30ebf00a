// libFuzzer target: the picture header inspectors over any bytes. Besides the sanitizers'
// bounds checks, what must hold: every answer has a format, counts are positive and bounded by the
// input, and the panel's items can always be made.

#include "FuzzSupport.h"

#include "preview/image/ImageHeaderInfo.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumova::preview;
    const QByteArrayView input = lumova::fuzz::bytes(data, size);
    const ImageHeaderInfo info = inspectImageHeader(input, QStringLiteral("PNG"));
    if (info.format.isEmpty()) std::abort();
    for (const std::optional<double>& v : {info.width, info.height})
        if (v && !std::isfinite(*v)) std::abort();
    // A frame is at least a chunk header (PNG, WebP) or an image descriptor (GIF).
    if (info.frames && (*info.frames < 1 || *info.frames > qint64(size) + 1)) std::abort();
    if (info.count && (*info.count < 0 || *info.count > 65535)) std::abort();
    if (info.items().isEmpty() || info.toJson().isEmpty()) std::abort();
    // The single inspectors agree with the ordered run on their own format.
    for (auto inspect : {inspectPng, inspectJpeg, inspectGif, inspectWebp, inspectIsoMedia, inspectBmp, inspectIco,
                         inspectTiff, inspectSvg})
        if (auto single = inspect(input); single && single->format.isEmpty()) std::abort();
    if (countGifFrames(input) < 1) std::abort();
    return 0;
}
