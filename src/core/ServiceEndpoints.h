#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace lumova {

// Where the service lives. The REST base is an origin (scheme, host, port) without a path; the
// realtime URL is the websocket endpoint.
struct ServiceEndpoints {
    QUrl serviceUrl;
    QUrl realtimeUrl;
};

// True when both URLs share scheme, host and port (default ports filled in). Parsed, never a
// string prefix: "https://api.example.com.evil.net" is not "https://api.example.com".
bool sameOrigin(const QUrl& a, const QUrl& b);

bool isLoopbackHost(const QString& host);

// Checks an endpoint given on the command line or in the environment. `secureScheme` is "https" or
// "wss"; the plain scheme ("http"/"ws") is accepted only for loopback hosts. Returns an error text
// for the user, or nothing when the URL is acceptable.
std::optional<QString> validateEndpoint(const QUrl& url, const QString& secureScheme);

}  // namespace lumova
