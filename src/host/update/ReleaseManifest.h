#pragma once

#include "SemVer.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace lumova {

// The update endpoint's answer:
//   {"version": "1.2.0", "notes": "…" | null, "pub_date": "2026-01-31T08:00:00Z" | null,
//    "platforms": {"linux-x86_64": {"url": "https://…", "signature": "…", "size": 123}, …}}
// "signature" holds the package's minisign .sig file (as text or Base64 encoded); "size" (bytes)
// is optional. Only the entry of the running target is read; other entries are not checked.
struct ReleaseManifest {
    static constexpr qsizetype kMaxBytes = 1024 * 1024;
    static constexpr qsizetype kMaxNotesChars = 64 * 1024;

    SemVer version;
    QString versionText;       // as announced
    std::optional<QString> notes;
    std::optional<QString> pubDate;
    QUrl url;
    QByteArray signature;
    qint64 size = -1;          // announced size in bytes, -1 when absent

    // Parses `body` for `target`; nullopt with `error` set when the body is not a manifest, a
    // member has the wrong type, the version is not a semantic version or the target is missing.
    static std::optional<ReleaseManifest> parse(const QByteArray& body, const QString& target, QString* error);
};

// The platform targets the endpoint knows.
QString currentUpdateTarget();

// True when `url` may carry an update: https, or http to a loopback host (local tests).
bool isAllowedUpdateUrl(const QUrl& url);

// The trusted comment of a package's signature must name what is being installed: either the
// tokens "version:V" and "target:T", or "file:lumova-V-T.tar.gz" (minisign's default comment for
// a release file). This keeps a validly signed older package from passing as a newer release.
bool trustedCommentNames(const QByteArray& trustedComment, const QString& version, const QString& target);

}  // namespace lumova
