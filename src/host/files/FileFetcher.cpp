/*
 * Downloads one URL into memory under a size cap. fetchAsFile sends a GET and collects the body in
 * shared state while the reply streams. When the reply finishes, the result becomes a SharedFile
 * or an ApiError and is passed to the caller's callback.
 */
#include "FileFetcher.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace lumova {

FileFetcher::FileFetcher(QNetworkAccessManager* network, Authorize authorize, QObject* parent)
    : QObject(parent), m_network(network), m_authorize(std::move(authorize)) {}

void FileFetcher::fetchAsFile(const QUrl& url, const QString& name, const QString& mimeType,
                              QObject* context, Done done) {
    QNetworkRequest request(url);
    // After a token was added, redirects stay on the same origin so the token goes nowhere else.
    // Without a token, redirects are followed unless they step down from https to http.
    const bool tokenSent = m_authorize && m_authorize(request);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         tokenSent ? QNetworkRequest::SameOriginRedirectPolicy
                                   : QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(kStallTimeoutMs);
    QNetworkReply* reply = m_network->get(request);

    struct State {
        QByteArray body;
        bool tooLarge = false;
    };
    // The state is shared by the read handlers and the finish handler, which outlive this call.
    auto state = std::make_shared<State>();
    const qint64 maxBytes = m_maxBytes;
    auto takeBody = [reply, state, maxBytes] {
        if (state->tooLarge) return;
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        // Both the declared Content-Length and the bytes received plus those pending are checked.
        // With the 200 MiB cap, a declared 300 MiB aborts when the headers arrive, before any body
        // is read.
        if (declared > maxBytes || state->body.size() + reply->bytesAvailable() > maxBytes) {
            state->tooLarge = true;
            state->body.clear();
            // After abort() the reply still finishes, and the finish handler reports tooLarge.
            reply->abort();
            return;
        }
        state->body.append(reply->readAll());
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, takeBody);
    QObject::connect(reply, &QIODevice::readyRead, reply, takeBody);

    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, state, takeBody, guard, hasContext, name, mimeType, maxBytes, done = std::move(done)] {
        reply->deleteLater();
        // A context that was given but has since been destroyed gets no answer; a null context
        // always gets one.
        if (hasContext && !guard) return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const ApiError tooLarge{status, QStringLiteral("下载失败：文件超过 %1 MiB").arg(maxBytes / (1024 * 1024)),
                                ApiError::Kind::Service};
        if (state->tooLarge) return done(tooLarge);
        if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
            // Status 0 means no HTTP answer arrived, so it counts as a network failure rather than
            // a service one.
            const auto kind = status == 0 ? ApiError::Kind::Network : ApiError::Kind::Service;
            return done(ApiError{status, QStringLiteral("下载失败（%1）").arg(status), kind});
        }
        // Bytes still buffered after the last readyRead are drained here, and the cap is checked
        // once more.
        takeBody();
        if (state->tooLarge) return done(tooLarge);
        QString type = mimeType;
        if (type.isEmpty()) type = reply->header(QNetworkRequest::ContentTypeHeader).toString().trimmed();
        if (type.isEmpty()) type = QStringLiteral("application/octet-stream");
        done(SharedFile{name, type, std::move(state->body)});
    });
}

}  // namespace lumova
