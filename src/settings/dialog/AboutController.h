#pragma once

#include "core/ApiError.h"
#include "core/QmlSingleton.h"

#include <QJsonValue>
#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace lumova {

class ApiClient;

// An update the host's updater found.
struct UpdateInfo {
    QString version;
    QString notes;
};

// The about tab: version, update check and install with their result dialog, and the information
// links (the service's list when it has one, else the built-in seven).
class AboutController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    LUMOVA_SINGLETON(AboutController)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QVariantList links READ links NOTIFY linksChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY stateChanged)
    Q_PROPERTY(bool installing READ installing NOTIFY stateChanged)
    Q_PROPERTY(bool hasUpdate READ hasUpdate NOTIFY stateChanged)
    Q_PROPERTY(QString updateVersion READ updateVersion NOTIFY stateChanged)
    Q_PROPERTY(QString updateNotes READ updateNotes NOTIFY stateChanged)
    // Result dialog: "" (closed), "none", "success" or "error".
    Q_PROPERTY(QString resultKind READ resultKind NOTIFY resultChanged)
    Q_PROPERTY(QString resultTitle READ resultTitle NOTIFY resultChanged)
    Q_PROPERTY(QString resultText READ resultText NOTIFY resultChanged)

public:
    struct Link {
        QString id;
        QString label;
        QString url;
        double sort = 0;
        bool operator==(const Link&) const = default;
    };
    using Failure = std::optional<QString>;
    struct Services {
        ApiClient* api = nullptr;
        QString serviceBase;  // the service's base URL, for the built-in links
        QString version;
        // The host's updater; both empty while the program has none.
        std::function<void(QObject*, std::function<void(Result<std::optional<UpdateInfo>>)>)> checkForUpdate;
        std::function<void(QObject*, std::function<void(Failure)>)> installUpdate;
        // Hands an http(s) URL to the system's browser.
        std::function<bool(const QUrl&)> openUrl;
    };

    static constexpr int kMaxLinks = 50;
    static constexpr int kMaxLabelLength = 60;

    explicit AboutController(Services services, QObject* parent = nullptr);
    ~AboutController() override;

    static QList<Link> builtInLinks(const QString& serviceBase);
    // The usable links of a service reply in `sort` order: records with a label and an absolute
    // http(s) URL, at most kMaxLinks. Empty when the reply holds none.
    static QList<Link> parseLinks(const QJsonValue& reply);
    // The URL when `address` is an absolute http or https address with a host, else invalid.
    static QUrl webUrl(const QString& address);

    QString version() const { return m_s.version; }
    QVariantList links() const;
    QList<Link> linkList() const { return m_links; }
    bool checking() const { return m_checking; }
    bool installing() const { return m_installing; }
    bool hasUpdate() const { return m_update.has_value(); }
    QString updateVersion() const { return m_update ? m_update->version : QString(); }
    QString updateNotes() const { return m_update ? m_update->notes : QString(); }
    QString resultKind() const { return m_resultKind; }
    QString resultTitle() const;
    QString resultText() const;

    // The tab was opened: the service's list replaces the shown one when it has links.
    Q_INVOKABLE void loadLinks();
    Q_INVOKABLE void checkForUpdate();
    Q_INVOKABLE void installUpdate();
    Q_INVOKABLE void closeResult();
    // Opens a link's URL; false (and nothing opens) unless it is an http(s) address.
    Q_INVOKABLE bool openLink(const QString& url);

signals:
    void linksChanged();
    void stateChanged();
    void resultChanged();

private:
    void showResult(const QString& kind, const QString& text);

    Services m_s;
    QList<Link> m_links;
    bool m_checking = false;
    bool m_installing = false;
    std::optional<UpdateInfo> m_update;
    QString m_resultKind;
    QString m_resultText;
    quint64 m_linksToken = 0;
};

}  // namespace lumova
