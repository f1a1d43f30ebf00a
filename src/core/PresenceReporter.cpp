/*
 * Sends one presence report per launch once a user is signed in. Each tokenChanged calls report().
 * m_inFlight keeps posts from overlapping, and m_reported ends all further attempts after a
 * success. The per-launch store holds a flag, so another reporter sharing that store also skips
 * the post.
 */
#include "PresenceReporter.h"

#include "ApiClient.h"
#include "AuthStore.h"
#include "DeviceIdentity.h"
#include "KeyValueStore.h"

#include <QJsonObject>
#include <QSysInfo>

namespace lumova {

PresenceReporter::PresenceReporter(ApiClient* api, AuthStore* auth, KeyValueStore* persistent,
                                   KeyValueStore* perLaunch, QObject* parent)
    : QObject(parent), m_api(api), m_auth(auth), m_persistent(persistent), m_perLaunch(perLaunch) {
    connect(m_auth, &AuthStore::tokenChanged, this, [this] {
        if (m_auth->signedIn()) report();
    });
}

// Maps QSysInfo::productType to a platform name. For example "osx" gives "macos", "" gives
// "unknown", and a distribution name such as "ubuntu" gives "linux".
QString PresenceReporter::platformName(const QString& productType) {
    if (productType == u"windows") return QStringLiteral("windows");
    if (productType == u"macos" || productType == u"osx") return QStringLiteral("macos");
    if (productType.isEmpty() || productType == u"unknown") return QStringLiteral("unknown");
    // Every other desktop product type here is a Linux distribution.
    return QStringLiteral("linux");
}

void PresenceReporter::report() {
    if (m_reported || m_inFlight || !m_auth->signedIn()) return;
    // An earlier successful report in this launch, possibly from another reporter, counts as this
    // reporter's own report.
    if (m_perLaunch && m_perLaunch->item(QString::fromLatin1(kLaunchKey)) == u"1") {
        m_reported = true;
        return;
    }
    const QJsonObject body{
        {QStringLiteral("version"), QString::fromLatin1(kVersion)},
        {QStringLiteral("platform"), platformName(QSysInfo::productType())},
        {QStringLiteral("deviceId"), DeviceIdentity::deviceId(m_persistent)},
        {QStringLiteral("launchId"), DeviceIdentity::newUuid()},
    };
    m_inFlight = true;
    m_api->post(QStringLiteral("/api/client/presence"), body, this, [this](JsonResult result) {
        m_inFlight = false;
        // A failure leaves m_reported false, so the next token change tries again.
        if (!result.ok()) return;  // tried again at the next token change
        m_reported = true;
        if (m_perLaunch) m_perLaunch->setItem(QString::fromLatin1(kLaunchKey), QStringLiteral("1"));
        emit reportedChanged();
    });
}

}  // namespace lumova
