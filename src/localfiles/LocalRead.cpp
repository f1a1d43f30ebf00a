/*
 * Serves one local read. readLocalPath cleans the agent's path, expands "~" and resolves it
 * canonically. readResolvedPath then stats the target and sends it to a directory listing, or to
 * an image, document or text reader chosen by name and extension. Every file read goes through
 * readCapped, which bounds the bytes and polls the shared cancel flag between 1 MiB chunks. The
 * outcome is a LocalReadResult, which fields and responseFrame turn into JSON. On Unix the work
 * uses POSIX calls on descriptors; elsewhere it uses the Qt file classes.
 */
#include "localfiles/LocalRead.h"

#include "formats/DocumentText.h"
#include "localfiles/LocalPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonValue>
#include <QtGlobal>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lumova::localfiles {

namespace {

// One read call per MiB, so cancellation is checked about once per MiB: a 20 MiB image takes 20
// reads and 20 polls.
constexpr qint64 kChunk = 1024 * 1024;

// A null cancel pointer means the read can never be cancelled. A relaxed load is enough because
// only the flag itself is read.
bool cancelled(const ReadOptions& o) {
    return o.cancel && o.cancel->load(std::memory_order_relaxed);
}

// QString::left returns the whole string when it is shorter than n, so short messages pass
// unchanged.
QString cut(const QString& s, int n) {
    return s.left(n);
}

QString cancelledError() {
    return QStringLiteral("读取已取消");
}

// Rounds to the nearest whole MiB, with halves rounded away from zero: 52,953,088 bytes is exactly
// 50.5 MiB and is shown as "51".
QString sizeInMiB(qint64 bytes) {
    return QString::number(std::llround(double(bytes) / (1024.0 * 1024.0)));
}

#ifdef Q_OS_UNIX
QString errnoText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}
#endif

// When `ok` is false, only `error` is meaningful. A path that is neither a directory nor a regular
// file has both flags false.
struct Status {
    bool ok = false;
    bool directory = false;
    bool regular = false;
    qint64 size = 0;
    QString error;
};

// On Unix, stat follows symbolic links, so a link to a directory reports the directory. Elsewhere
// QFileInfo is used, and an empty path is treated as missing with a fixed English message.
Status statusOf(const QString& path) {
    Status s;
#ifdef Q_OS_UNIX
    struct stat st {};
    const QByteArray encoded = QFile::encodeName(path);
    if (::stat(encoded.constData(), &st) != 0) {
        s.error = errnoText(errno);
        return s;
    }
    s.ok = true;
    s.directory = S_ISDIR(st.st_mode);
    s.regular = S_ISREG(st.st_mode);
    s.size = qint64(st.st_size);
#else
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        s.error = QStringLiteral("No such file or directory");
        return s;
    }
    s.ok = true;
    s.directory = info.isDir();
    s.regular = info.isFile();
    s.size = info.size();
#endif
    return s;
}

QString notRegularError(const QString& shownPath) {
    return QStringLiteral("只能读取普通文件或目录，这不是普通文件：%1").arg(shownPath);
}

// At most `maxBytes` of a regular file. The file is opened without blocking and checked again
// after opening, so a path swapped for a FIFO or a device in between is refused, not waited on.
bool readCapped(const QString& shownPath, const QString& fsPath, qint64 maxBytes, const ReadOptions& o,
                QByteArray* bytes, QString* error) {
#ifdef Q_OS_UNIX
    const QByteArray encoded = QFile::encodeName(fsPath);
    // The path is canonical: a last component that became a symbolic link since is refused too.
    const int fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // errno is copied at once, because the string building below may call functions that
        // overwrite it.
        const int err = errno;
        *error = QStringLiteral("无法访问路径 %1：%2").arg(shownPath, cut(errnoText(err), kFsErrorChars));
        return false;
    }
    // Closes the descriptor on every return below, whether it succeeds, fails or is cancelled.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // fstat checks the object that was actually opened, not whatever the path names now.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = notRegularError(shownPath);
        return false;
    }
    // The size at fstat time bounds the read. A 5 MiB text file with the 800 KiB cap reads 819,200
    // bytes. A file that grows after this point is read only up to its earlier size.
    const qint64 want = std::min<qint64>(maxBytes, qint64(st.st_size));
    bytes->clear();
    bytes->reserve(want);
    while (bytes->size() < want) {
        if (cancelled(o)) {
            *error = cancelledError();
            return false;
        }
        // The buffer is grown by at most one chunk and then trimmed to the count actually read, so
        // short reads simply go round the loop again.
        const qint64 step = std::min<qint64>(kChunk, want - bytes->size());
        const qsizetype at = bytes->size();
        bytes->resize(at + step);
        const ssize_t n = ::read(fd, bytes->data() + at, size_t(step));
        if (n < 0) {
            // An interrupted read is undone and retried, and it does not count as an error.
            if (errno == EINTR) {
                bytes->resize(at);
                continue;
            }
            *error = errnoText(errno);
            return false;
        }
        bytes->resize(at + n);
        if (n == 0) break;  // the file shrank
    }
    return true;
#else
    // isSequential refuses pipes and devices. The capped content is then fetched with a single
    // read.
    QFile file(fsPath);
    if (!file.open(QIODevice::ReadOnly) || file.isSequential()) {
        *error = notRegularError(shownPath);
        return false;
    }
    *bytes = file.read(std::min(maxBytes, file.size()));
    return true;
#endif
}

// Sizes are stored as doubles because JSON numbers are doubles. An empty name is shown as "?".
QJsonObject entry(const QString& name, bool directory, std::optional<qint64> size) {
    QJsonObject e{{QStringLiteral("name"), name.isEmpty() ? QStringLiteral("?") : name},
                  {QStringLiteral("type"), directory ? QStringLiteral("目录") : QStringLiteral("文件")}};
    if (size) e.insert(QStringLiteral("size"), double(*size));
    return e;
}

LocalReadResult listDirectory(const QString& shownPath, const QString& fsPath, const ReadOptions& o) {
    QJsonArray list;
#ifdef Q_OS_UNIX
    const QByteArray encoded = QFile::encodeName(fsPath);
    // O_DIRECTORY together with O_NOFOLLOW refuses a non-directory or a final symbolic link. Once
    // fdopendir succeeds, the descriptor belongs to the DIR and closedir releases it; when
    // fdopendir fails, it is closed by hand.
    const int dfd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    DIR* dir = dfd >= 0 ? ::fdopendir(dfd) : nullptr;
    if (!dir) {
        const int err = errno;
        if (dfd >= 0) ::close(dfd);
        return LocalReadResult::failure(
            cut(QStringLiteral("无法访问路径 %1：%2").arg(shownPath, cut(errnoText(err), kFsErrorChars)),
                kErrorChars));
    }
    // Listing stops at kMaxListEntries (200) in readdir order, and the result says nothing about
    // the entries left out.
    while (list.size() < kMaxListEntries) {
        if (cancelled(o)) {
            ::closedir(dir);
            return LocalReadResult::failure(cancelledError());
        }
        errno = 0;
        const dirent* d = ::readdir(dir);
        if (!d) break;
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
        struct stat st {};
        const QString name = QFile::decodeName(d->d_name);
        // Flags 0 make fstatat follow links. A link to a directory is listed as a directory, and a
        // link whose target cannot be stat'ed becomes a file without a size.
        if (::fstatat(::dirfd(dir), d->d_name, &st, 0) == 0) {
            const bool isDir = S_ISDIR(st.st_mode);
            list.append(entry(name, isDir, isDir ? std::nullopt : std::optional<qint64>(st.st_size)));
        } else {
            list.append(entry(name, false, std::nullopt));  // a dangling link
        }
    }
    ::closedir(dir);
#else
    // Hidden and system entries are included, as on Unix.
    QDirIterator it(fsPath, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (list.size() < kMaxListEntries && it.hasNext()) {
        if (cancelled(o)) return LocalReadResult::failure(cancelledError());
        it.next();
        const QFileInfo info = it.fileInfo();
        list.append(entry(info.fileName(), info.isDir(),
                          info.isDir() || !info.exists() ? std::nullopt : std::optional<qint64>(info.size())));
    }
#endif
    LocalReadResult r;
    r.ok = true;
    r.hasList = true;
    r.list = list;
    return r;
}

// kTextReadBytes is 819,200 bytes, which is 4 bytes for each of the 204,800 characters that can be
// shown (UTF-8 needs at most 4 bytes per character).
LocalReadResult readText(const QString& shownPath, const QString& fsPath, qint64 size, const ReadOptions& o) {
    QByteArray bytes;
    QString error;
    if (!readCapped(shownPath, fsPath, kTextReadBytes, o, &bytes, &error))
        return LocalReadResult::failure(cut(error, kErrorChars));
    const QString text = QString::fromUtf8(bytes);
    LocalReadResult r;
    r.ok = true;
    // Compares the file's byte size with the character limit. For a 300,000-byte file, k =
    // llround(300000 / 1024) = 293, and the first 204,800 characters are followed by the note.
    if (size > kTextLimit) {
        const qint64 k = std::llround(double(size) / 1024.0);
        r.content = text.left(kTextLimit) + u'\n' +
                    QStringLiteral("…[文件较大（%1KB），仅展示前 200KB]").arg(k);
    } else {
        r.content = text;
    }
    return r;
}

LocalReadResult readDocument(const QString& shownPath, const QString& fsPath, const QString& name,
                             const QString& ext, qint64 size, const ReadOptions& o) {
    // The stat size is checked before anything is read. readCapped then applies the same 50 MiB
    // cap in case the file grew in between.
    if (size > formats::kMaxDocumentBytes)
        return LocalReadResult::failure(
            QStringLiteral("文档过大（%1MB），超过 50MB 上限：%2").arg(sizeInMiB(size), name));
    QByteArray bytes;
    QString error;
    if (!readCapped(shownPath, fsPath, formats::kMaxDocumentBytes, o, &bytes, &error))
        return LocalReadResult::failure(cut(error, kErrorChars));
    // Failures are checked in a fixed order: format unsupported, extraction error, then text that
    // is empty after trimming.
    const formats::DocumentTextResult doc = formats::extractDocumentText(bytes, ext, o.cancel);
    if (!doc.supported) return LocalReadResult::failure(QStringLiteral("暂不支持解析 %1 文档").arg(ext));
    if (!doc.error.isEmpty()) return LocalReadResult::failure(cut(doc.error, kErrorChars));
    if (doc.text.trimmed().isEmpty())
        return LocalReadResult::failure(
            QStringLiteral("文档没有可提取的文本（可能是扫描件/加密文件）：%1").arg(name));
    LocalReadResult r;
    r.ok = true;
    r.content = documentContent(name, doc.text);
    return r;
}

LocalReadResult readImage(const QString& shownPath, const QString& fsPath, const QString& name,
                          const QString& ext, qint64 size, const ReadOptions& o) {
    // The bytes go straight into uploadBytes. No content is set, so fields() reports only ok until
    // the caller fills `url`.
    if (size > kMaxImageBytes)
        return LocalReadResult::failure(
            QStringLiteral("图片过大（%1MB），超过 20MB 上限：%2").arg(sizeInMiB(size), name));
    LocalReadResult r;
    QString error;
    if (!readCapped(shownPath, fsPath, kMaxImageBytes, o, &r.uploadBytes, &error))
        return LocalReadResult::failure(cut(error, kErrorChars));
    r.ok = true;
    r.needsUpload = true;
    r.uploadName = name;
    r.uploadMime = imageMimeType(ext);
    return r;
}

}  // namespace

// Matched against extensionOf output, which is lower-cased, so ".TXT" counts as ".txt".
const QStringList& textExtensions() {
    static const QStringList kinds = {
        ".txt", ".md",  ".markdown", ".json", ".jsonc", ".csv", ".tsv",  ".log",   ".xml", ".html",
        ".htm", ".yaml", ".yml",     ".toml", ".ini",   ".conf", ".env", ".js",    ".mjs", ".cjs",
        ".ts",  ".tsx", ".jsx",      ".py",   ".java",  ".go",  ".rs",   ".c",     ".h",   ".cpp",
        ".hpp", ".cs",  ".php",      ".rb",   ".swift", ".kt",  ".css",  ".scss",  ".less", ".sql",
        ".sh",  ".bash", ".zsh",     ".ps1",  ".bat",   ".vue", ".svelte"};
    return kinds;
}

// Matches the suffix of the whole lower-cased name, so "A.PNG" is an image. The dot is part of
// each suffix.
bool isImageName(const QString& name) {
    static const QStringList kinds = {".png", ".jpg", ".jpeg", ".gif", ".webp", ".bmp", ".svg"};
    const QString lower = name.toLower();
    for (const QString& k : kinds)
        if (lower.endsWith(k)) return true;
    return false;
}

// Any extension not listed, ".png" included, falls back to "image/png".
QString imageMimeType(const QString& extension) {
    if (extension == QLatin1String(".jpg") || extension == QLatin1String(".jpeg")) return QStringLiteral("image/jpeg");
    if (extension == QLatin1String(".gif")) return QStringLiteral("image/gif");
    if (extension == QLatin1String(".webp")) return QStringLiteral("image/webp");
    if (extension == QLatin1String(".bmp")) return QStringLiteral("image/bmp");
    if (extension == QLatin1String(".svg")) return QStringLiteral("image/svg+xml");
    return QStringLiteral("image/png");
}

LocalReadResult LocalReadResult::failure(const QString& error) {
    LocalReadResult r;
    r.error = error;
    return r;
}

// When ok, only the first of list, url or content is included. A picture still waiting for upload
// and without a url yields only "ok": true.
QJsonObject LocalReadResult::fields() const {
    QJsonObject o{{QStringLiteral("ok"), ok}};
    if (ok) {
        if (hasList) o.insert(QStringLiteral("list"), list);
        else if (!url.isEmpty()) o.insert(QStringLiteral("url"), url);
        else if (!needsUpload) o.insert(QStringLiteral("content"), content);
    } else {
        o.insert(QStringLiteral("error"), error);
    }
    return o;
}

QJsonObject LocalReadResult::responseFrame(const QString& id) const {
    QJsonObject o = fields();
    o.insert(QStringLiteral("type"), QStringLiteral("local_read_response"));
    o.insert(QStringLiteral("id"), id);
    return o;
}

QString toolPath(const QString& agentPath, const QString& home) {
    return expandHome(cleanLocalPath(agentPath), home);
}

QString canonicalLocalPath(const QString& path) {
    if (path.isEmpty()) return {};
    return QFileInfo(path).canonicalFilePath();
}

QString capDocumentText(const QString& text) {
    if (text.size() <= kTextLimit) return text;
    const qint64 k = std::llround(double(text.size()) / 1024.0);
    return text.left(kTextLimit) + u'\n' + QStringLiteral("…[内容较大（%1KB），仅展示前 200KB]").arg(k);
}

QString documentContent(const QString& name, const QString& text) {
    return QStringLiteral("【%1 解析结果】").arg(name) + u'\n' + capDocumentText(text);
}

// An empty extension is shown as "该" in place of a name.
QString unsupportedFormatError(const QString& extension) {
    return QStringLiteral("暂不支持解析 %1 格式。可读取文本类文件，或 docx/pdf/xlsx/pptx；也可以让用户把文件拖进对话上传。")
        .arg(extension.isEmpty() ? QStringLiteral("该") : extension);
}

LocalReadResult readLocalPath(const QString& path, const QString& kind, const ReadOptions& options) {
    const QString shown = toolPath(path, options.home);
    const QString canonical = canonicalLocalPath(shown);
    // When canonical resolution yields an empty string, the cleaned path is opened as it stands.
    return readResolvedPath(shown, canonical.isEmpty() ? shown : canonical, kind, options);
}

LocalReadResult readResolvedPath(const QString& shownPath, const QString& fsPath, const QString& kind,
                                 const ReadOptions& options) {
    // The order matters: cancellation, then stat, then kind. A directory is refused for reading
    // and a non-directory for listing before any file is opened.
    if (cancelled(options)) return LocalReadResult::failure(cancelledError());
    const Status st = statusOf(fsPath);
    if (!st.ok)
        return LocalReadResult::failure(
            QStringLiteral("无法访问路径 %1：%2").arg(shownPath, cut(st.error, kFsErrorChars)));
    if (kind == QLatin1String("list")) {
        if (!st.directory) return LocalReadResult::failure(QStringLiteral("这不是目录：%1").arg(shownPath));
        return listDirectory(shownPath, fsPath, options);
    }
    if (st.directory)
        return LocalReadResult::failure(QStringLiteral("这是一个目录，请用 kind=list 列出内容：%1").arg(shownPath));
    if (!st.regular) return LocalReadResult::failure(notRegularError(shownPath));
    const QString name = nameOfPath(shownPath);
    const QString ext = extensionOf(name);
    // Images are recognised by the name's suffix and come first, then documents and text by
    // extension. Anything else gets the unsupported-format error.
    if (isImageName(name)) return readImage(shownPath, fsPath, name, ext, st.size, options);
    if (formats::isDocumentExtension(ext)) return readDocument(shownPath, fsPath, name, ext, st.size, options);
    if (textExtensions().contains(ext)) return readText(shownPath, fsPath, st.size, options);
    return LocalReadResult::failure(unsupportedFormatError(ext));
}

}  // namespace lumova::localfiles
