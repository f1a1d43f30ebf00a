/*
 * Turns local files into chat attachments. It picks the image or file type and the MIME type,
 * rejects files over kMaxBytes, and either embeds small files as base64 or keeps the absolute path
 * of larger ones for upload. readAttachments() runs readAttachment() for each path on the global
 * thread pool. It then delivers all results together on the GUI thread, or drops them if the
 * context object has been destroyed. The other helpers build the texts shown for sizes, errors,
 * upload progress and the reply queue, and the picker's file filter.
 */
#include "Attachments.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QMimeDatabase>
#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>

namespace lumova {

// data already holds base64, so reading it as Latin-1 loses nothing. size is sent as a JSON
// number. Empty data, serverPath and url are left out, and filePath is never written.
QJsonObject Attachment::toJson() const {
    QJsonObject o{{QStringLiteral("type"), type},
                  {QStringLiteral("name"), name},
                  {QStringLiteral("mimeType"), mimeType},
                  {QStringLiteral("size"), double(size)}};
    if (!data.isEmpty()) o.insert(QStringLiteral("data"), QString::fromLatin1(data));
    if (!serverPath.isEmpty()) o.insert(QStringLiteral("serverPath"), serverPath);
    if (!url.isEmpty()) o.insert(QStringLiteral("url"), url);
    return o;
}

namespace attachments {

// Uses binary units, with one decimal for MB and none for KB: 2048 gives "2KB", 1572864 gives
// "1.5MB" and 1023 gives "1023B".
QString formatSize(qint64 bytes) {
    constexpr qint64 kKiB = 1024;
    constexpr qint64 kMiB = 1024 * 1024;
    if (bytes >= kMiB) return QString::number(double(bytes) / double(kMiB), 'f', 1) + QStringLiteral("MB");
    if (bytes >= kKiB) return QString::number(double(bytes) / double(kKiB), 'f', 0) + QStringLiteral("KB");
    return QString::number(bytes) + QStringLiteral("B");
}

static QString suffixOf(const QString& name) {
    // Without a dot the suffix is empty. "archive.tar.gz" gives "gz", and lowercasing lets "A.PNG"
    // match.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

bool isImageName(const QString& name) {
    static const QStringList kImages{"png", "jpg", "jpeg", "gif", "webp", "bmp", "svg"};
    return kImages.contains(suffixOf(name));
}

QString typeFor(const QString& name, const QString& mimeType, Source source) {
    // An image suffix counts for every source, but an image/ MIME type counts only for picker
    // reads.
    const bool image = isImageName(name) ||
                       (source == Source::Picker && mimeType.startsWith(QLatin1String("image/")));
    return image ? QStringLiteral("image") : QStringLiteral("file");
}

QString mimeTypeForExtension(const QString& name) {
    static const QHash<QString, QString> kTypes{
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"bmp", "image/bmp"},
        {"svg", "image/svg+xml"},
        {"pdf", "application/pdf"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"txt", "text/plain"},
        {"csv", "text/csv"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"ppt", "application/vnd.ms-powerpoint"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"pptm", "application/vnd.ms-powerpoint.presentation.macroEnabled.12"},
        {"ppsx", "application/vnd.openxmlformats-officedocument.presentationml.slideshow"},
        {"zip", "application/zip"},
        {"rar", "application/vnd.rar"},
        {"7z", "application/x-7z-compressed"},
        {"tar", "application/x-tar"},
        {"gz", "application/gzip"},
        {"tgz", "application/gzip"},
        {"bz2", "application/x-bzip2"},
        {"xz", "application/x-xz"},
        {"jar", "application/java-archive"},
    };
    // Only the last suffix is looked up; an unknown or missing suffix gives
    // application/octet-stream.
    return kTypes.value(suffixOf(name), QStringLiteral("application/octet-stream"));
}

QString baseName(const QString& path) {
    // Either separator counts. With neither, cut is -1 and the whole string is returned.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

QString tooLargeText(const QString& name, qint64 size, Source source) {
    const QString text = QStringLiteral("「%1」过大（%2），聊天上传最大支持 %3")
                             .arg(name, formatSize(size), formatSize(kMaxBytes));
    // Reads from a host path get an extra prefix in front of the same text.
    return source == Source::HostPath ? QStringLiteral("文件") + text : text;
}

bool looksLikePath(const QString& text) {
    // A file URL, a POSIX absolute path, or a drive letter followed by a slash or backslash;
    // relative paths do not count.
    static const QRegularExpression kDrive(QStringLiteral("^[A-Za-z]:[/\\\\]"));
    return text.startsWith(QLatin1String("file://")) || text.startsWith(u'/') ||
           kDrive.match(text).hasMatch();
}

QStringList pickerSuffixes() {
    return {"pdf", "doc", "docx", "txt", "csv", "xlsx", "ppt", "pptx", "pptm",
            "ppsx", "md", "png", "jpg", "jpeg", "gif", "webp", "bmp", "tiff"};
}

QString pickerNameFilter() {
    QStringList globs;
    // Gives space-separated globs such as "*.pdf *.doc", the form a Qt file dialog name filter
    // takes.
    for (const QString& s : pickerSuffixes()) globs << QStringLiteral("*.") + s;
    return globs.join(u' ');
}

QString queueHeaderText(int count) {
    return QStringLiteral("正在回复，以下 %1 条消息排队中").arg(count);
}

QString queuedRowText(const QString& text, int attachmentCount) {
    // Empty text shows the attachment count instead.
    return text.isEmpty() ? QStringLiteral("[%1 个附件]").arg(attachmentCount) : text;
}

QString uploadLabel(const QString& name, int index, int total) {
    QString label = QStringLiteral("正在上传「%1」").arg(name);
    // The "index/total" counter is added only when there is more than one file.
    if (total > 1) label += QStringLiteral("（%1/%2）").arg(index).arg(total);
    return label;
}

}  // namespace attachments

AttachmentRead readAttachment(const QString& path, attachments::Source source) {
    using namespace attachments;
    // On any error only path and error are set; attachment is filled only on success.
    AttachmentRead r;
    r.path = path;
    const QString name = baseName(path);
    const QFileInfo info(path);
    // Missing paths and entries that are not regular files, such as directories, fail here.
    if (!info.exists() || !info.isFile()) {
        r.error = QStringLiteral("文件读取失败");
        return r;
    }
    const qint64 size = info.size();
    // The limit is checked against the size on disk, before anything is read.
    if (size > kMaxBytes) {
        r.error = tooLargeText(name, size, source);
        return r;
    }
    Attachment a;
    a.name = name;
    a.size = size;
    if (source == Source::HostPath) {
        // Host paths use the fixed extension table; other sources ask QMimeDatabase by extension
        // only and treat its default type as unknown.
        a.mimeType = mimeTypeForExtension(name);
    } else {
        static const QMimeDatabase db;
        const QMimeType t = db.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        a.mimeType = t.isValid() && !t.isDefault() ? t.name()
                                                   : QStringLiteral("application/octet-stream");
    }
    a.type = typeFor(name, a.mimeType, source);
    // Files above kInlineMaxBytes are never opened here; only their absolute path is kept for
    // upload.
    if (size > kInlineMaxBytes) {
        a.filePath = info.absoluteFilePath();
    } else {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            r.error = QStringLiteral("文件读取失败");
            return r;
        }
        // At most one byte beyond the inline limit: a file that grew meanwhile goes by upload.
        const QByteArray bytes = f.read(kInlineMaxBytes + 1);
        if (f.error() != QFileDevice::NoError) {
            r.error = QStringLiteral("文件读取失败");
            return r;
        }
        if (bytes.size() > kInlineMaxBytes) {
            a.filePath = info.absoluteFilePath();
        } else {
            // The size becomes the number of bytes actually read, which can differ from the
            // earlier info.size() if the file changed.
            a.size = bytes.size();
            a.data = bytes.toBase64();
        }
    }
    r.attachment = std::move(a);
    return r;
}

void readAttachments(const QStringList& paths, attachments::Source source, QObject* context,
                     std::function<void(QList<AttachmentRead>)> done) {
    // The QPointer becomes null if context is destroyed, which the GUI-thread callback checks.
    QPointer<QObject> guard(context);
    // Paths are read one by one in order, so results[i] belongs to paths[i].
    QThreadPool::globalInstance()->start([paths, source, guard, done = std::move(done)]() mutable {
        QList<AttachmentRead> results;
        results.reserve(paths.size());
        for (const QString& p : paths) results.append(readAttachment(p, source));
        // The context may go away meanwhile: it is checked on the GUI thread, where it lives.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done = std::move(done), results = std::move(results)]() mutable {
                // Posted to the application object so done runs on the GUI thread. It is skipped
                // entirely once the context is gone.
                if (guard) done(std::move(results));
            },
            Qt::QueuedConnection);
    });
}

}  // namespace lumova
