/*
 * Keeps five preferences in memory and mirrors them into the key-value store as one compact JSON
 * document. load() runs once, in the constructor. Every setter rewrites the whole document through
 * persist() and emits the single changed signal. With a null store, everything lives in memory
 * only.
 */
#include "SettingsStore.h"

#include "core/KeyValueStore.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace lumova {

// The default wsUrl applies until load() finds a stored string.
SettingsStore::SettingsStore(KeyValueStore* store, QString defaultWsUrl, QObject* parent)
    : QObject(parent), m_store(store), m_wsUrl(std::move(defaultWsUrl)) {
    registerInstance(this);
    load();
}

SettingsStore::~SettingsStore() { unregisterInstance(this); }

bool SettingsStore::isThemeMode(const QString& v) {
    return v == u"system" || v == u"light" || v == u"dark";
}

bool SettingsStore::isFontSize(const QString& v) {
    return v == u"small" || v == u"medium" || v == u"large";
}

void SettingsStore::load() {
    if (!m_store) return;
    // Missing or malformed JSON parses to an empty object, so all defaults stay.
    const QJsonObject root =
        QJsonDocument::fromJson(m_store->item(QString::fromLatin1(kKey)).toUtf8()).object();
    // Accepts both the {state: {...}} wrapper and a flat object that holds the members directly.
    const QJsonObject s = root.value(u"state").isObject() ? root.value(u"state").toObject() : root;
    // Each member on its own: a damaged one falls back to its default, the others stay.
    if (s.value(u"wsUrl").isString()) m_wsUrl = s.value(u"wsUrl").toString();
    if (isThemeMode(s.value(u"themeMode").toString())) m_themeMode = s.value(u"themeMode").toString();
    if (isFontSize(s.value(u"fontSize").toString())) m_fontSize = s.value(u"fontSize").toString();
    if (s.value(u"autoStart").isBool()) m_autoStart = s.value(u"autoStart").toBool();
    if (s.value(u"saveDir").isString()) m_saveDir = s.value(u"saveDir").toString();
}

// Writes every member each time, so even an unchanged value causes a write and a changed signal.
void SettingsStore::persist() {
    const QJsonObject state{
        {QStringLiteral("wsUrl"), m_wsUrl},         {QStringLiteral("themeMode"), m_themeMode},
        {QStringLiteral("fontSize"), m_fontSize},   {QStringLiteral("autoStart"), m_autoStart},
        {QStringLiteral("saveDir"), m_saveDir},
    };
    const QJsonObject root{{QStringLiteral("state"), state}, {QStringLiteral("version"), 0}};
    if (m_store)
        m_store->setItem(QString::fromLatin1(kKey),
                         QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact)));
    emit changed();
}

// Any text, including an empty one, is stored as given.
void SettingsStore::setWsUrl(const QString& value) {
    m_wsUrl = value;
    persist();
}

void SettingsStore::setThemeMode(const QString& value) {
    // An unknown value is dropped without a write or a signal.
    if (!isThemeMode(value)) return;
    m_themeMode = value;
    persist();
}

void SettingsStore::setFontSize(const QString& value) {
    if (!isFontSize(value)) return;
    m_fontSize = value;
    persist();
}

void SettingsStore::setAutoStart(bool value) {
    m_autoStart = value;
    persist();
}

void SettingsStore::setSaveDir(const QString& value) {
    m_saveDir = value;
    persist();
}

}  // namespace lumova
