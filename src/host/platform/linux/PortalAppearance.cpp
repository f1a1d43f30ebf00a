/*
 * Reads the desktop portal's color-scheme once over the session bus. It subscribes to
 * SettingChanged only when that read yields a number. When the bus, the portal or the value is
 * missing, m_dark stays empty and canObserve() is false.
 */
#include "PortalAppearance.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

namespace lumova {

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

QVariant unwrap(QVariant v) {
    // Portal replies can wrap the value in nested QDBusVariant layers. Up to four layers are
    // removed, and whatever remains is returned as it is.
    for (int i = 0; i < 4 && v.userType() == qMetaTypeId<QDBusVariant>(); ++i)
        v = qvariant_cast<QDBusVariant>(v).variant();
    return v;
}
}  // namespace

PortalAppearance::PortalAppearance(QObject* parent) : ISystemAppearance(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusInterface settings(kService, kPath, kInterface, bus);
    settings.setTimeout(300);  // once, at start; the portal answers in a few milliseconds
    const QDBusMessage reply = settings.call(QStringLiteral("Read"), kNamespace, kKey);
    // An error reply, or a reply without arguments, leaves m_dark unset.
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        bool ok = false;
        const uint scheme = unwrap(reply.arguments().constFirst()).toUInt(&ok);
        // A value that does not convert to an unsigned number also leaves m_dark unset.
        if (ok) m_dark = isDarkScheme(scheme);
    }
    // The subscription depends on a successful read, and the result of bus.connect becomes
    // m_observing.
    m_observing = m_dark.has_value() &&
                  bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                              SLOT(onSettingChanged(QString,QString,QDBusVariant)));
}

void PortalAppearance::onSettingChanged(const QString& ns, const QString& key,
                                        const QDBusVariant& value) {
    // The signal reports every portal setting; only the appearance color-scheme is used.
    if (ns != kNamespace || key != kKey) return;
    bool ok = false;
    const uint scheme = unwrap(value.variant()).toUInt(&ok);
    // A value that does not convert to a number is ignored.
    if (!ok) return;
    const bool dark = isDarkScheme(scheme);
    // The same answer as before emits nothing.
    if (m_dark == dark) return;
    m_dark = dark;
    emit prefersDarkChanged(dark);
}

}  // namespace lumova
