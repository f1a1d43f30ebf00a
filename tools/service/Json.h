#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace httplib {
struct Response;
}

namespace lumova::service {

// JSON text of any value, scalars included (QJsonDocument only takes objects and arrays).
QByteArray toJsonBytes(const QJsonValue& value);

// The body as a JSON object; nothing when it is not valid JSON or not an object.
std::optional<QJsonObject> parseObject(const QByteArray& body);

// Answers with a JSON body. The service's bodies have no envelope: members sit at top level.
void sendJson(httplib::Response& res, int status, const QJsonValue& value);

// Answers with {"error": message}, the one error shape of the service.
void sendError(httplib::Response& res, int status, const QString& message);

}  // namespace lumova::service
