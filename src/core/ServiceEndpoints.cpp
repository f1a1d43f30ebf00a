/*
 * Parses and compares service URLs. Origins match only when scheme, host and port match, with
 * scheme-specific default ports filled in. A host counts as loopback when it is named localhost or
 * is a loopback address. Endpoint checking accepts the secure scheme for any host but the plain
 * scheme only for loopback hosts.
 */
#include "ServiceEndpoints.h"

#include <QHostAddress>

namespace lumova {

namespace {
// Unknown schemes get -1, so a URL with no explicit port then matches only another URL with no
// explicit port.
int defaultPort(const QString& scheme) {
    if (scheme == u"https" || scheme == u"wss") return 443;
    if (scheme == u"http" || scheme == u"ws") return 80;
    return -1;
}
}  // namespace

bool sameOrigin(const QUrl& a, const QUrl& b) {
    // An invalid URL or one with an empty host is never same-origin, not even with itself.
    if (!a.isValid() || !b.isValid() || a.host().isEmpty()) return false;
    const QString scheme = a.scheme().toLower();
    if (scheme != b.scheme().toLower()) return false;
    if (a.host().compare(b.host(), Qt::CaseInsensitive) != 0) return false;
    return a.port(defaultPort(scheme)) == b.port(defaultPort(scheme));
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0) return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

std::optional<QString> validateEndpoint(const QUrl& url, const QString& secureScheme) {
    const QString plainScheme = secureScheme == u"https" ? QStringLiteral("http")
                                                         : QStringLiteral("ws");
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("invalid URL: %1").arg(url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
    if (!url.userInfo().isEmpty()) return QStringLiteral("credentials in the URL are not allowed");
    const QString scheme = url.scheme().toLower();
    if (scheme == secureScheme) return std::nullopt;
    if (scheme == plainScheme) {
        if (isLoopbackHost(url.host())) return std::nullopt;
        return QStringLiteral("plain %1 is only allowed for loopback hosts, use %2")
            .arg(plainScheme, secureScheme);
    }
    return QStringLiteral("unsupported scheme \"%1\", expected %2").arg(scheme, secureScheme);
}

}  // namespace lumova
