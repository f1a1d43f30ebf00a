#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

namespace lumova {

// The one way a link in agent text leaves the program: only absolute http, https and mailto
// addresses are handed to the system; everything else (javascript:, file:, data:, relative and
// in-page addresses, other schemes) is refused. In-app links are handled by the views themselves.
class LinkOpener : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using OpenFn = std::function<bool(const QUrl&)>;

    // `open` hands an allowed URL to the system (QDesktopServices when empty).
    explicit LinkOpener(OpenFn open, QObject* parent = nullptr);
    ~LinkOpener() override;
    static LinkOpener* create(QQmlEngine* engine, QJSEngine*);
    static LinkOpener* instance() { return s_instance; }

    // The parsed URL when `address` may be opened, else an invalid URL.
    static QUrl allowedUrl(const QString& address);
    static bool isAllowed(const QString& address) { return allowedUrl(address).isValid(); }

    // Opens an allowed address; false (and nothing happens) for any other.
    Q_INVOKABLE bool open(const QString& address);

private:
    OpenFn m_open;
    static inline LinkOpener* s_instance = nullptr;
};

}  // namespace lumova
