/*
 * Pure helpers turn an attachment's name, declared type and stored fields into a MIME type, a
 * display kind and the addresses to load it from. kindOf is built on isImage and isMedia.
 * fallbackUrls uses safeName for the download path. primarySource ends at the first fallback URL
 * when the attachment carries neither usable data nor a url.
 */
#include "AttachmentSources.h"

#include <QFileInfo>
#include <QHash>
#include <QUrl>

namespace lumova::attachmentsources {

namespace {
const QString kOctet = QStringLiteral("application/octet-stream");
}

QString mimeTypeOf(const QString& name, const QString& mimeType) {
    // A specific declared type wins. Only a missing type or the generic octet-stream type triggers
    // the extension lookup.
    if (!mimeType.isEmpty() && mimeType != kOctet) return mimeType;
    static const QHash<QString, QString> kByExtension{
        {"mp3", "audio/mpeg"},       {"wav", "audio/wav"},        {"ogg", "audio/ogg"},
        {"m4a", "audio/mp4"},        {"aac", "audio/aac"},        {"flac", "audio/flac"},
        {"mp4", "video/mp4"},        {"webm", "video/webm"},      {"mov", "video/quicktime"},
        {"avi", "video/x-msvideo"},  {"mkv", "video/x-matroska"}, {"png", "image/png"},
        {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},      {"gif", "image/gif"},
        {"webp", "image/webp"},
    };
    const int dot = name.lastIndexOf(u'.');
    if (dot < 0) return kOctet;
    // Only the text after the last dot counts, lower-cased: "clip.tar.MP4" gives "mp4", so
    // video/mp4. No dot, a trailing dot or an unknown extension stays octet-stream.
    return kByExtension.value(name.mid(dot + 1).toLower(), kOctet);
}

bool isImage(const QString& type, const QString& mimeType) {
    return type == QLatin1String("image") || mimeType.startsWith(QLatin1String("image/"));
}

bool isMedia(const QString& mimeType) {
    return mimeType.startsWith(QLatin1String("audio/")) || mimeType.startsWith(QLatin1String("video/"));
}

QString kindOf(const QString& type, const QString& mimeType) {
    // Image is checked first, so an attachment whose type is "image" stays an image whatever its
    // MIME type says.
    if (isImage(type, mimeType)) return QStringLiteral("image");
    if (isMedia(mimeType)) return QStringLiteral("media");
    return QStringLiteral("file");
}

QString safeName(const QString& name) {
    QString s = name;
    // Separators and ".." are replaced before the character filter. For example, "a/../b" becomes
    // "a_.._b", then "a___b", and the collapsing loop turns that into "a_b".
    s.replace(u'/', u'_').replace(u'\\', u'_').replace(QLatin1String(".."), QLatin1String("_"));
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                          (u >= 0x4E00 && u <= 0x9FFF) || u == '.' || u == '_' || u == '-';
        const QChar next = keep ? c : QChar(u'_');
        // An underscore, whether replaced or literal, is skipped when the output already ends in
        // one, which collapses runs.
        if (next == u'_' && out.endsWith(u'_')) continue;
        out += next;
    }
    return out.trimmed();
}

QStringList fallbackUrls(const QString& baseUrl, const QString& conversationId, const QString& name) {
    QString base = baseUrl;
    while (base.endsWith(u'/')) base.chop(1);
    // The conversation id and the name are single path segments: a "/" or "?" in them must not
    // change which route is asked.
    const QString conv = QString::fromLatin1(QUrl::toPercentEncoding(conversationId));
    const QString seg = QString::fromLatin1(QUrl::toPercentEncoding(name));
    // The workspace path uses the raw conversation id but the sanitised name. The whole path is
    // then percent-encoded as one query value with only !~*'() spared, so its "/" separators
    // become %2F.
    const QString path = QStringLiteral("workspace/%1/uploads/%2").arg(conversationId, safeName(name));
    return {base + QStringLiteral("/api/conversations/%1/attachments/%2").arg(conv, seg),
            base + QStringLiteral("/api/files/download?path=") +
                QString::fromLatin1(QUrl::toPercentEncoding(path, "!~*'()"))};
}

Source primarySource(const QVariantMap& attachment, const QString& baseUrl, const QString& conversationId) {
    const QString data = attachment.value(QStringLiteral("data")).toString();
    const QString url = attachment.value(QStringLiteral("url")).toString();
    // Data that does not start with "http" is taken as inline Base64. A URL held in data is used
    // only when the url field is empty.
    if (!data.isEmpty() && !data.startsWith(QLatin1String("http"))) return {data, true};
    if (!url.isEmpty()) return {url, false};
    if (!data.isEmpty()) return {data, false};
    // value(0) picks the first fallback, the per-conversation attachment route.
    return {fallbackUrls(baseUrl, conversationId, attachment.value(QStringLiteral("name")).toString()).value(0),
            false};
}

}  // namespace lumova::attachmentsources
