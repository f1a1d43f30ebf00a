#pragma once

// Decoding pictures within budgets, on any thread (never the GUI thread for outside files).
//
// Which decoder runs is decided from the file's header (and, as a hint, its name and type):
//   TIFF / BigTIFF     libtiff, strips or tiles read in bands and reduced while reading (so a
//                      picture larger than the full-size budget still shows, downscaled); on
//                      failure Qt's own TIFF reader is tried
//   HEIF / HEIC / AVIF libheif, straight to a QImage
//   SVG                QtSvg over a cleaned copy of the document (no DTD or entities, no
//                      scripts, no references outside the document)
//   APNG               our own frame assembler over Qt's PNG reader
//   large PNG          libpng row by row, reduced while reading
//   everything else    Qt's image readers (JPEG scaled while decoding, GIF and WebP animated)
// Every decoder checks the picture's size against a pixel budget before it allocates, and polls
// `cancelled` between rows, bands and frames.

#include "ImageHeaderInfo.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace lumova::preview {

struct DecodeLimits {
    // Decoders that produce the whole picture at once: at most this many pixels (width × height).
    qint64 maxPixels = 32'000'000;
    // Decoders that reduce while reading (JPEG, PNG rows, TIFF bands): the source may be this big.
    qint64 maxSourcePixels = 600'000'000;
    // The output fits in this box (aspect kept, never enlarged); an invalid size keeps the natural
    // size (still within maxPixels). With `cover` the output covers the box instead.
    QSize target;
    bool cover = false;
    // Frames of an animation are kept decoded while they fit in this many bytes; longer or larger
    // animations are decoded frame by frame while they play.
    qint64 maxCachedAnimationBytes = qint64(64) * 1024 * 1024;
    int maxFrames = 10'000;
};

struct AnimationFrame {
    QImage image;
    int delayMs = 100;
};

// Frames decoded one after another while an animation plays (a worker calls next(); never two
// calls at once).
class FrameSource {
public:
    virtual ~FrameSource() = default;
    // The next frame, or nullopt at the end of the sequence (or when the rest cannot be decoded).
    virtual std::optional<AnimationFrame> next() = 0;
    // Back to the first frame. False when that is not possible.
    virtual bool rewind() = 0;
};

struct DecodedImage {
    QList<AnimationFrame> frames;        // at least the first frame on success; all of them when cached
    std::shared_ptr<FrameSource> stream;  // set when the frames after the first are decoded while playing
    int loopCount = -1;                   // extra plays after the first; -1 forever
    QSize naturalSize;                    // the picture's own size, the way it stands up
    QString decoder;                      // "qt", "libtiff", "libheif", "qtsvg", "apng", "libpng-rows"
    QString error;                        // why nothing can be shown ("" on success)
    QString warning;                      // a failed first choice before a fallback succeeded

    bool ok() const { return error.isEmpty() && !frames.isEmpty() && !frames.first().image.isNull(); }
    bool animated() const { return frames.size() > 1 || stream != nullptr; }
    QImage image() const { return frames.isEmpty() ? QImage() : frames.first().image; }
};

struct DecodeHints {
    bool tiff = false;   // by name or type: tif, tiff, image/tiff
    bool heif = false;   // by name or type: heic, heif, image/heic(-sequence), image/heif(-sequence)
    bool svg = false;    // by name or type: svg, image/svg+xml
};

// Decodes `bytes`. `header` is the result of inspectImageHeader over the same bytes.
DecodedImage decodeImage(const QByteArray& bytes, const ImageHeaderInfo& header, const DecodeHints& hints,
                         const DecodeLimits& limits, const std::function<bool()>& cancelled = {});

// The output size for a picture of `natural` size: fitted into `target` when valid (never
// enlarged), then reduced until it holds at most `maxPixels`.
QSize decodedSize(QSize natural, QSize target, qint64 maxPixels, bool cover = false);
// decodedSize with the limits' target, budget and fit.
QSize decodedSize(QSize natural, const DecodeLimits& limits);

// An SVG document reduced to what is safe to draw: the DTD, entity references, processing
// instructions, <script> and <foreignObject> are dropped, event attributes removed, and links
// (href, xlink:href) kept only when they point inside the document ("#…") or are data: URLs.
// Nesting deeper than 256 elements or malformed XML fail with `error`.
QByteArray cleanSvg(const QByteArray& bytes, QString* error);

}  // namespace lumova::preview
