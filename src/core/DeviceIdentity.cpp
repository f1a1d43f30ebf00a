/*
 * Gives each installation a lasting id: the first call with a store makes a random UUID and saves
 * it under kKey, and later calls read that saved value back.
 */
#include "DeviceIdentity.h"

#include "KeyValueStore.h"

#include <QUuid>

namespace lumova {

QString DeviceIdentity::newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString DeviceIdentity::deviceId(KeyValueStore* store) {
    if (!store) return QString();
    const QString key = QString::fromLatin1(kKey);
    QString id = store->item(key);
    // A missing key and an empty stored value are both treated as absent, so either one gets a
    // fresh UUID.
    if (id.isEmpty()) {
        id = newUuid();
        store->setItem(key, id);
    }
    return id;
}

}  // namespace lumova
