#include "localfiles/LocalPaths.h"

#include <QByteArray>
#include <QStringDecoder>

#include <algorithm>

namespace lumova::localfiles {

namespace {

// Returns -1 for anything that is not an ASCII hex digit.
int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

bool isAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isAsciiAlnum(QChar c) {
    return isAsciiLetter(c) || (c.unicode() >= '0' && c.unicode() <= '9');
}

// Strict percent-decoding: every "%" starts two hex digits, and the bytes they stand for are
// UTF-8. Characters outside escapes stay as they are.
bool percentDecode(const QString& text, QString* out) {
    QString result;
    result.reserve(text.size());
    // Consecutive escapes are collected and decoded together, so "%C3%A9" becomes one "é" rather
    // than two broken halves; flush runs before each literal character and at the end.
    QByteArray bytes;  // a run of escaped bytes, decoded together
    auto flush = [&]() {
        if (bytes.isEmpty()) return true;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder(bytes);
        // Invalid UTF-8 fails the whole decode.
        if (decoder.hasError()) return false;
        result += decoded;
        bytes.clear();
        return true;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            if (!flush()) return false;
            result += text[i];
            continue;
        }
        // A "%" needs two more characters: "%4" at the end fails.
        if (i + 2 >= text.size()) return false;
        const int hi = hexValue(text[i + 1]);
        const int lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        // "%2F" gives 2 * 16 + 15 = 47, the byte for "/".
        bytes.append(char(hi * 16 + lo));
        i += 2;
    }
    if (!flush()) return false;
    *out = result;
    return true;
}

// Removes every trailing slash, so "/" becomes empty.
QString withoutTrailingSlashes(QString p) {
    qsizetype end = p.size();
    while (end > 0 && p[end - 1] == u'/') --end;
    p.truncate(end);
    return p;
}

}  // namespace

QString cleanLocalPath(const QString& path) {
    QString p = path.trimmed();
    if (p.size() >= 2) {
        const QChar first = p.front();
        // Only a matching quote at both ends is stripped: "'/tmp/a'" becomes "/tmp/a".
        if ((first == u'"' || first == u'\'') && p.back() == first) p = p.mid(1, p.size() - 2).trimmed();
    }
    if (p.startsWith(QLatin1String("file://"))) {
        const QString rest = p.mid(7);
        QString decoded;
        p = percentDecode(rest, &decoded) ? decoded : rest;
    }
    return p;
}

QString normalizeGrantPath(const QString& path) {
    QString p = cleanLocalPath(path);
    p.replace(u'\\', u'/');
    p = withoutTrailingSlashes(p);
    // "C:/Users" becomes "c:/Users", so drive letters compare equal in either case.
    if (p.size() > 1 && isAsciiLetter(p[0]) && p[1] == u':') p[0] = p[0].toLower();
    return p;
}

QString expandHome(const QString& cleanedPath, const QString& home) {
    if (cleanedPath == QLatin1String("~")) return home;
    if (cleanedPath.startsWith(QLatin1String("~/")) || cleanedPath.startsWith(QLatin1String("~\\"))) {
        // Trailing separators of home are dropped, so "~/a" with home "/home/u/" gives
        // "/home/u/a".
        qsizetype end = home.size();
        while (end > 0 && (home[end - 1] == u'/' || home[end - 1] == u'\\')) --end;
        return home.left(end) + cleanedPath.mid(1);
    }
    return cleanedPath;
}

QString nameOfPath(const QString& path) {
    // lastIndexOf gives -1 when there is no separator, so the whole path is the name.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QString name = path.mid(cut + 1);
    return name.isEmpty() ? QStringLiteral("file") : name;
}

QString extensionOf(const QString& name) {
    // The extension is the trailing run of ASCII letters and digits after a dot, lower-cased:
    // "Report.PDF" gives ".pdf"; "README" and "name." give empty.
    qsizetype i = name.size();
    while (i > 0 && isAsciiAlnum(name[i - 1])) --i;
    if (i == name.size() || i == 0 || name[i - 1] != u'.') return {};
    return name.mid(i - 1).toLower();
}

QString parentForGrant(const QString& path) {
    QString p = path;
    p.replace(u'\\', u'/');
    p = withoutTrailingSlashes(p);
    const qsizetype slash = p.lastIndexOf(u'/');
    const qsizetype scheme = p.indexOf(QLatin1String("://"));
    // "/a" gives "/"; a path with no slash stays as it is.
    if (slash == 0) return QStringLiteral("/");
    if (slash > 0 && (scheme < 0 || slash > scheme + 2)) return p.left(slash);
    return p;
}

bool hasDotComponent(QStringView path) {
    qsizetype start = 0;
    // start may equal size, so a trailing empty component is checked too.
    while (start <= path.size()) {
        qsizetype end = path.indexOf(u'/', start);
        if (end < 0) end = path.size();
        const QStringView part = path.sliced(start, end - start);
        if (part == u"." || part == u"..") return true;
        start = end + 1;
    }
    return false;
}

bool grantCovers(const QString& grant, const QString& path) {
    // A path with "." or ".." is never covered, so "/a/../etc" cannot pass as lying under "/a".
    if (hasDotComponent(path)) return false;
    if (path == grant) return true;
    // The next character must be "/", so "/a/b" does not cover "/a/bc".
    return path.size() > grant.size() && path.startsWith(grant) && path[grant.size()] == u'/';
}

bool isForbiddenGrant(const QString& directory, const QStringList& homes) {
    const QString d = normalizeGrantPath(directory);
    if (d.isEmpty() || d == QLatin1String("/")) return true;
    if (d.size() == 2 && isAsciiLetter(d[0]) && d[1] == u':') return true;  // "c:" (was "C:\")
    for (const QString& home : homes) {
        const QString h = normalizeGrantPath(home);
        if (h.isEmpty()) continue;
        // With home "/home/u", "/home" and "/home/u" are forbidden while "/home/u/docs" is
        // allowed.
        if (grantCovers(d, h)) return true;  // the home folder or a folder above it
    }
    return false;
}

}  // namespace lumova::localfiles
