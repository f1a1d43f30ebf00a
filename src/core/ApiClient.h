#pragma once

#include "ApiError.h"
#include "CancelToken.h"
#include "ServiceEndpoints.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QHttpMultiPart;

namespace lumova {

class AuthStore;

// One part of a multipart form: either bytes in memory or a file streamed from disk.
struct FormPart {
    QString name;
    QString fileName;     // empty for a plain field
    QString contentType;  // empty: application/octet-stream for files
    QByteArray data;
    QString filePath;     // when set, the part streams this file
};

struct MultipartForm {
    QList<FormPart> parts;

    MultipartForm& addField(const QString& name, const QString& value);
    MultipartForm& addBytes(const QString& name, const QString& fileName, const QByteArray& data,
                            const QString& contentType = {});
    MultipartForm& addFile(const QString& name, const QString& filePath,
                           const QString& fileName = {}, const QString& contentType = {});
};

// Every REST call goes through here: the bearer token for the service's own origin, one error type
// with a displayable message, sign-out on a rejected token, and the service-error broadcast.
// Callbacks run on the GUI thread, once, and only while their context object lives.
class ApiClient : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(JsonResult)>;
    using Progress = std::function<void(double fraction)>;

    // Bodies above this are refused instead of being held in memory.
    static constexpr qint64 kMaxResponseBytes = 64LL * 1024 * 1024;

    ApiClient(QNetworkAccessManager* network, ServiceEndpoints endpoints, AuthStore* auth,
              QObject* parent = nullptr);

    void request(const QString& method, const QString& path, const QJsonValue& body,
                 QObject* context, Callback callback);
    void get(const QString& path, QObject* context, Callback callback) {
        request(QStringLiteral("GET"), path, QJsonValue(QJsonValue::Undefined), context,
                std::move(callback));
    }
    void post(const QString& path, const QJsonValue& body, QObject* context, Callback callback) {
        request(QStringLiteral("POST"), path, body, context, std::move(callback));
    }

    void upload(const QString& path, const MultipartForm& form, CancelTokenPtr cancel,
                QObject* context, Callback callback);
    void uploadWithProgress(const QString& path, const MultipartForm& form, Progress progress,
                            CancelTokenPtr cancel, QObject* context, Callback callback);

    const ServiceEndpoints& endpoints() const { return m_endpoints; }
    // Service path ("/api/…") or absolute URL to a URL.
    QUrl resolve(const QString& pathOrUrl) const;
    bool isServiceUrl(const QUrl& url) const { return sameOrigin(url, m_endpoints.serviceUrl); }
    // Adds the bearer token when the request goes to the service's origin and a token is held.
    // Returns whether it did.
    bool authorize(QNetworkRequest& request) const;
    // An avatar that is not an http(s) URL is a service path.
    QString avatarUrl(const QString& value) const;
    QNetworkAccessManager* network() const { return m_network; }

signals:
    // A failed request (not 401, not uploads): the service-error banners listen to this.
    void serviceError(int status, const QString& message);

private:
    enum class Mode { Request, Upload, UploadWithProgress };
    void track(QNetworkReply* reply, Mode mode, bool tokenSent, CancelTokenPtr cancel,
               Progress progress, QObject* context, Callback callback);
    JsonResult interpret(QNetworkReply* reply, Mode mode, bool tokenSent, bool tooLarge);
    QHttpMultiPart* buildMultipart(const MultipartForm& form, QString* error) const;
    void deliverLater(QObject* context, Callback callback, JsonResult result);

    QNetworkAccessManager* m_network;
    ServiceEndpoints m_endpoints;
    QPointer<AuthStore> m_auth;
};

}  // namespace lumova
