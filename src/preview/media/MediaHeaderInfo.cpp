/*
 * Implements the shared entry of the container inspectors and the formatting of their results.
 * inspectMediaSource reads one head of up to 64 KiB and decodes it as text only when it looks like
 * a playlist or manifest. It then tries the binary inspectors on the source itself in a fixed
 * order; the first non-empty answer wins, and otherwise the result is just the label with a note.
 * The time and bit-rate helpers produce the preformatted strings stored in MediaHeaderInfo. toJson
 * and mediaInfoRows both skip empty fields, but only toJson carries the rotation.
 */
#include "preview/media/MediaHeaderInfo.h"

#include <QVariantMap>
#include <cmath>

namespace lumova::preview {

namespace {

// Playlists and manifests are read from this many leading bytes.
constexpr qint64 kTextHeadBytes = 64 * 1024;

// Rounds to a whole number, then left-pads to two characters: 5 gives "05" and 12 gives "12".
QString twoDigits(double v) { return QString::number(v, 'f', 0).rightJustified(2, u'0'); }

MediaHeaderInfo noted(const QString& label, const QString& note) {
    MediaHeaderInfo info;
    info.format = label;
    info.note = note;
    return info;
}

// Whether the head may be a playlist or manifest ("#EXTM3U", or "<mpd" in any case), so that
// binary files skip the text decoding.
bool mayBeText(QByteArrayView head) {
    if (head.indexOf("#EXTM3U") >= 0) return true;
    // Checks each '<' that still has three bytes after it. OR-ing 0x20 folds ASCII upper case to
    // lower, so "<MPD" and "<mPd" both match "mpd".
    for (qsizetype i = head.indexOf('<'); i >= 0 && i + 3 < head.size(); i = head.indexOf('<', i + 1)) {
        if ((head[i + 1] | 0x20) == 'm' && (head[i + 2] | 0x20) == 'p' && (head[i + 3] | 0x20) == 'd') return true;
    }
    return false;
}

}  // namespace

QString formatMediaTime(double seconds) {
    // Zero, negative, NaN and infinite values give "", so no duration field or row appears.
    if (!std::isfinite(seconds) || seconds <= 0) return {};
    // In doubles throughout, so that absurd durations from a header print instead of overflowing.
    const double total = std::round(seconds);
    // Worked example for 3725.4 s: total is 3725, hours is 1, minutes is floor(3725/60)=62 mod 60
    // = 2, and secs is 5. The result is "1:02:05"; 185 s gives "3:05".
    const double hours = std::floor(total / 3600);
    const double minutes = std::fmod(std::floor(total / 60), 60);
    const double secs = std::fmod(total, 60);
    if (hours > 0) return QString::number(hours, 'f', 0) + u':' + twoDigits(minutes) + u':' + twoDigits(secs);
    return QString::number(minutes, 'f', 0) + u':' + twoDigits(secs);
}

QString formatKbps(double bitsPerSecond) {
    // Rounds to the nearest kilobit: 1234567 bps becomes 1234.567, then 1235, then "1235 kbps".
    return QString::number(std::round(bitsPerSecond / 1000), 'f', 0) + QStringLiteral(" kbps");
}

QString mediaLabel(const QString& extension, const QString& mimeType) {
    if (!extension.isEmpty()) return extension.toUpper();
    if (!mimeType.isEmpty()) return mimeType;
    return QStringLiteral("video");
}

MediaHeaderInfo inspectMediaSource(MediaByteSource& source, const QString& label) {
    const QByteArray head = source.read(0, kTextHeadBytes);
    // An empty head covers both an empty source and a failed read. No inspector is tried in that
    // case.
    if (head.isEmpty()) return noted(label, QStringLiteral("无法读取本地头信息"));
    if (mayBeText(head)) {
        QByteArrayView bytes = head;
        // Drops a UTF-8 byte order mark. QString::trimmed does not remove it, so without this step
        // it would remain at the start of the text passed to the text inspectors.
        if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
        const QString text = QString::fromUtf8(bytes).trimmed();
        // A head that only mentions "#EXTM3U" or "<mpd" but is not a playlist or manifest falls
        // through to the binary inspectors.
        if (auto info = inspectHlsPlaylist(text)) return *info;
        if (auto info = inspectDashManifest(text)) return *info;
    }
    // The binary inspectors take the whole source rather than the head, so they can seek beyond
    // the first 64 KiB.
    if (auto info = inspectMp4(source)) return *info;
    if (auto info = inspectAvi(source)) return *info;
    if (auto info = inspectEbml(source)) return *info;
    return noted(label, QStringLiteral("暂未识别视频头结构"));
}

MediaHeaderInfo inspectMediaHeader(QByteArrayView bytes, const QString& label) {
    MediaSpanSource source(bytes);
    return inspectMediaSource(source, label);
}

MediaHeaderInfo inspectMediaFile(const QString& path, const QString& label) {
    MediaFileSource source(path);
    return inspectMediaSource(source, label);
}

QJsonObject MediaHeaderInfo::toJson() const {
    QJsonObject o{{"format", format}};
    if (!codec.isEmpty()) o.insert("codec", codec);
    // A size is reported only when both sides are non-zero, the same rule mediaInfoRows uses.
    if (width && height) {
        o.insert("width", double(width));
        o.insert("height", double(height));
    }
    if (!duration.isEmpty()) o.insert("duration", duration);
    if (!bitrate.isEmpty()) o.insert("bitrate", bitrate);
    if (tracks) o.insert("tracks", double(*tracks));
    if (variants) o.insert("variants", double(*variants));
    if (segments) o.insert("segments", double(*segments));
    // Rotation appears in JSON only; mediaInfoRows has no row for it.
    if (rotation) o.insert("rotation", *rotation);
    if (!note.isEmpty()) o.insert("note", note);
    return o;
}

QVariantList mediaInfoRows(const MediaHeaderInfo& info) {
    QVariantList rows;
    // Any empty value is skipped, so even the format row disappears when the format is empty.
    auto add = [&rows](const QString& label, const QString& value) {
        if (!value.isEmpty()) rows.append(QVariantMap{{"label", label}, {"value", value}});
    };
    add(QStringLiteral("格式"), info.format);
    add(QStringLiteral("编码"), info.codec);
    if (info.width && info.height) add(QStringLiteral("尺寸"), QStringLiteral("%1 x %2px").arg(info.width).arg(info.height));
    add(QStringLiteral("时长"), info.duration);
    add(QStringLiteral("码率"), info.bitrate);
    if (info.tracks) add(QStringLiteral("轨道"), QString::number(*info.tracks));
    if (info.variants) add(QStringLiteral("变体"), QString::number(*info.variants));
    if (info.segments) add(QStringLiteral("片段"), QString::number(*info.segments));
    add(QStringLiteral("说明"), info.note);
    return rows;
}

}  // namespace lumova::preview
