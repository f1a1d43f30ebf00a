#pragma once

#include "core/ApiError.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QTemporaryDir;

namespace lumova::preview {

// Where the content of a previewed file may come from.
struct PreviewSources {
    QString filename;
    QString mimeType;
    QString previewBlob;  // local path: content already at hand
    QString localFile;    // local path: a file on the user's disk
    QString loaded;       // local path: content the window loaded earlier
    QString data;         // base64 (or a data: URL); a value beginning with "http" is a URL
    QString sourceUrl;
    QStringList fallbackUrls;
    qint64 fileSize = -1;
};

// The content as a local file.
struct ResolvedContent {
    QString path;
    QString name;
    QString mimeType;
    bool temporary = false;  // written by the resolver into its private folder
};

// The text of a resolution without any source.
QString noContentMessage();

// `sourceUrl` then `fallbackUrls`, empty entries and repeats dropped (first occurrence wins).
QStringList previewUrlList(const QString& sourceUrl, const QStringList& fallbackUrls);

// A URL as shown in failure lines: without its query (which may carry a signature) or fragment.
QString urlWithoutQuery(const QString& url);

// A private folder (mode 0700, under the per-user temporary folder) holding one file the preview
// loaded; removed with everything in it when the last owner lets go.
class PreviewTempFile {
public:
    // A new empty folder; nullptr when none could be made safely.
    static std::shared_ptr<PreviewTempFile> create(const QString& name);
    ~PreviewTempFile();
    QString path() const { return m_path; }

private:
    PreviewTempFile() = default;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

// Streams one URL into a local file. The bearer token is added only through `authorize` (the
// service's own origin); redirects are followed here, at most 5, never from https to http, and
// each hop is authorised anew, so the token never follows a redirect off the service's origin.
class PreviewDownload : public QObject {
    Q_OBJECT
public:
    using Authorize = std::function<bool(QNetworkRequest&)>;
    using Done = std::function<void(Result<qint64>)>;  // the bytes written, or the failure

    static constexpr int kMaxRedirects = 5;
    static constexpr qint64 kErrorBodyBytes = 64 * 1024;
    static constexpr int kStallTimeoutMs = 60000;

    PreviewDownload(QNetworkAccessManager* network, Authorize authorize, QObject* parent = nullptr);
    ~PreviewDownload() override;

    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }

    // Writes the body to `path` (created new: an existing file or symbolic link is never opened).
    // Failures: "HTTP {status}" plus the JSON body's `error`, the network's own text, or a write
    // or size failure. `done` runs once, unless cancel() came first.
    void start(const QUrl& url, const QString& path, Done done);
    void cancel();

private:
    void request(const QUrl& url);
    void finish(Result<qint64> result);

    QNetworkAccessManager* m_network;
    Authorize m_authorize;
    qint64 m_maxBytes = 64LL * 1024 * 1024 * 1024;
    QPointer<QNetworkReply> m_reply;
    QString m_path;
    std::unique_ptr<QFile> m_file;
    QByteArray m_errorBody;
    qint64 m_written = 0;
    int m_redirects = 0;
    Done m_done;
};

// Finds a file's content (first match wins): previewBlob, localFile, loaded content, base64
// `data` decoded into a private file, then each URL in turn; a failed URL is remembered as
// "{URL without query} → {message}" and the next is tried; all failed: the lines joined by "；";
// nothing to try: noContentMessage(). Deleting the resolver cancels it (`done` is not called).
class ContentResolver : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(Result<ResolvedContent>)>;

    ContentResolver(QNetworkAccessManager* network, PreviewDownload::Authorize authorize,
                    QObject* parent = nullptr);

    void resolve(const PreviewSources& sources, Done done);
    // Keeps the private folders of what this resolver wrote alive while `keep` lives.
    std::shared_ptr<PreviewTempFile> lastTemporary() const { return m_temp; }

private:
    void tryNext();

    QNetworkAccessManager* m_network;
    PreviewDownload::Authorize m_authorize;
    PreviewSources m_sources;
    QStringList m_urls;
    QStringList m_failures;
    std::shared_ptr<PreviewTempFile> m_temp;
    PreviewDownload* m_download = nullptr;
    Done m_done;
};

}  // namespace lumova::preview
