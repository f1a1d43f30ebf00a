// Uploads: multipart bodies streamed straight to disk, never held in memory.
#include "Router.h"
#include "Secrets.h"
#include "ServiceState.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QUrl>

#include <memory>

namespace lumova::service {

namespace {

// Multipart framing around the file (boundaries, part headers) on top of the size cap.
constexpr qint64 kFramingAllowance = 1024 * 1024;
// How much of an oversized body is still read (and thrown away) so the client sees the 413.
constexpr qint64 kDrainAllowance = 256LL * 1024 * 1024;
// Small form fields besides the file.
constexpr qint64 kMaxOtherParts = 1024 * 1024;
// Limit in UTF-8 bytes for a stored file name, extension included.
constexpr int kMaxNameBytes = 200;

const QString kTooLarge = QStringLiteral("文件过大");
const QString kBadRequest = QStringLiteral("请求格式错误");

// The file's own name, made safe to use as one path component: no folders, no control or
// reserved characters, no leading dots, at most kMaxNameBytes bytes of UTF-8 (extension kept).
QString sanitizeFileName(const QString& raw) {
    // Backslashes become slashes so both path styles are stripped to their last component; e.g.
    // "dir\\sub\\a.txt" → "a.txt".
    QString name = raw;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    QString clean;
    for (const QChar c : std::as_const(name)) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) continue;
        if (QStringLiteral(":*?\"<>|").contains(c)) {
            clean += QLatin1Char('_');
            continue;
        }
        clean += c;
    }
    clean = clean.trimmed();
    while (clean.startsWith(QLatin1Char('.'))) clean.remove(0, 1);
    if (clean.isEmpty()) return QStringLiteral("file");
    if (clean.toUtf8().size() > kMaxNameBytes) {
        // The extension (up to 16 characters) is kept and the base is shortened one UTF-16 unit at
        // a time; e.g. a 250-byte name ending ".pdf" keeps a base of at most 196 bytes.
        const QString ext = QFileInfo(clean).suffix().left(16);
        QString base = ext.isEmpty() ? clean : clean.left(clean.size() - ext.size() - 1);
        const int extBytes = ext.isEmpty() ? 0 : int(ext.toUtf8().size()) + 1;
        while (!base.isEmpty() && base.toUtf8().size() + extBytes > kMaxNameBytes) base.chop(1);
        // Drops a high surrogate left without its pair by the chopping.
        if (base.size() > 0 && base.back().isHighSurrogate()) base.chop(1);
        clean = ext.isEmpty() ? base : base + QLatin1Char('.') + ext;
    }
    return clean;
}

// The extension decides first; a default (unknown) match falls through to the client's declared
// type, used only if it has a type/subtype shape, else application/octet-stream.
QString mimeTypeFor(const QString& name, const std::string& declared) {
    static const QMimeDatabase db;
    const QMimeType byName = db.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (byName.isValid() && !byName.isDefault()) return byName.name();
    static const QRegularExpression token(QStringLiteral("^[A-Za-z0-9.+-]+/[A-Za-z0-9.+-]+$"));
    const QString given = QString::fromStdString(declared).trimmed().toLower();
    if (token.match(given).hasMatch()) return given;
    return QStringLiteral("application/octet-stream");
}

// Receives the multipart field "file" into the uploads folder. Answers the request itself on
// failure and returns nothing then.
std::optional<UploadRecord> receiveFile(Call& call, ServiceState& state, const QString& sessionId) {
    const auto& req = call.req;
    // A body that is not multipart is still read up to the small-field limit; if that fails, the
    // connection is closed after the 400.
    if (!call.reader || !req.is_multipart_form_data()) {
        if (call.reader && !Router::drain(req, *call.reader, kMaxOtherParts))
            Router::closeAfter(call.res);
        call.fail(400, kBadRequest);
        return std::nullopt;
    }
    const qint64 cap = state.options().maxUploadBytes;
    // Refuses from the declared length alone when even draining the excess would exceed its
    // allowance.
    if (Router::contentLength(req) > cap + kFramingAllowance + kDrainAllowance) {
        // Far too big to be worth reading at all.
        Router::closeAfter(call.res);
        call.fail(413, kTooLarge);
        return std::nullopt;
    }

    UploadRecord record;
    record.id = randomHex(16);
    // Each upload gets its own folder named after its id, so equal file names from different
    // uploads do not collide.
    const QString folder = QDir(state.options().uploadsDir).filePath(record.id);
    std::unique_ptr<QFile> file;
    bool inFile = false;    // the current part is the file being stored
    bool haveFile = false;  // a "file" part was seen (later ones are ignored)
    bool tooLarge = false;
    bool writeFailed = false;
    qint64 otherBytes = 0;
    qint64 discarded = 0;
    std::string declaredType;

    const bool ok = (*call.reader)(
        [&](const httplib::MultipartFormData& part) {
            // Only the first part named "file" is stored; fields and later file parts go through
            // the counting branch below.
            inFile = !haveFile && part.name == "file";
            if (!inFile) return true;
            haveFile = true;
            record.name = sanitizeFileName(QString::fromStdString(part.filename));
            declaredType = part.content_type;
            if (!QDir().mkpath(folder)) {
                writeFailed = true;
                return false;
            }
            file = std::make_unique<QFile>(QDir(folder).filePath(record.name));
            // NewOnly fails rather than overwriting an existing file.
            if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                writeFailed = true;
                return false;
            }
            return true;
        },
        [&](const char* data, size_t n) {
            if (!inFile || tooLarge) {
                // Other fields are small; the rest of a refused file is read and dropped.
                qint64& count = tooLarge ? discarded : otherBytes;
                count += qint64(n);
                // Returning false stops reading the body, which leaves ok false and closes the
                // connection.
                return count <= (tooLarge ? kDrainAllowance : kMaxOtherParts);
            }
            // Past the cap the file is closed and the rest is drained instead of aborting, so the
            // client can still read the 413.
            if (record.size + qint64(n) > cap) {
                tooLarge = true;
                file->close();
                return true;
            }
            record.size += qint64(n);
            if (file->write(data, qint64(n)) != qint64(n)) {
                writeFailed = true;
                return false;
            }
            return true;
        });

    if (file) file->close();
    // Any failure removes the whole folder, partial file included; the 413 takes precedence over a
    // write failure, then the 400 cases.
    const bool keep = ok && haveFile && !tooLarge && !writeFailed;
    if (!keep) {
        QDir(folder).removeRecursively();
        if (!ok) Router::closeAfter(call.res);
        if (tooLarge)
            call.fail(413, kTooLarge);
        else if (writeFailed)
            call.fail(500, QStringLiteral("文件保存失败"));
        else
            call.fail(400, haveFile ? kBadRequest : QStringLiteral("缺少文件"));
        return std::nullopt;
    }
    record.userId = call.userId;
    record.sessionId = sessionId;
    record.mimeType = mimeTypeFor(record.name, declaredType);
    record.serverPath = QStringLiteral("uploads/%1/%2").arg(record.id, record.name);
    state.recordUpload(record);
    return record;
}

}  // namespace

void addFileRoutes(Router& router, ServiceState& state) {
    router.addStreaming("POST", "/api/files/chat-upload", Access::User, [&state](Call& call) {
        // The chat variant ties the upload to the session named in the query and answers with the
        // stored path rather than a URL.
        const auto record = receiveFile(call, state, call.query("sessionId"));
        if (!record) return;
        call.reply(200, QJsonObject{{QStringLiteral("serverPath"), record->serverPath},
                                    {QStringLiteral("size"), double(record->size)},
                                    {QStringLiteral("mimeType"), record->mimeType}});
    });

    router.addStreaming("POST", "/api/files/upload", Access::User, [&state](Call& call) {
        const auto record = receiveFile(call, state, QString());
        if (!record) return;
        const QString url = QStringLiteral("%1/api/files/uploads/%2/%3")
                                .arg(state.baseUrl(), record->id,
                                     QString::fromUtf8(QUrl::toPercentEncoding(record->name)));
        call.reply(200, QJsonObject{{QStringLiteral("url"), url}});
    });

    // An uploaded file, for its owner. Range requests are answered by httplib.
    router.add(
        "GET", "/api/files/uploads/([0-9a-f]{32})/([^/]+)", Access::User, [&state](Call& call) {
            const auto record = state.upload(call.args.value(0));
            // A missing record, another user's upload and a wrong name all get the same 404.
            if (!record || record->userId != call.userId || record->name != call.args.value(1))
                return call.fail(404, QStringLiteral("文件不存在"));
            const QString path = QDir(state.options().uploadsDir)
                                     .filePath(record->id + QLatin1Char('/') + record->name);
            // Shared ownership keeps the file open for as long as httplib holds the content
            // provider.
            auto file = std::make_shared<QFile>(path);
            if (!file->open(QIODevice::ReadOnly))
                return call.fail(404, QStringLiteral("文件不存在"));
            call.res.set_content_provider(
                size_t(file->size()), record->mimeType.toStdString(),
                [file](size_t offset, size_t length, httplib::DataSink& sink) {
                    // Reads at most 256 KiB per call; a failed seek, a read of zero bytes or a
                    // failed sink write returns false and ends the response.
                    QByteArray chunk(qsizetype(std::min<size_t>(length, 256 * 1024)),
                                     Qt::Uninitialized);
                    if (!file->seek(qint64(offset))) return false;
                    const qint64 n = file->read(chunk.data(), chunk.size());
                    return n > 0 && sink.write(chunk.constData(), size_t(n));
                });
        });
}

}  // namespace lumova::service
