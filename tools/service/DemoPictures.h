#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

namespace lumova::service {

// Demo pictures in the formats a delivered picture may have beyond PNG, drawn with QImage (no
// QGuiApplication needed) and encoded here: a baseline TIFF (uncompressed RGB strips), a HEIC
// (libheif with its HEVC encoder), an animated GIF (LZW, one palette, looping forever) and an SVG.
// Each is made once per name and coloured after it.
QByteArray demoTiff(const QString& name);
QByteArray demoHeic(const QString& name);
QByteArray demoGif(const QString& name);
QByteArray demoSvg(const QString& name);

// The encoders, for tests and other demo data.
QByteArray encodeTiff(const QImage& image);
// Frames share one palette of at most 256 colours taken from the first frames; `delayCs` is in
// hundredths of a second.
QByteArray encodeAnimatedGif(const QList<QImage>& frames, int delayCs);
// A HEIC (HEVC) or, with `av1`, an AVIF still. Empty when libheif has no such encoder.
QByteArray encodeHeif(const QImage& image, int quality, bool av1 = false);

}  // namespace lumova::service
