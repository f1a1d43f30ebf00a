/*
 * Sends the service's REST calls and multipart uploads over one QNetworkAccessManager and turns
 * each reply into a single JsonResult for the caller. request and uploadWithProgress build the
 * QNetworkRequest (URL from resolve, same-origin redirects only, bearer token from authorize),
 * then hand the reply to track. track wires the size guard, upload progress and cancellation, and
 * when the reply finishes it calls interpret. A shared Pending record holds the settled flag, so a
 * cancel and a finish never both deliver. interpret maps missing answers, cut bodies, 401, other
 * failures and unreadable bodies to ApiError, and signs out when the current token is rejected.
 */
#include "ApiClient.h"

#include "AuthStore.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace lumova {

namespace {

const QString kSessionExpired = QStringLiteral("登录已过期，请重新登录");
const QString kWrongCredentials = QStringLiteral("账号或密码错误");
const QString kAuthFailed = QStringLiteral("认证失败");
const QString kUploadCancelled = QStringLiteral("上传已取消");
const QString kUploadInterrupted = QStringLiteral("网络错误，上传中断");
const QString kNetworkFailed = QStringLiteral("网络连接失败，请检查网络后重试");
const QString kBadBody = QStringLiteral("服务返回的数据无法解析");
const QString kBodyTooLarge = QStringLiteral("服务返回的数据过大");

// The service origin as text without a trailing slash, so that "/api/…" is appended once.
QString baseText(const QUrl& serviceUrl) {
    QString base = serviceUrl.toString(QUrl::StripTrailingSlash);
    while (base.endsWith(u'/')) base.chop(1);
    return base;
}

// The `error` member of a failure body, when the body is a JSON object carrying one.
QString bodyError(const QByteArray& body) {
    // A body that is not a JSON object parses to an empty object, so the value is undefined and an
    // empty string comes back; callers treat empty as "the service gave no text".
    const QJsonValue error = QJsonDocument::fromJson(body).object().value(u"error");
    return error.isString() ? error.toString() : QString();
}

// Content-Disposition filename: UTF-8 as browsers send it, without characters that could end
// the header or the quoted string.
QByteArray dispositionName(const QString& name) {
    QByteArray out = name.toUtf8();
    // A double quote becomes %22 and CR/LF are dropped, so a"b.txt is sent as a%22b.txt; every
    // other byte goes out as raw UTF-8.
    out.replace('"', "%22").replace('\r', "").replace('\n', "");
    return out;
}

}  // namespace

MultipartForm& MultipartForm::addField(const QString& name, const QString& value) {
    // A plain field has no file name, content type or path, so buildMultipart sends it without a
    // filename or a Content-Type header.
    parts.append(FormPart{name, {}, {}, value.toUtf8(), {}});
    return *this;
}

MultipartForm& MultipartForm::addBytes(const QString& name, const QString& fileName,
                                       const QByteArray& data, const QString& contentType) {
    parts.append(FormPart{name, fileName, contentType, data, {}});
    return *this;
}

MultipartForm& MultipartForm::addFile(const QString& name, const QString& filePath,
                                      const QString& fileName, const QString& contentType) {
    // data stays empty here. The file is opened only in buildMultipart, so an unreadable path
    // turns into an upload error at that point.
    parts.append(FormPart{name, fileName, contentType, {}, filePath});
    return *this;
}

ApiClient::ApiClient(QNetworkAccessManager* network, ServiceEndpoints endpoints, AuthStore* auth,
                     QObject* parent)
    : QObject(parent), m_network(network), m_endpoints(std::move(endpoints)), m_auth(auth) {}

QUrl ApiClient::resolve(const QString& pathOrUrl) const {
    // Absolute http(s) URLs pass unchanged; anything else is joined to the service base with a
    // slash added when missing, e.g. "api/x" becomes base + "/api/x".
    if (pathOrUrl.startsWith(u"http://") || pathOrUrl.startsWith(u"https://")) return QUrl(pathOrUrl);
    const QString base = baseText(m_endpoints.serviceUrl);
    return QUrl(pathOrUrl.startsWith(u'/') ? base + pathOrUrl : base + u'/' + pathOrUrl);
}

bool ApiClient::authorize(QNetworkRequest& request) const {
    // No header is added when there is no store, the token is empty or the URL is on another
    // origin. The result later tells interpret whether a 401 means the session expired.
    if (!m_auth || m_auth->token().isEmpty() || !isServiceUrl(request.url())) return false;
    request.setRawHeader("Authorization", "Bearer " + m_auth->token().toUtf8());
    return true;
}

QString ApiClient::avatarUrl(const QString& value) const {
    // An empty value stays empty; otherwise the same joining rule as resolve applies, but the
    // result is returned as text.
    if (value.isEmpty() || value.startsWith(u"http://") || value.startsWith(u"https://")) return value;
    const QString base = baseText(m_endpoints.serviceUrl);
    return value.startsWith(u'/') ? base + value : base + u'/' + value;
}

void ApiClient::request(const QString& method, const QString& path, const QJsonValue& body,
                        QObject* context, Callback callback) {
    QNetworkRequest req(resolve(path));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // A redirect must never carry the token to another origin.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::SameOriginRedirectPolicy);
    // Recorded before sending so that interpret can tell a rejected token apart from a request
    // that carried none.
    const bool tokenSent = authorize(req);
    QByteArray payload;
    if (!body.isUndefined()) {
        // Objects and arrays are serialized directly. A scalar is wrapped in a one-element array
        // and the brackets are cut off, so the string hi is sent as ["hi"] with the outer brackets
        // removed.
        payload = body.isObject()  ? QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact)
                  : body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                   : QJsonDocument(QJsonArray{body}).toJson(QJsonDocument::Compact)
                                         .mid(1).chopped(1);
    }
    // An undefined body, as get passes, sends no payload at all; a JSON null body is sent as the
    // text null.
    QNetworkReply* reply = body.isUndefined()
                               ? m_network->sendCustomRequest(req, method.toLatin1())
                               : m_network->sendCustomRequest(req, method.toLatin1(), payload);
    track(reply, Mode::Request, tokenSent, nullptr, nullptr, context, std::move(callback));
}

void ApiClient::upload(const QString& path, const MultipartForm& form, CancelTokenPtr cancel,
                       QObject* context, Callback callback) {
    uploadWithProgress(path, form, nullptr, std::move(cancel), context, std::move(callback));
}

QHttpMultiPart* ApiClient::buildMultipart(const MultipartForm& form, QString* error) const {
    // Each opened QFile is a child of multi, so deleting multi on an error also closes the files
    // opened for earlier parts.
    auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const FormPart& p : form.parts) {
        QHttpPart part;
        QByteArray disposition = "form-data; name=\"" + dispositionName(p.name) + '"';
        // A part counts as a file when it has a file name or a path. Bytes added with addBytes
        // therefore also get a filename and a Content-Type.
        const bool isFile = !p.fileName.isEmpty() || !p.filePath.isEmpty();
        if (isFile) {
            const QString fileName = p.fileName.isEmpty()
                                         ? QFileInfo(p.filePath).fileName() : p.fileName;
            disposition += "; filename=\"" + dispositionName(fileName) + '"';
            part.setHeader(QNetworkRequest::ContentTypeHeader,
                           p.contentType.isEmpty() ? QStringLiteral("application/octet-stream")
                                                   : p.contentType);
        }
        part.setRawHeader("Content-Disposition", disposition);
        if (!p.filePath.isEmpty()) {
            auto* file = new QFile(p.filePath, multi);
            if (!file->open(QIODevice::ReadOnly)) {
                *error = QStringLiteral("无法读取文件：%1").arg(QFileInfo(p.filePath).fileName());
                delete multi;
                return nullptr;
            }
            part.setBodyDevice(file);  // streamed from disk, never read whole
        } else {
            part.setBody(p.data);
        }
        multi->append(part);
    }
    return multi;
}

void ApiClient::uploadWithProgress(const QString& path, const MultipartForm& form, Progress progress,
                                   CancelTokenPtr cancel, QObject* context, Callback callback) {
    // The mode chooses the "interrupted" message and decides whether an unparsable success body
    // becomes null.
    const Mode mode = progress ? Mode::UploadWithProgress : Mode::Upload;
    // A token that is already cancelled stops the upload before any file is opened. deliverLater
    // keeps the callback asynchronous, as it is for a real reply.
    if (cancel && cancel->isCancelled()) {
        deliverLater(context, std::move(callback),
                     ApiError{0, kUploadCancelled, ApiError::Kind::Cancelled});
        return;
    }
    QString error;
    QHttpMultiPart* multi = buildMultipart(form, &error);
    if (!multi) {
        deliverLater(context, std::move(callback), ApiError{0, error, ApiError::Kind::Network});
        return;
    }
    QNetworkRequest req(resolve(path));
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::SameOriginRedirectPolicy);
    const bool tokenSent = authorize(req);
    QNetworkReply* reply = m_network->post(req, multi);
    // Reparenting to the reply keeps the multipart and its file devices alive until the reply is
    // freed in track's finished handler.
    multi->setParent(reply);
    track(reply, mode, tokenSent, std::move(cancel), std::move(progress), context,
          std::move(callback));
}

void ApiClient::deliverLater(QObject* context, Callback callback, JsonResult result) {
    // The QPointer becomes null when the context dies. hasContext tells "no context given" (always
    // deliver) apart from "context destroyed" (skip).
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    QMetaObject::invokeMethod(this, [guard, hasContext, callback = std::move(callback),
                                     result = std::move(result)]() mutable {
        if (hasContext && !guard) return;
        callback(std::move(result));
    }, Qt::QueuedConnection);
}

void ApiClient::track(QNetworkReply* reply, Mode mode, bool tokenSent, CancelTokenPtr cancel,
                      Progress progress, QObject* context, Callback callback) {
    // One record is shared by every handler of this reply: settled allows a single delivery, and
    // tooLarge tells interpret why the reply was aborted.
    struct Pending {
        bool settled = false;
        bool tooLarge = false;
        QPointer<QObject> context;
        bool hasContext = false;
        QMetaObject::Connection cancelConnection;
    };
    auto pending = std::make_shared<Pending>();
    pending->context = context;
    pending->hasContext = context != nullptr;
    // Held in a shared_ptr so that the cancel and finished handlers share one callable.
    auto sharedCallback = std::make_shared<Callback>(std::move(callback));

    auto settle = [pending, sharedCallback](JsonResult result) {
        // The cancel connection is dropped first, so a later cancel cannot reach a reply that has
        // already settled.
        QObject::disconnect(pending->cancelConnection);
        if (pending->hasContext && !pending->context) return;
        (*sharedCallback)(std::move(result));
    };

    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, pending](qint64 received, qint64) {
        // received counts the bytes so far. Above kMaxResponseBytes (64 MiB) the reply is aborted
        // once, and the finished handler then reports kBodyTooLarge.
        if (received > kMaxResponseBytes && !pending->tooLarge) {
            pending->tooLarge = true;
            reply->abort();
        }
    });
    if (progress) {
        connect(reply, &QNetworkReply::uploadProgress, reply,
                [pending, progress](qint64 sent, qint64 total) {
                    // Progress only means something when the total is known.
                    if (!pending->settled && total > 0) progress(double(sent) / double(total));
                });
    }
    if (cancel) {
        // The reply is the receiver, so this connection also ends when the reply is destroyed.
        pending->cancelConnection = connect(cancel.get(), &CancelToken::cancelled, reply,
                                            [reply, pending, settle] {
            if (pending->settled) return;
            // Settling here makes the finished handler that abort() triggers return early, so no
            // second result is delivered.
            pending->settled = true;
            reply->abort();
            settle(ApiError{0, kUploadCancelled, ApiError::Kind::Cancelled});
        });
    }
    connect(reply, &QNetworkReply::finished, this, [this, reply, mode, tokenSent, pending, settle] {
        // deleteLater runs even when the reply already settled, so a cancelled reply is still
        // freed.
        reply->deleteLater();
        if (pending->settled) return;
        pending->settled = true;
        settle(interpret(reply, mode, tokenSent, pending->tooLarge));
    });
}

JsonResult ApiClient::interpret(QNetworkReply* reply, Mode mode, bool tokenSent, bool tooLarge) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Checked first because the aborted reply has no usable status or body.
    if (tooLarge) return ApiError{status, kBodyTooLarge, ApiError::Kind::Parse};
    // Status 0 means no HTTP answer arrived at all, for example a refused connection or an abort.
    if (status == 0) {
        qWarning().noquote() << "[api] no response for" << reply->url().path() << '-'
                             << reply->errorString();
        if (mode == Mode::UploadWithProgress)
            return ApiError{0, kUploadInterrupted, ApiError::Kind::Network};
        return ApiError{0, kNetworkFailed, ApiError::Kind::Network};
    }
    if (status >= 200 && status <= 299 && reply->error() != QNetworkReply::NoError) {
        // A success whose body broke off is no success: an empty or cut history would replace
        // the messages, a cut upload answer would look like an upload without a path.
        qWarning().noquote() << "[api] answer cut off for" << reply->url().path() << '-'
                             << reply->errorString();
        if (mode == Mode::UploadWithProgress)
            return ApiError{0, kUploadInterrupted, ApiError::Kind::Network};
        return ApiError{0, kNetworkFailed, ApiError::Kind::Network};
    }
    const QByteArray body = reply->readAll();
    const QString serviceText = bodyError(body);

    // With a token sent the message is kSessionExpired. Without one it is kWrongCredentials for a
    // plain request and kAuthFailed for an upload. The service's own error text wins over all
    // three.
    if (status == 401) {
        QString message = tokenSent ? kSessionExpired
                          : mode == Mode::Request ? kWrongCredentials : kAuthFailed;
        if (!serviceText.isEmpty()) message = serviceText;
        // The caller must see a signed-out store when the error reaches it. A late answer for a
        // token that is no longer held (signed out and in again meanwhile) leaves the new
        // session alone.
        const bool sameToken = m_auth && reply->request().rawHeader("Authorization") ==
                                             "Bearer " + m_auth->token().toUtf8();
        // Sign-out happens only when the token that was sent is still the one held.
        if (tokenSent && sameToken) m_auth->logout();
        return ApiError{401, message};
    }
    if (status < 200 || status > 299) {
        QString message = (mode == Mode::Request ? QStringLiteral("请求失败 (%1)")
                                                 : QStringLiteral("上传失败 (%1)")).arg(status);
        if (!serviceText.isEmpty()) message = serviceText;
        if (mode == Mode::Request) {
            // Queued, so listeners see the signal after interpret returns and the callback has
            // run.
            QMetaObject::invokeMethod(this, [this, status, message] {
                emit serviceError(status, message);
            }, Qt::QueuedConnection);
        }
        return ApiError{status, message};
    }
    // An empty 2xx body counts as success with a null value, not as a parse error.
    if (body.trimmed().isEmpty()) return QJsonValue(QJsonValue::Null);
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // A progress upload accepts an unparsable success body as null; the other modes report
        // kBadBody.
        if (mode == Mode::UploadWithProgress) return QJsonValue(QJsonValue::Null);
        return ApiError{status, kBadBody, ApiError::Kind::Parse};
    }
    // An array document stays an array; any other document is returned as its object.
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

}  // namespace lumova
