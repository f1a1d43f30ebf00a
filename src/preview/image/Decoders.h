#pragma once

// The single decoders behind decodeImage (internal to the image library).

#include "ImageDecoder.h"

namespace lumova::preview::decoders {

using Cancelled = std::function<bool()>;

DecodedImage decodeWithQt(const QByteArray& bytes, const ImageHeaderInfo& header, const DecodeLimits& limits,
                          const Cancelled& cancelled);
DecodedImage decodeTiff(const QByteArray& bytes, const DecodeLimits& limits, const Cancelled& cancelled);
DecodedImage decodeHeif(const QByteArray& bytes, const DecodeLimits& limits);
DecodedImage decodeSvg(const QByteArray& bytes, const DecodeLimits& limits);
DecodedImage decodeApng(const QByteArray& bytes, const DecodeLimits& limits, const Cancelled& cancelled);
// Non-interlaced PNG read row by row and reduced while reading (for pictures above maxPixels).
DecodedImage decodePngRows(const QByteArray& bytes, const DecodeLimits& limits, const Cancelled& cancelled);

// Reduces rows of premultiplied ARGB pixels by an integer factor while they arrive: each output
// pixel is the mean of a factor × factor block.
class BoxReducer {
public:
    BoxReducer(int width, int height, int factor);
    // One source row of `width` premultiplied ARGB32 pixels, top to bottom.
    void addRow(const quint32* row);
    QImage result() const { return m_out; }

private:
    void flush();
    int m_width, m_height, m_factor;
    int m_row = 0;
    QImage m_out;
    QList<quint32> m_sums;   // per output column: a, r, g, b
};

// The reduction factor that brings `natural` down to at most `wanted` (at least 1).
int reductionFactor(QSize natural, QSize wanted);

QImage scaledTo(const QImage& image, QSize size);

}  // namespace lumova::preview::decoders
