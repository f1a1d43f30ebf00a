/*
 * Stateless helpers for naming and presenting archive entries: path normalization and the hiding
 * rule used while listing, extension-based MIME types and icon kinds, search matching, and the
 * displayable texts for sizes, headers and errors. normalizedEntryPath turns any stored name into
 * a relative, slash-separated path, and loneMemberName builds on it for single compressed streams.
 * The only state is in static lookup tables and patterns built on first use.
 */
#include "ArchiveRules.h"

#include "preview/engine/TextDecoding.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace lumova::preview {

namespace {

bool isDriveLetter(QStringView segment) {
    // Only an ASCII letter followed by a colon counts, as in "C:"; other two-character segments
    // ending in a colon stay as names.
    return segment.size() == 2 && segment[1] == u':' && segment[0].isLetter() && segment[0].unicode() < 128;
}

}  // namespace

namespace {

// Whether a path is already in normal form: no separator to change, no control character, no
// empty, "." or ".." segment, no drive letter. Most names are; they are kept as they are.
bool isNormalPath(const QString& raw) {
    // A second character of ':' sends any name to the slow path, even where isDriveLetter would
    // keep it.
    if (raw.isEmpty() || raw.front() == u'/' || raw.back() == u'/') return false;
    if (raw.size() >= 2 && raw[1] == u':') return false;
    qsizetype segmentStart = 0;
    const qsizetype n = raw.size();
    // The loop runs one step past the end with a virtual '/', so the last segment is checked too.
    // Example: "a/../b" fails at its second segment, and "a//b" at its empty one.
    for (qsizetype i = 0; i <= n; ++i) {
        const char16_t c = i < n ? raw[i].unicode() : u'/';
        if (c < 0x20 || c == 0x7f || c == u'\\') return false;
        if (c != u'/') continue;
        const qsizetype length = i - segmentStart;
        if (length == 0) return false;
        if (raw[segmentStart] == u'.' && (length == 1 || (length == 2 && raw[segmentStart + 1] == u'.'))) return false;
        segmentStart = i + 1;
    }
    return true;
}

}  // namespace

QString normalizedEntryPath(const QString& raw) {
    // Example: "C:\dir\.\..\f.txt" turns its backslashes into slashes, then the segments "C:",
    // ".", ".." and the empty ones are dropped, giving "dir/f.txt". ".." is dropped, not resolved,
    // so "a/../b" becomes "a/b". Control characters and DEL are removed.
    if (isNormalPath(raw)) return raw;
    QString cleaned;
    cleaned.reserve(raw.size());
    for (const QChar c : raw) {
        if (c == u'\\') cleaned += u'/';
        else if (c.unicode() >= 0x20 && c.unicode() != 0x7f) cleaned += c;
    }
    QString out;
    out.reserve(cleaned.size());
    bool first = true;
    for (const QStringView segment : QStringView(cleaned).split(u'/')) {
        if (segment.isEmpty() || segment == u"." || segment == u"..") continue;
        // The drive letter is dropped only while nothing has been kept yet; first is cleared only
        // once a segment has been appended.
        if (first && out.isEmpty() && isDriveLetter(segment)) continue;
        if (!out.isEmpty()) out += u'/';
        out += segment;
        first = false;
    }
    return out;
}

// Hidden when any segment starts with a dot, such as ".git/config" or "src/.env"; this expects a
// normalized path.
bool isHiddenEntryPath(const QString& path) {
    if (path.startsWith(u'.')) return true;
    return path.contains(QStringLiteral("/."));
}

QString entryBaseName(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

QString entryFolder(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

QString entryExtension(const QString& name) {
    // With no dot the whole name becomes the extension, so "Makefile" gives "makefile"; "a.tar.gz"
    // gives "gz".
    const qsizetype dot = name.lastIndexOf(u'.');
    return (dot < 0 ? name : name.mid(dot + 1)).toLower();
}

QString entryMimeType(const QString& name) {
    static const QHash<QString, QString> types = {
        {"txt", "text/plain"}, {"log", "text/plain"},
        {"md", "text/markdown"}, {"markdown", "text/markdown"},
        {"json", "application/json"}, {"xml", "text/xml"}, {"csv", "text/csv"},
        {"html", "text/html"}, {"htm", "text/html"}, {"css", "text/css"},
        {"js", "text/javascript"}, {"ts", "text/typescript"}, {"pdf", "application/pdf"},
        {"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"},
        {"webp", "image/webp"}, {"bmp", "image/bmp"}, {"svg", "image/svg+xml"}, {"ico", "image/x-icon"},
        {"mp3", "audio/mpeg"}, {"wav", "audio/wav"}, {"m4a", "audio/mp4"}, {"aac", "audio/aac"},
        {"mp4", "video/mp4"}, {"webm", "video/webm"}, {"mov", "video/quicktime"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"ppt", "application/vnd.ms-powerpoint"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    };
    // An unknown extension falls back to application/octet-stream, just as entryIconKind falls
    // back to "file".
    return types.value(entryExtension(name), QStringLiteral("application/octet-stream"));
}

QString entryIconKind(const QString& name) {
    static const QHash<QString, QString> kinds = {
        {"png", "image"}, {"jpg", "image"}, {"jpeg", "image"}, {"gif", "image"}, {"webp", "image"},
        {"bmp", "image"}, {"svg", "image"}, {"ico", "image"},
        {"doc", "word"}, {"docx", "word"},
        {"xls", "excel"}, {"xlsx", "excel"}, {"csv", "excel"},
        {"ppt", "powerpoint"}, {"pptx", "powerpoint"}, {"pdf", "pdf"},
        {"mp3", "audio"}, {"wav", "audio"}, {"m4a", "audio"}, {"aac", "audio"},
        {"mp4", "video"}, {"webm", "video"}, {"mov", "video"},
        {"md", "markdown"}, {"markdown", "markdown"}, {"json", "json"},
        {"html", "html"}, {"htm", "html"},
        {"js", "text"}, {"ts", "text"}, {"css", "text"}, {"xml", "text"}, {"txt", "text"}, {"log", "text"},
    };
    return kinds.value(entryExtension(name), QStringLiteral("file"));
}

QString decodeEntryName(QByteArrayView raw) {
    // Valid UTF-8 is taken as it is; other bytes are handed to decodeText.
    if (isValidUtf8(raw)) return QString::fromUtf8(raw);
    return decodeText(raw).text;
}

QString loneMemberName(const QString& archiveName) {
    static const QRegularExpression suffix(QStringLiteral("\\.(gz|gzip|xz|bz2|bzip2|lzma|lz|lz4|zst|z)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Example: "logs/app.log.GZ" gives "app.log". Only the last suffix is removed, so "a.tar.gz"
    // gives "a.tar"; a name like ".gz" empties to "data".
    QString name = entryBaseName(normalizedEntryPath(archiveName));
    name.remove(suffix);
    return name.isEmpty() ? QStringLiteral("data") : name;
}

QString normalizedQuery(const QString& query) { return query.trimmed().toLower(); }

bool entryMatches(const QString& lowerPath, const QString& normalizedQuery) {
    // An empty query matches every entry; callers pass a lowercased path and the result of
    // normalizedQuery, so the match ignores case.
    return normalizedQuery.isEmpty() || lowerPath.contains(normalizedQuery);
}

bool isArchivePasswordMessage(const QString& message, bool atExtraction) {
    static const QRegularExpression words(QStringLiteral("pass|pwd|encrypt|密码|加密"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (message.contains(words)) return true;
    // During extraction, a message containing "Unsupported block header" is also treated as about
    // the password.
    return atExtraction && message.contains(QLatin1String("Unsupported block header"), Qt::CaseInsensitive);
}

QString entrySizeText(qint64 bytes) {
    // Examples: 500 gives "1 KB" (rounded, never below 1), 1536 gives "2 KB", 1.5 MiB gives "1.5
    // MB", 12.4 MiB gives "12 MB"; zero or a negative count gives "0 B".
    constexpr qint64 kib = 1024, mib = 1024 * 1024;
    if (bytes <= 0) return QStringLiteral("0 B");
    if (bytes >= mib) {
        const double value = double(bytes) / double(mib);
        return (bytes >= 10 * mib ? QString::number(qRound64(value)) : QString::number(value, 'f', 1))
               + QStringLiteral(" MB");
    }
    return QString::number(qMax<qint64>(1, (bytes + kib / 2) / kib)) + QStringLiteral(" KB");
}

QString archiveHeaderText(bool loading, bool failed, bool passwordMode, int count) {
    // Precedence runs loading, then failed, then password mode, and only then the file count.
    if (loading) return QStringLiteral("正在读取压缩包…");
    if (failed) return QStringLiteral("无法读取压缩包");
    if (passwordMode) return QStringLiteral("加密压缩包");
    return QStringLiteral("压缩包内容 · %1 个文件").arg(count);
}

QString archiveLargeEntryToast(qint64 bytes) {
    QString size = entrySizeText(bytes);
    return QStringLiteral("文件较大（%1），请先下载压缩包后查看").arg(size);
}

QString archiveUnsupportedEncryptionText(const QString& format) {
    return QStringLiteral("暂不支持解密 %1 格式的加密压缩包，请下载后用本地解压软件打开").arg(format);
}

}  // namespace lumova::preview
