#include "preview/media/MediaHeaderInfo.h"

#include <QFileInfo>
#include <QVariantMap>
#include <cmath>

namespace lumova::preview {

QString formatMediaTime(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return {};
    const qint64 total = qint64(std::llround(seconds));
    const qint64 h = total / 3600, m = (total / 60) % 60, s = total % 60;
    if (h > 0) return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QChar('0')).arg(s, 2, 10, QChar('0'));
    return QStringLiteral("%1:%2").arg(total / 60).arg(s, 2, 10, QChar('0'));
}

QString mediaLabel(const QString& extension, const QString& mimeType) {
    if (!extension.isEmpty()) return extension.toUpper();
    if (!mimeType.isEmpty()) return mimeType;
    return QStringLiteral("video");
}

MediaHeaderInfo inspectMediaHeader(QByteArrayView bytes, const QString& label) {
    MediaHeaderInfo info;
    info.format = label;
    info.note = bytes.isEmpty() ? QStringLiteral("无法读取本地头信息") : QStringLiteral("暂未识别视频头结构");
    return info;
}

MediaHeaderInfo inspectMediaFile(const QString& path, const QString& label) {
    Q_UNUSED(path);
    return inspectMediaHeader({}, label);
}

QVariantList mediaInfoRows(const MediaHeaderInfo& info) {
    QVariantList rows;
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
