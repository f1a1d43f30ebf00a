#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace lumova {

// Known service error codes and how their banners read.
struct ServiceErrorInfo {
    QString title;
    QString description;
    QString level;  // "error" or "warn"
};

std::optional<ServiceErrorInfo> serviceErrorFor(int code);

// The banners' view of a broadcast: stateless, so QML may make its own instance.
class ServiceErrors : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // {known, title, description, level, text, closable, relogin} for a broadcast (code,
    // message): `text` is the message, or the description when the message is empty; only known
    // codes are drawn; 452 cannot be closed; 401 offers signing in again.
    Q_INVOKABLE static QVariantMap describe(int code, const QString& message);
};

}  // namespace lumova
