#pragma once

#include "BlobWriter.h"
#include "FileFetcher.h"
#include "Share.h"

#include <QObject>
#include <functional>
#include <optional>

namespace lumova {

class Clock;
class Toasts;

// Hands delivered content to the system share sheet: large files by a staged copy's path, others
// as content, a bare link by downloading its target first. Reports failures by toast.
class ShareService : public QObject {
    Q_OBJECT
public:
    using Fetch = std::function<void(const QUrl& url, const QString& name, const QString& mimeType,
                                     QObject* context, FileFetcher::Done done)>;
    using Done = std::function<void(bool shared)>;

    // Files above this are shared by path from the "lmv-share" staging folder.
    static constexpr qint64 kShareByPathBytes = 50LL * 1024 * 1024;

    struct Input {
        std::optional<SharedFile> file;
        QString url;
        QString title;
    };

    ShareService(IShare* share, Toasts* toasts, Clock* clock, Fetch fetch, QObject* parent = nullptr);

    // Downloads for the link flow through `fetcher` (which outlives the share service).
    static Fetch fetchWith(FileFetcher* fetcher);

    bool canShare() const;

    // The share flow; `done` (optional) tells whether the share sheet took a request.
    void shareToSystem(const Input& input, Done done = {});

    // Shares the file behind a playable address (a local file, or an http(s) link downloaded
    // first) as a file named `name` of type `mimeType` (else the downloaded type, else
    // application/octet-stream), titled with the name. Failures show "分享失败：{message}".
    void shareAddress(const QUrl& address, const QString& name, const QString& mimeType, Done done = {});

    // One checked request to the share sheet: a request beyond the limits never reaches it.
    void share(const ShareRequest& request, IShare::Done done);

    // "{ms in base 36}_{name}" with \ / : * ? " < > | and control characters replaced by "_";
    // "分享文件" when the name is empty. At most 255 bytes.
    static QString stagedName(const QString& name, qint64 nowMs);
    // The name of a link's target: the title when it ends in an extension of 1 to 8 letters or
    // digits, else the link's last path segment when that does, else the title, else "分享文件".
    static QString nameForUrl(const QString& title, const QUrl& url);
    // Writes `file` into the private staging folder under stagedName; the path, or an error.
    static NewFile stage(const SharedFile& file, qint64 nowMs);

private:
    void shareFile(const SharedFile& file, const QString& title, const QString& url, bool fallBackToUrl,
                   Done done);
    void finish(std::optional<QString> error, Done done);

    IShare* m_share;
    Toasts* m_toasts;
    Clock* m_clock;
    Fetch m_fetch;
};

}  // namespace lumova
