#pragma once

#include "core/ApiError.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

namespace lumova {

// Downloaded content: the body and the response's MIME type.
struct FetchedContent {
    QByteArray bytes;
    QString mimeType;
};
// Fetches a URL into memory; the bearer token goes only to the service's own origin.
using FetchContent = std::function<void(const QUrl& url, QObject* context,
                                        std::function<void(Result<FetchedContent>)> done)>;

}  // namespace lumova
