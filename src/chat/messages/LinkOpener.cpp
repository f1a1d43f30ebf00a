/*
 * Checks addresses against a scheme allow-list and hands allowed ones to an injectable opener. The
 * first instance constructed becomes the shared one that create() returns to QML.
 */
#include "LinkOpener.h"

#include <QDesktopServices>
#include <QJSEngine>
#include <QQmlEngine>

namespace lumova {

LinkOpener::LinkOpener(OpenFn open, QObject* parent) : QObject(parent), m_open(std::move(open)) {
    // An empty function falls back to the desktop service; any function passed in replaces it.
    if (!m_open) m_open = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    if (!s_instance) s_instance = this;
}

LinkOpener::~LinkOpener() {
    if (s_instance == this) s_instance = nullptr;
}

LinkOpener* LinkOpener::create(QQmlEngine* engine, QJSEngine*) {
    // The constructor stores the new object in s_instance, and its parent is the engine. C++
    // ownership keeps the JavaScript collector from deleting the shared object.
    if (!s_instance) new LinkOpener({}, engine);
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

QUrl LinkOpener::allowedUrl(const QString& address) {
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty()) return {};
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) return {};
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return url.host().isEmpty() ? QUrl() : url;
    if (scheme == QLatin1String("mailto")) return url.path().isEmpty() ? QUrl() : url;
    return {};
}

bool LinkOpener::open(const QString& address) {
    const QUrl url = allowedUrl(address);
    if (!url.isValid()) return false;
    return m_open(url);
}

}  // namespace lumova
