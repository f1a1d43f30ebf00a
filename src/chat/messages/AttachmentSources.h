#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace lumova {

// Where a user attachment's content comes from and how it is shown: its MIME type (with a
// fallback by extension), whether it is an image, audio/video or another file, and the ordered
// sources the view tries.
namespace attachmentsources {

// The attachment's own type, or, when missing or "application/octet-stream", the type of its
// lower-cased extension (audio, video and image types); else "application/octet-stream".
QString mimeTypeOf(const QString& name, const QString& mimeType);
// Its `type` is "image" or its MIME type begins with "image/".
bool isImage(const QString& type, const QString& mimeType);
bool isMedia(const QString& mimeType);  // audio/* or video/*
// "image", "media" or "file".
QString kindOf(const QString& type, const QString& mimeType);

// A name safe to use as one path segment: "/" and "\" become "_", ".." becomes "_", every
// character other than ASCII letters and digits, CJK ideographs (U+4E00..U+9FFF), ".", "_" and
// "-" becomes "_", runs of "_" collapse to one; the result is trimmed.
QString safeName(const QString& name);

// The service's two places for an uploaded attachment, in the order they are tried:
// {base}/api/conversations/{conv}/attachments/{name} and
// {base}/api/files/download?path=workspace%2F{conv}%2Fuploads%2F{safeName}.
QStringList fallbackUrls(const QString& baseUrl, const QString& conversationId, const QString& name);

// The first source: inline `data` (when it does not begin with "http"), else `url`, else a URL in
// `data`, else the first fallback URL. `inlineData` tells whether the result is Base64 content.
struct Source {
    QString value;
    bool inlineData = false;
};
Source primarySource(const QVariantMap& attachment, const QString& baseUrl, const QString& conversationId);

}  // namespace attachmentsources
}  // namespace lumova
