#pragma once

#include "core/ApiError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace lumova {

// A file waiting in the composer, or one attached to a sent message.
struct Attachment {
    QString type;      // "image" or "file"
    QString name;
    QString mimeType;
    QByteArray data;   // Base64 of the whole file (files up to kInlineMaxBytes); else empty
    qint64 size = 0;
    QString filePath;  // the local file of a large attachment, uploaded before sending
    QString serverPath;  // set once uploaded
    QString url;         // the service's URL of the content (history)

    bool needsUpload() const { return !filePath.isEmpty() && serverPath.isEmpty(); }
    bool isImage() const { return type == QLatin1String("image"); }
    // The record as a message keeps it (the local path stays out).
    QJsonObject toJson() const;
    bool operator==(const Attachment&) const = default;
};

// The rules by which files enter the composer.
namespace attachments {

inline constexpr qint64 kMaxBytes = 209715200;        // 200 MiB per file
inline constexpr qint64 kInlineMaxBytes = 16777216;   // above: uploaded before sending

// Where a file came from: the file picker (and anything the page itself reads), or a path the
// host handed over (system drag and drop, clipboard file paths).
enum class Source { Picker, HostPath };

// "1.5MB", "12KB", "512B" (binary units; the cap reads "200.0MB").
QString formatSize(qint64 bytes);
// By the name's extension (png, jpg, jpeg, gif, webp, bmp, svg).
bool isImageName(const QString& name);
// "image" by the name, or for picked files also by a MIME type beginning with "image/".
QString typeFor(const QString& name, const QString& mimeType, Source source);
// The MIME type of a host path by its lower-cased extension; "application/octet-stream" else.
QString mimeTypeForExtension(const QString& name);
// The last path component (after "/" or "\").
QString baseName(const QString& path);
// The refusal of a file above the cap (the host-path text starts with "文件").
QString tooLargeText(const QString& name, qint64 size, Source source);
// Clipboard text that names a file rather than being text to paste: "file://…", "/…", "C:/…",
// "C:\…".
bool looksLikePath(const QString& text);
// The picker's accepted types, as a name filter ("*.pdf *.doc …").
QStringList pickerSuffixes();
QString pickerNameFilter();

// The composer's display texts.
QString queueHeaderText(int count);
QString queuedRowText(const QString& text, int attachmentCount);
QString uploadLabel(const QString& name, int index, int total);

}  // namespace attachments

// One file read into an attachment, or the error to show for it.
struct AttachmentRead {
    QString path;
    std::optional<Attachment> attachment;
    QString error;  // the toast text when there is no attachment
};

// Reads files into attachment records on the thread pool: size check first, then Base64 of small
// files; large ones only keep their path. Results come back on the GUI thread, in the order of
// the paths, while `context` lives.
void readAttachments(const QStringList& paths, attachments::Source source, QObject* context,
                     std::function<void(QList<AttachmentRead>)> done);
// The same work, synchronously (the worker's body).
AttachmentRead readAttachment(const QString& path, attachments::Source source);

}  // namespace lumova
