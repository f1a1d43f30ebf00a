/*
 * Builds the context menus of a message bubble and the small text rules around them.
 * targetFromString maps the view's kind, items lists the menu keys in order, label gives each key
 * its text, and canDelete decides whether delete is enabled. MessageMenus::menuItems chains these
 * into records for QML. The other helpers derive copy text, saved image names, image types of
 * inline data, Base64 payloads, file glyph kinds and creation-time text.
 */
#include "MessageMenus.h"

#include <QDateTime>
#include <QJsonObject>
#include <QRegularExpression>
#include <QVariantMap>

namespace lumova::messagemenus {

// Any other string, including an empty one, is treated as a file.
Target targetFromString(const QString& kind) {
    if (kind == QLatin1String("text")) return Target::Text;
    if (kind == QLatin1String("image")) return Target::Image;
    if (kind == QLatin1String("media")) return Target::Media;
    return Target::File;
}

// A case-insensitive suffix match, so "a.TAR.GZ" counts as an archive. ".zip" is not in this list,
// so a zip file still gets "preview".
bool isArchive(const QString& fileName) {
    static const QStringList kArchives{".rar", ".7z", ".tar", ".gz", ".bz2", ".xz", ".tgz", ".jar"};
    for (const QString& ext : kArchives)
        if (fileName.endsWith(ext, Qt::CaseInsensitive)) return true;
    return false;
}

QStringList items(Target target, const QString& fileName) {
    switch (target) {
    case Target::Text:
        return {QStringLiteral("copy"), QStringLiteral("delete")};
    case Target::Image:
        return {QStringLiteral("preview"), QStringLiteral("copy"), QStringLiteral("download"),
                QStringLiteral("share")};
    case Target::Media:
        return {QStringLiteral("preview"), QStringLiteral("download"), QStringLiteral("share")};
    case Target::File:
        break;
    }
    // For example, "notes.7z" gives only download and share, while "report.pdf" also gets preview
    // first.
    QStringList list;
    if (!isArchive(fileName)) list << QStringLiteral("preview");
    list << QStringLiteral("download") << QStringLiteral("share");
    return list;
}

QString label(const QString& item) {
    if (item == QLatin1String("preview")) return QStringLiteral("预览");
    if (item == QLatin1String("copy")) return QStringLiteral("复制");
    if (item == QLatin1String("download")) return QStringLiteral("下载");
    if (item == QLatin1String("share")) return QStringLiteral("分享…");
    if (item == QLatin1String("delete")) return QStringLiteral("删除");
    // An unknown key has no label.
    return {};
}

bool canDelete(bool isStreaming) {
    return !isStreaming;
}

// A non-empty selection wins outright. Otherwise the text joins the content, each attachment's
// "name" and each file's "filename", skipping empty ones, one per line. For example, content "hi"
// with attachment "a.png" gives "hi\na.png".
QString copyText(const QString& selection, const QString& content, const QJsonArray& attachments,
                 const QJsonArray& files) {
    if (!selection.isEmpty()) return selection;
    QStringList blocks;
    if (!content.isEmpty()) blocks << content;
    for (const QJsonValue& a : attachments) {
        const QString name = a.toObject().value(QLatin1String("name")).toString();
        if (!name.isEmpty()) blocks << name;
    }
    for (const QJsonValue& f : files) {
        const QString name = f.toObject().value(QLatin1String("filename")).toString();
        if (!name.isEmpty()) blocks << name;
    }
    return blocks.join(u'\n');
}

// The subtype becomes the extension when it is 1–8 lowercase letters or digits after parameters
// are cut. For example, "image/JPEG" gives "image_42.jpg" when nowMs is 42. A subtype such as
// "x-icon", or a non-image type, falls back to png.
QString imageFileName(qint64 nowMs, const QString& mimeType) {
    QString ext = QStringLiteral("png");
    if (mimeType.startsWith(QLatin1String("image/"), Qt::CaseInsensitive)) {
        QString sub = mimeType.mid(6).toLower();
        sub = sub.left(sub.indexOf(u';') < 0 ? sub.size() : sub.indexOf(u';'));
        if (sub == QLatin1String("jpeg")) sub = QStringLiteral("jpg");
        if (sub == QLatin1String("svg+xml")) sub = QStringLiteral("svg");
        static const QRegularExpression kPlain(QStringLiteral("^[a-z0-9]{1,8}$"));
        if (kPlain.match(sub).hasMatch()) ext = sub;
    }
    return QStringLiteral("image_%1.%2").arg(nowMs).arg(ext);
}

// For a data URL, the type ends at the first ';' or ',', whichever comes first. For example,
// "data:image/PNG;base64,…" gives "image/png". An empty type, or a string with neither separator,
// gives "".
QString imageMimeOfData(const QString& data) {
    if (data.startsWith(QLatin1String("data:"))) {
        const int end = data.indexOf(u';');
        const int comma = data.indexOf(u',');
        const int stop = end >= 0 && (comma < 0 || end < comma) ? end : comma;
        return stop > 5 ? data.mid(5, stop - 5).toLower() : QString();
    }
    // Base64 signatures of the common image formats.
    if (data.startsWith(QLatin1String("iVBORw0KGgo"))) return QStringLiteral("image/png");
    if (data.startsWith(QLatin1String("/9j/"))) return QStringLiteral("image/jpeg");
    if (data.startsWith(QLatin1String("R0lGOD"))) return QStringLiteral("image/gif");
    if (data.startsWith(QLatin1String("UklGR"))) return QStringLiteral("image/webp");
    // Anything else, including web links, yields no type.
    return {};
}

// Strings that are not data URLs are returned unchanged; a data URL without a comma yields an
// empty payload.
QString base64Payload(const QString& data) {
    if (!data.startsWith(QLatin1String("data:"))) return data;
    const int comma = data.indexOf(u',');
    return comma < 0 ? QString() : data.mid(comma + 1);
}

// The order of checks decides overlaps. A MIME type of image, video or audio wins over any
// extension. Code extensions are checked before text/ types, so "main.py" sent as "text/plain" is
// "code", and "data.csv" is "sheet" rather than "doc". Names without a dot have no extension.
QString glyphKind(const QString& fileName, const QString& mimeType) {
    const QString mime = mimeType.toLower();
    const QString name = fileName.toLower();
    const QString ext = name.contains(u'.') ? name.mid(name.lastIndexOf(u'.') + 1) : QString();
    if (mime.startsWith(QLatin1String("image/"))) return QStringLiteral("image");
    if (mime.startsWith(QLatin1String("video/"))) return QStringLiteral("video");
    if (mime.startsWith(QLatin1String("audio/"))) return QStringLiteral("audio");
    if (mime == QLatin1String("application/pdf") || ext == QLatin1String("pdf")) return QStringLiteral("pdf");
    if (isArchive(name) || ext == QLatin1String("zip") || mime == QLatin1String("application/zip"))
        return QStringLiteral("archive");
    static const QStringList kSheets{"xls", "xlsx", "csv", "tsv", "ods"};
    static const QStringList kDocs{"doc", "docx", "odt", "rtf", "ppt", "pptx", "md", "txt"};
    static const QStringList kCode{"js", "ts", "py", "cpp", "h", "json", "html", "css", "sh", "xml", "yaml", "yml"};
    if (kSheets.contains(ext) || mime.contains(QLatin1String("spreadsheet")) || mime == QLatin1String("text/csv"))
        return QStringLiteral("sheet");
    if (kCode.contains(ext)) return QStringLiteral("code");
    if (kDocs.contains(ext) || mime.startsWith(QLatin1String("text/")) || mime.contains(QLatin1String("document")))
        return QStringLiteral("doc");
    return QStringLiteral("file");
}

// Uses the machine's local time zone; a zero or negative timestamp gives no text.
QString createdText(qint64 timestampMs) {
    if (timestampMs <= 0) return {};
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(timestampMs);
    return QStringLiteral("文档创建时间：") + t.toString(QStringLiteral("yyyy/MM/dd HH:mm"));
}

}  // namespace lumova::messagemenus

namespace lumova {

MessageMenus::MessageMenus(QObject* parent) : QObject(parent) {}

// Each key becomes {key, label, danger, enabled}. Only "delete" is marked dangerous and only it
// can be disabled, which happens while the message streams. For example, kind "text" while
// streaming gives copy enabled and delete disabled.
QVariantList MessageMenus::menuItems(const QString& kind, const QString& fileName, bool streaming) const {
    QVariantList list;
    for (const QString& key : messagemenus::items(messagemenus::targetFromString(kind), fileName)) {
        const bool del = key == QLatin1String("delete");
        list << QVariantMap{{QStringLiteral("key"), key},
                            {QStringLiteral("label"), messagemenus::label(key)},
                            {QStringLiteral("danger"), del},
                            {QStringLiteral("enabled"), !del || messagemenus::canDelete(streaming)}};
    }
    return list;
}

}  // namespace lumova
