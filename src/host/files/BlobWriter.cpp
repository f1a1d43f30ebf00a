/*
 * Provides the blocking disk writes: a streamed replace-on-commit write to a given path, Base64
 * decoding for bytes that arrive as text, and creation of a new file that never overwrites.
 * writeBlobToPath copies through copyChunks into a QSaveFile. writeNewFile asks uniqueFileName for
 * a name and retries when that name is taken between the check and the open.
 */
#include "BlobWriter.h"

#include "SaveLocation.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace lumova {

namespace {

// Each attempt passes nowMs + attempt, so the timestamp fallback of uniqueFileName differs on
// every try.
constexpr int kMaxNameAttempts = 32;
constexpr int kSequentialWaitMs = 30000;

WriteError copyChunks(QIODevice* source, QFileDevice& out) {
    QByteArray chunk(kWriteChunkBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source->read(chunk.data(), chunk.size());
        if (n < 0) return source->errorString();
        if (n == 0) {
            // On a sequential device a read of 0 may only mean that no data has arrived yet. The
            // loop waits up to 30 s for more, and treats atEnd or a timeout as the end.
            if (source->isSequential() && !source->atEnd() && source->waitForReadyRead(kSequentialWaitMs))
                continue;
            return std::nullopt;
        }
        if (out.write(chunk.constData(), n) != n) return out.errorString();
    }
}

}  // namespace

WriteError writeBlobToPath(const QString& path, QIODevice* source) {
    if (!source || !source->isReadable()) return QStringLiteral("内容不可读");
    QSaveFile out(path);
    // Where no temporary file can be made beside the target, QSaveFile writes straight into the
    // target instead.
    out.setDirectWriteFallback(true);
    if (!out.open(QIODevice::WriteOnly)) return out.errorString();
    if (WriteError error = copyChunks(source, out)) {
        // cancelWriting discards the temporary file, so the partial copy never replaces the
        // target.
        out.cancelWriting();
        return error;
    }
    if (!out.commit()) return out.errorString();
    return std::nullopt;
}

WriteError writeBlobToPath(const QString& path, const QByteArray& bytes) {
    QByteArray shared = bytes;  // QBuffer wants a non-const array; this shares, it does not copy
    QBuffer buffer(&shared);
    buffer.open(QIODevice::ReadOnly);
    return writeBlobToPath(path, &buffer);
}

std::optional<QByteArray> base64ToBytes(QByteArrayView base64) {
    QByteArray compact;
    compact.reserve(base64.size());
    for (char c : base64) {
        // Whitespace is stripped first because AbortOnBase64DecodingErrors would reject it.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') continue;
        compact.append(c);
    }
    auto decoded = QByteArray::fromBase64Encoding(std::move(compact),
                                                  QByteArray::Base64Encoding |
                                                      QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return std::move(decoded.decoded);
}

std::optional<QByteArray> base64ToBytes(const QString& base64) {
    for (QChar c : base64) {
        // Characters beyond ASCII are refused before toLatin1, which could not carry them
        // unchanged.
        if (c.unicode() > 0x7f) return std::nullopt;
    }
    return base64ToBytes(QByteArrayView(base64.toLatin1()));
}

NewFile writeNewFile(const QString& folder, const QString& name, const QByteArray& bytes, qint64 nowMs) {
    const QDir dir(folder);
    QString error = QStringLiteral("无法创建文件");
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const QString path = dir.filePath(uniqueFileName(folder, name, nowMs + attempt));
        QFile file(path);
        // NewOnly is O_CREAT|O_EXCL: it fails on anything already there, links included.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            error = file.errorString();
            // Only a name collision moves on to the next name; any other open failure ends at once
            // with its error.
            if (pathTaken(path)) continue;  // someone else took the name meanwhile
            return {QString(), error};
        }
        qint64 written = 0;
        while (written < bytes.size()) {
            const qint64 n = file.write(bytes.constData() + written,
                                        qMin<qint64>(kWriteChunkBytes, bytes.size() - written));
            // A zero or negative write stops the loop, and the short count then leads to the
            // cleanup below.
            if (n <= 0) break;
            written += n;
        }
        if (written == bytes.size() && file.flush()) {
            file.close();
            // close() can still fail, so the error state is checked after it.
            if (file.error() == QFileDevice::NoError) return {path, QString()};
        }
        error = file.errorString();
        file.close();
        // Only the file this call created is removed, because NewOnly guaranteed that it was new.
        file.remove();
        return {QString(), error};
    }
    return {QString(), error};
}

}  // namespace lumova
