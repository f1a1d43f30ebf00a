/*
 * Turns the update endpoint's JSON body into a ReleaseManifest for one platform target. It also
 * supplies the helpers the updater uses around that manifest: the target name of the running
 * build, the rule for which URLs may carry an update, and the check that a signature's trusted
 * comment names the release. parse validates one member after another and stops at the first
 * problem, writing a message through the optional error pointer.
 */
#include "ReleaseManifest.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSysInfo>

#include <cmath>

namespace lumova {

namespace {

// Writes the message only when the caller passed a pointer, and returns false. Call sites can then
// write `return fail(...), std::nullopt` and yield the empty optional through the comma operator.
bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

// An optional text member: absent or null is nullopt; any other non-text type is an error.
bool optionalText(const QJsonObject& o, const QString& key, std::optional<QString>* out, QString* error) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) return true;
    if (!v.isString()) return fail(error, QStringLiteral("更新清单的 %1 类型不正确").arg(key));
    *out = v.toString();
    return true;
}

}  // namespace

std::optional<ReleaseManifest> ReleaseManifest::parse(const QByteArray& body, const QString& target, QString* error) {
    // The size cap of kMaxBytes (1 MiB) is applied before any JSON parsing work is done on the
    // body.
    if (body.size() > kMaxBytes) return fail(error, QStringLiteral("更新清单过大")), std::nullopt;
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    // Well-formed JSON that is an array or a scalar is refused too, because only an object can
    // carry the members.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return fail(error, QStringLiteral("更新清单无法解析")), std::nullopt;
    const QJsonObject o = doc.object();
    ReleaseManifest m;
    const QJsonValue version = o.value(u"version");
    if (!version.isString()) return fail(error, QStringLiteral("更新清单的 version 类型不正确")), std::nullopt;
    m.versionText = version.toString().trimmed();
    // SemVer::parse trims the text again and accepts a leading v, so " v1.2.0 " parses here.
    const auto semver = SemVer::parse(m.versionText);
    if (!semver) return fail(error, QStringLiteral("更新清单的版本号无效：%1").arg(m.versionText.left(64))), std::nullopt;
    m.version = *semver;
    // The prefix goes only after a successful parse, so "v1.2.0" is announced as "1.2.0". That
    // form is what trustedCommentNames matches and what the UI is shown.
    if (m.versionText.startsWith(u'v') || m.versionText.startsWith(u'V')) m.versionText.remove(0, 1);
    if (!optionalText(o, QStringLiteral("notes"), &m.notes, error)) return std::nullopt;
    if (!optionalText(o, QStringLiteral("pub_date"), &m.pubDate, error)) return std::nullopt;
    // Over-long notes are cut to kMaxNotesChars (65536 characters) rather than rejected.
    if (m.notes && m.notes->size() > kMaxNotesChars) m.notes = m.notes->left(kMaxNotesChars);
    const QJsonValue platforms = o.value(u"platforms");
    if (!platforms.isObject()) return fail(error, QStringLiteral("更新清单的 platforms 类型不正确")), std::nullopt;
    // Only the entry named by target is read, so a malformed entry for another platform does not
    // fail the parse.
    const QJsonValue entry = platforms.toObject().value(target);
    // An absent target and a wrong-typed entry get different messages, so a missing build can be
    // told apart from a broken manifest.
    if (entry.isUndefined()) return fail(error, QStringLiteral("更新清单中没有 %1 平台的安装包").arg(target)), std::nullopt;
    if (!entry.isObject()) return fail(error, QStringLiteral("更新清单中 %1 平台的条目类型不正确").arg(target)), std::nullopt;
    const QJsonObject e = entry.toObject();
    const QJsonValue url = e.value(u"url");
    const QJsonValue signature = e.value(u"signature");
    if (!url.isString() || !signature.isString())
        return fail(error, QStringLiteral("更新清单中 %1 平台的 url 或 signature 类型不正确").arg(target)), std::nullopt;
    // The scheme is not checked here; isAllowedUpdateUrl is applied to this URL before the
    // download starts.
    m.url = QUrl(url.toString(), QUrl::StrictMode);
    if (!m.url.isValid() || m.url.isRelative() || m.url.host().isEmpty())
        return fail(error, QStringLiteral("更新清单中的下载地址无效")), std::nullopt;
    m.signature = signature.toString().toUtf8();
    if (m.signature.isEmpty()) return fail(error, QStringLiteral("更新清单中缺少签名")), std::nullopt;
    const QJsonValue size = e.value(u"size");
    if (!size.isUndefined() && !size.isNull()) {
        // A JSON number is required. For example, 123 gives size 123, while 12.5, -1 or "123" are
        // refused. The 9.0e15 limit keeps values below 2^53, where a double still holds every
        // whole number exactly.
        const double d = size.toDouble(-1);
        if (!size.isDouble() || d < 0 || d != std::floor(d) || d > 9.0e15)
            return fail(error, QStringLiteral("更新清单中的 size 类型不正确")), std::nullopt;
        m.size = qint64(d);
    }
    return m;
}

// For example, an Apple Silicon build gives "darwin-aarch64" and a 64-bit PC build on Linux gives
// "linux-x86_64". Other architecture names pass through unchanged.
QString currentUpdateTarget() {
#if defined(Q_OS_MACOS)
    const QString os = QStringLiteral("darwin");
#elif defined(Q_OS_WIN)
    const QString os = QStringLiteral("windows");
#else
    const QString os = QStringLiteral("linux");
#endif
    const QString cpu = QSysInfo::buildCpuArchitecture();
    const QString arch = cpu == u"arm64" ? QStringLiteral("aarch64") : cpu == u"x86_64" ? cpu : cpu;
    return os + u'-' + arch;
}

bool isAllowedUpdateUrl(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https") return true;
    if (scheme != u"http") return false;
    const QString host = url.host().toLower();
    if (host == u"localhost") return true;
    // Text that is not an IP literal gives a null address, so any hostname other than localhost is
    // refused over http.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool trustedCommentNames(const QByteArray& trustedComment, const QString& version, const QString& target) {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Tokens must match whole, so "version:1.2.0" does not satisfy a request for version 1.2.
    const QStringList tokens = QString::fromUtf8(trustedComment).split(space, Qt::SkipEmptyParts);
    // Both tokens are needed; a comment naming only the version, or only the target, falls through
    // to the file-name form.
    if (tokens.contains(QStringLiteral("version:") + version) && tokens.contains(QStringLiteral("target:") + target))
        return true;
    return tokens.contains(QStringLiteral("file:lumova-%1-%2.tar.gz").arg(version, target));
}

}  // namespace lumova
