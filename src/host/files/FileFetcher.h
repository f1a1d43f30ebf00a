#pragma once

#include "Share.h"
#include "core/ApiError.h"

#include <QObject>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QNetworkRequest;

namespace lumova {

using FetchResult = Result<SharedFile>;

// Downloads a URL into memory as a file. The bearer token is added only by `authorize` (the
// service client adds it for the service's own origin); a redirect never carries it elsewhere.
class FileFetcher : public QObject {
    Q_OBJECT
public:
    using Authorize = std::function<bool(QNetworkRequest&)>;
    using Done = std::function<void(FetchResult)>;

    // Bodies above this are refused: the download stops once it is passed.
    static constexpr qint64 kMaxBytes = 200LL * 1024 * 1024;
    // A download that receives nothing for this long fails.
    static constexpr int kStallTimeoutMs = 60000;

    FileFetcher(QNetworkAccessManager* network, Authorize authorize, QObject* parent = nullptr);

    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }

    // `done` runs once on the GUI thread while `context` lives: the body with `name` and the given
    // MIME type, else the response's, else application/octet-stream; or an ApiError whose message
    // is "下载失败（{status}）" (status 0 without an answer).
    void fetchAsFile(const QUrl& url, const QString& name, const QString& mimeType, QObject* context,
                     Done done);

private:
    QNetworkAccessManager* m_network;
    Authorize m_authorize;
    qint64 m_maxBytes = kMaxBytes;
};

}  // namespace lumova
