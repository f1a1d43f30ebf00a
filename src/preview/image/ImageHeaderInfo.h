#pragma once

// Header inspection of pictures: what a file says about itself in its first structures (format,
// size, bit depth, colour, frames), read without decoding any pixel.
//
// Every inspector is a pure function over a byte span. Each read is bounds-checked against the
// span and offsets are computed in 64 bits, so no input reads past the end or wraps around. Work
// is bounded: at most 512 boxes per ISO box walk (4,096 over a whole search), 256 TIFF entries,
// the first 8,192 bytes of SVG text; chunk and block walks advance at least one byte per step.

#include "preview/engine/PreviewFile.h"

#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace lumova::preview {

struct ImageHeaderInfo {
    QString format;
    std::optional<double> width;
    std::optional<double> height;
    QString bitDepth;   // "8 bit"
    QString color;      // "Truecolor + alpha", "Global color table", "CMYK" …
    std::optional<qint64> frames;
    std::optional<qint64> count;
    QString note;

    bool operator==(const ImageHeaderInfo&) const = default;

    // The panel's items in display order, each {label, value}; only present fields, and the
    // dimensions only when both are present and non-zero.
    struct Item {
        QString label;
        QString value;
    };
    QList<Item> items() const;
    // {"format": …, "width": …, …} with only the present fields (for tools).
    QJsonObject toJson() const;
};

// "{width} x {height}px" with numbers printed without trailing zeros ("24 x 24px", "10.5 x 3px").
QString dimensionText(double width, double height);

// The label used when no inspector recognises the bytes: the upper-cased extension, else the MIME
// type, else the text after the last "." of the name, else "image".
QString fallbackFormatLabel(const PreviewFile& file);

// Runs the inspectors in order (PNG, JPEG, GIF, WebP, AVIF/HEIF, BMP, ICO/CUR, TIFF, SVG); the
// first that recognises the bytes wins. No bytes: {fallback, "无法读取本地头信息"}; nothing
// recognised: {fallback, "暂未识别图片头结构"}.
ImageHeaderInfo inspectImageHeader(QByteArrayView bytes, const QString& fallbackLabel);

// The single inspectors: nullopt when the bytes are not of that format.
std::optional<ImageHeaderInfo> inspectPng(QByteArrayView bytes);
std::optional<ImageHeaderInfo> inspectJpeg(QByteArrayView bytes);
std::optional<ImageHeaderInfo> inspectGif(QByteArrayView bytes);
std::optional<ImageHeaderInfo> inspectWebp(QByteArrayView bytes);
std::optional<ImageHeaderInfo> inspectIsoMedia(QByteArrayView bytes);   // AVIF / HEIF
std::optional<ImageHeaderInfo> inspectBmp(QByteArrayView bytes);
std::optional<ImageHeaderInfo> inspectIco(QByteArrayView bytes);
std::optional<ImageHeaderInfo> inspectTiff(QByteArrayView bytes);
std::optional<ImageHeaderInfo> inspectSvg(QByteArrayView bytes);

// The number of frames of a GIF, by walking its blocks (extensions and image descriptors with
// their sub-blocks) from the end of the global colour table; stops at the trailer or at the
// first block that does not fit. At least 1.
qint64 countGifFrames(QByteArrayView bytes);

}  // namespace lumova::preview
