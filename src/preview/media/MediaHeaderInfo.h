#pragma once

// Container inspection of audio and video files: what a file says about itself in its first
// structures (format, codec, picture size, duration, bit rate, tracks, variants, segments), read
// without decoding any frame.
//
// The inspectors are pure functions over a random-access byte source (MediaByteSource.h): a byte
// span, a local file read by seeking, or any reader of byte ranges (an HTTP Range fetcher). They
// read at most the first 64 KiB as text for playlists and manifests and otherwise only box and
// element headers plus the few small boxes they take values from, so a 4 GB recording whose
// "moov" box sits at the end costs a handful of reads. Every read is bounds-checked, offsets and
// sizes are 64-bit and compared without overflow, every walk advances at least one header per
// step and is capped in elements, and nesting is fixed (no recursion on input structure).

#include "preview/media/MediaByteSource.h"

#include <QByteArrayView>
#include <QJsonObject>
#include <QString>
#include <QStringView>
#include <QVariantList>

#include <functional>
#include <optional>

class QObject;

namespace lumova::preview {

class PreviewFile;

// What the container inspectors found in a media file's header. Every field but `format` is
// optional: empty texts, zero sizes and absent counts are not shown.
struct MediaHeaderInfo {
    QString format;
    QString codec;
    quint32 width = 0;
    quint32 height = 0;
    QString duration;          // already formatted ("1:02:04", "3:05")
    QString bitrate;           // "1200 kbps"
    std::optional<qint64> tracks;
    std::optional<qint64> variants;
    std::optional<qint64> segments;
    QString note;
    // Clockwise rotation in degrees (0, 90, 180 or 270) that the display matrix of the first video
    // track asks for when showing the picture (MP4/MOV only). Not a panel row.
    std::optional<int> rotation;

    bool operator==(const MediaHeaderInfo&) const = default;

    // {"format": …, "width": …, …} with only the present fields (for tools).
    QJsonObject toJson() const;
};

// Seconds as "h:mm:ss" (at least one hour) or "m:ss"; "" for a value that is not finite and positive.
QString formatMediaTime(double seconds);

// "{n} kbps" for a rate in bits per second, to the nearest whole kilobit.
QString formatKbps(double bitsPerSecond);

// The label of a media file: the upper-cased extension, else the MIME type, else "video".
QString mediaLabel(const QString& extension, const QString& mimeType);

// Inspects header bytes (HLS, DASH, MP4/MOV, AVI, EBML in that order). Pure; bounds-checked.
MediaHeaderInfo inspectMediaHeader(QByteArrayView bytes, const QString& label);

// Inspects a local file, reading box headers by seeking so that a "moov" box at the end of a
// large file is found without reading the file. Safe on any thread.
MediaHeaderInfo inspectMediaFile(const QString& path, const QString& label);

// The same over any byte source (a span, a local file, a Range reader). An empty or unreadable
// source gives {label, "无法读取本地头信息"}; nothing recognised gives {label, "暂未识别视频头结构"}.
MediaHeaderInfo inspectMediaSource(MediaByteSource& source, const QString& label);

// Inspects a preview file on the global thread pool and answers on the thread of `context` (not
// at all when `context` is gone first), with the label of mediaLabel: a local file (or a file:
// URL) by seeking, a blob or bytes in memory. Any other URL gives {label, "无法读取本地头信息"}:
// nothing is downloaded before the user plays.
void inspectMediaAsync(const PreviewFile& file, QObject* context, std::function<void(MediaHeaderInfo)> done);

// The single inspectors: nullopt when the input is not of that format. The playlist and manifest
// inspectors take the (already trimmed) text of the file's first 64 KiB.
std::optional<MediaHeaderInfo> inspectHlsPlaylist(QStringView text);
std::optional<MediaHeaderInfo> inspectDashManifest(QStringView text);
std::optional<MediaHeaderInfo> inspectMp4(MediaByteSource& source);   // MP4 / MOV
std::optional<MediaHeaderInfo> inspectAvi(MediaByteSource& source);
std::optional<MediaHeaderInfo> inspectEbml(MediaByteSource& source);        // Matroska / WebM

// Seconds of an ISO 8601 duration of the form PT[nH][nM][nS] (decimals allowed); nullopt for any
// other text.
std::optional<double> parseIsoDuration(QStringView text);

// The information panel's rows: [{label, value}] for every present field, in display order.
QVariantList mediaInfoRows(const MediaHeaderInfo& info);

}  // namespace lumova::preview
