#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariantList>

#include <optional>

namespace lumova::preview {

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
};

// Seconds as "h:mm:ss" (at least one hour) or "m:ss"; "" for a value that is not finite and positive.
QString formatMediaTime(double seconds);

// The label of a media file: the upper-cased extension, else the MIME type, else "video".
QString mediaLabel(const QString& extension, const QString& mimeType);

// Inspects header bytes (HLS, DASH, MP4/MOV, AVI, EBML in that order). Pure; bounds-checked.
MediaHeaderInfo inspectMediaHeader(QByteArrayView bytes, const QString& label);

// Inspects a local file, reading box headers by seeking so that a "moov" box at the end of a
// large file is found without reading the file. Safe on any thread.
MediaHeaderInfo inspectMediaFile(const QString& path, const QString& label);

// The information panel's rows: [{label, value}] for every present field, in display order.
QVariantList mediaInfoRows(const MediaHeaderInfo& info);

}  // namespace lumova::preview
