#pragma once

#include "preview/engine/PreviewFile.h"
#include "preview/engine/TextDecoding.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkRequest;
class QObject;
class QTemporaryFile;

namespace lumova::preview {

// Reading a file's content. Local files and in-memory sources are read (and decoded) on the
// global thread pool; URL sources are fetched with the preview's network access manager. Results
// come back on the thread of `context`, and are dropped when `context` is gone.

struct ReadLimits {
    // Reading stops with an error above this many bytes (bounded memory). <= 0: no limit.
    qint64 maxBytes = qint64(512) * 1024 * 1024;
};

struct BytesResult {
    QByteArray bytes;
    QString error;   // "" on success
    bool ok() const { return error.isEmpty(); }
};

struct TextResult {
    QString text;
    TextEncoding encoding = TextEncoding::Utf8;
    qint64 byteCount = 0;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// Called for every outgoing request of a URL source (including each redirect hop) so that the
// application can add credentials. It must decide by the request's URL (compare origins; see
// sameOrigin). The preview itself knows nothing of any service.
using RequestAuthoriser = std::function<void(QNetworkRequest& request)>;
void setRequestAuthoriser(RequestAuthoriser authoriser);
// The network access manager for URL sources (created on first use, on the GUI thread).
void setPreviewNetworkAccessManager(QNetworkAccessManager* manager);

// A standard authoriser: adds "Authorization: Bearer {token()}" only when the request's URL has
// exactly the origin (scheme, host, port) of `origin`, and only when token() is not empty.
RequestAuthoriser bearerForOrigin(const QUrl& origin, std::function<QString()> token);
bool sameOrigin(const QUrl& a, const QUrl& b);

// The file's bytes: a byte or blob source as it is; a local file read from disk; a URL fetched
// (a non-success status fails with "Failed to fetch file: {status}"; at most 10 redirects, never
// from https to http). Anything else fails with "Unsupported file source.".
void readFileBytes(const PreviewFile& file, QObject* context,
                   std::function<void(BytesResult)> done, ReadLimits limits = {});
// As readFileBytes, then decodeText on the worker.
void readFileText(const PreviewFile& file, QObject* context,
                  std::function<void(TextResult)> done, ReadLimits limits = {});

// Blocking forms for tools and tests: local, blob and byte sources only (URL sources fail with
// "Unsupported file source." unless `allowNetwork` runs a local event loop for the fetch).
BytesResult readFileBytesNow(const PreviewFile& file, ReadLimits limits = {},
                             bool allowNetwork = false);
TextResult readFileTextNow(const PreviewFile& file, ReadLimits limits = {},
                           bool allowNetwork = false);

// A URL for the file's content: the descriptor's own URL (never released), the local file's
// file: URL, or a temporary file holding a blob's bytes, removed when the last copy of the
// ObjectUrl is gone (renderers keep it as long as their instance lives). A file with neither
// fails with "File source cannot be converted to an object URL.".
class ObjectUrl {
public:
    ObjectUrl() = default;
    const QUrl& url() const { return m_url; }
    const QString& error() const { return m_error; }
    bool isTemporary() const { return bool(m_temp); }
    bool isValid() const { return m_url.isValid() && m_error.isEmpty(); }

private:
    friend ObjectUrl fileObjectUrl(const PreviewFile& file);
    QUrl m_url;
    QString m_error;
    std::shared_ptr<QTemporaryFile> m_temp;
};
ObjectUrl fileObjectUrl(const PreviewFile& file);

// The folder for the preview's temporary files ("lmv-preview" in the system temporary folder,
// mode 0700).
QString previewTempFolder();

}  // namespace lumova::preview
