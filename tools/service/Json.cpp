/*
 * Turns Qt JSON values into compact UTF-8 bytes and parses request bodies into objects only.
 * sendJson writes those bytes to an httplib response with its status and a JSON content type.
 * sendError builds the service's error object and goes through sendJson.
 */
#include "Json.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <httplib.h>

namespace lumova::service {

QByteArray toJsonBytes(const QJsonValue& value) {
    if (value.isObject()) return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // Wrap a scalar in an array and strip the brackets again.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // For the string "a" the wrapped text is ["a"], five bytes; mid(1, 3) drops the brackets and
    // leaves "a" with its quotes.
    return wrapped.mid(1, wrapped.size() - 2);
}

std::optional<QJsonObject> parseObject(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // A syntax error and valid JSON that is an array or scalar both give nullopt, so callers
    // cannot tell them apart.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

void sendJson(httplib::Response& res, int status, const QJsonValue& value) {
    const QByteArray bytes = toJsonBytes(value);
    res.status = status;
    res.set_content(bytes.constData(), static_cast<size_t>(bytes.size()),
                    "application/json; charset=utf-8");
}

void sendError(httplib::Response& res, int status, const QString& message) {
    sendJson(res, status, QJsonObject{{QStringLiteral("error"), message}});
}

}  // namespace lumova::service
