#pragma once

#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

namespace lumova {

// The context menu of a message: which items it offers for what was right-clicked, the text
// "复制" copies, and the names given to images saved or shared from it.
namespace messagemenus {

// What the click landed on.
enum class Target { Text, Image, Media, File };
Target targetFromString(const QString& kind);  // "text", "image", "media", anything else "file"

// Item keys in menu order: "preview", "copy", "download", "share", "delete".
//   text:  copy, delete (delete disabled while the message streams: see canDelete)
//   image: preview, copy, download, share
//   media: preview, download, share
//   file:  preview (not for archives), download, share
QStringList items(Target target, const QString& fileName);
// The item's label ("预览", "复制", "下载", "分享…", "删除").
QString label(const QString& item);
bool canDelete(bool isStreaming);

// rar, 7z, tar, gz, bz2, xz, tgz, jar (case-insensitive; zip is not one of them: it previews).
bool isArchive(const QString& fileName);

// What "复制" on message text copies: the selected text when there is one, else the content, the
// attachment names and the delivered file names, each non-empty block on its own line.
QString copyText(const QString& selection, const QString& content, const QJsonArray& attachments,
                 const QJsonArray& files);

// "image_{ms}.{ext}" with the extension from the image's MIME type ("jpeg" written "jpg"),
// "png" when the type is unknown.
QString imageFileName(qint64 nowMs, const QString& mimeType = {});
// The MIME type of inline image data ("data:image/webp;base64,…" or raw Base64 of PNG, JPEG, GIF
// or WebP); "" when not recognisable.
QString imageMimeOfData(const QString& data);
// A data URL's payload, or the text itself when it is not a data URL.
QString base64Payload(const QString& data);

// The glyph of a file card: "image", "video", "audio", "pdf", "archive", "sheet", "doc", "code"
// or "file", by MIME type and then by extension.
QString glyphKind(const QString& fileName, const QString& mimeType);
// "文档创建时间：YYYY/MM/DD HH:MM" in local time; "" without a time.
QString createdText(qint64 timestampMs);

}  // namespace messagemenus

// The rules above for QML.
class MessageMenus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit MessageMenus(QObject* parent);
    static MessageMenus* create(QQmlEngine*, QJSEngine*) { return new MessageMenus(nullptr); }

    // [{key, label, danger, enabled}] for the menu of `kind` ("text", "image", "media", "file").
    Q_INVOKABLE QVariantList menuItems(const QString& kind, const QString& fileName, bool streaming) const;
    Q_INVOKABLE bool isArchive(const QString& fileName) const { return messagemenus::isArchive(fileName); }
    Q_INVOKABLE QString glyphKind(const QString& name, const QString& mime) const {
        return messagemenus::glyphKind(name, mime);
    }
    Q_INVOKABLE QString createdText(double timestampMs) const { return messagemenus::createdText(qint64(timestampMs)); }
};

}  // namespace lumova
