#pragma once

#include <QObject>
#include <QQmlAbstractUrlInterceptor>
#include <QReadWriteLock>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <memory>

class QQmlEngine;
class QQmlNetworkAccessManagerFactory;

namespace lumova {

// What the views may reach. The QML engine sees only the objects the application registers; this
// adds the rules for addresses (docs/security.md has the table):
// - network requests from QML (XMLHttpRequest, Image, Loader) only to the service's and the
//   static content's exact origins, plus data: and qrc:; redirects stay on the same origin;
// - QML and JavaScript only from the application's resources (qrc:) and Qt's own modules;
// - pictures from the network only through the application's image providers (image:);
// - local files only inside the private temporary folders and the files the application
//   itself shows (exposeFile);
// - Qt.openUrlExternally and QDesktopServices reach no file outside those folders and no
//   scheme but http, https and mailto (see installOpenGate).
// The engine reads the rules from its loader threads: after construction only exposeFile
// changes them, under a lock.
class UiPolicy : public QObject {
    Q_OBJECT
public:
    // `origins`: https (or loopback http) origins the views may fetch from. `localRoots`: folders
    // whose files the views may show.
    UiPolicy(QList<QUrl> origins, QStringList localRoots, QObject* parent = nullptr);
    ~UiPolicy() override;

    // Installs the network manager factory and the address interceptor on `engine`, which must
    // not outlive this policy.
    void apply(QQmlEngine* engine);

    bool allowsRequest(const QUrl& url) const;
    bool allowsLoad(const QUrl& url, QQmlAbstractUrlInterceptor::DataType type) const;
    bool allowsLocalFile(const QString& path) const;
    // A file the application shows on its own account (an attachment the user picked).
    void exposeFile(const QString& path);

    // Where refused addresses are sent: a resource that does not exist, so the load fails.
    static QUrl refusedUrl();

    // Routes QDesktopServices (and so Qt.openUrlExternally) for local and non-web schemes through
    // the policy: files inside the local roots open, everything else is refused and logged.
    // `open` does the actual opening of an allowed address (the platform's opener when empty).
    using OpenFn = std::function<bool(const QUrl&)>;
    void installOpenGate(OpenFn open = {});
    void removeOpenGate();
    Q_INVOKABLE bool openGated(const QUrl& url);
    static QStringList gatedSchemes();

private:
    QList<QUrl> m_origins;
    QStringList m_roots;     // canonical, each ending in '/'
    QStringList m_qtModules; // Qt's QML modules, canonical, ending in '/'
    mutable QReadWriteLock m_lock;
    QSet<QString> m_exposed; // canonical paths
    std::unique_ptr<QQmlNetworkAccessManagerFactory> m_factory;
    std::unique_ptr<QQmlAbstractUrlInterceptor> m_interceptor;
    OpenFn m_open;
    bool m_gateInstalled = false;
};

}  // namespace lumova
