#pragma once

#include "core/ApiClient.h"
#include "core/QmlSingleton.h"
#include "localfiles/LocalGrants.h"
#include "localfiles/LocalRead.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace lumova {

class KeyValueStore;

// The agent's local file tool on the client: takes "local_read_request"s, answers those inside a
// remembered grant at once and asks the user about the others (the authorisation dialog's state
// lives here), reads on a worker pool, uploads pictures for a URL, and sends "local_read_response"
// to the request's conversation. Paths are made canonical before any grant check.
//
// The file system is only touched on the pool; results come back on the GUI thread. Signing out
// (cancelAll) stops running reads and drops their results.
class LocalFileAccess : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    LUMOVA_OPTIONAL_SINGLETON(LocalFileAccess)
    Q_PROPERTY(bool open READ isOpen NOTIFY pendingChanged)
    Q_PROPERTY(QString path READ path NOTIFY pendingChanged)
    Q_PROPERTY(QString kind READ kind NOTIFY pendingChanged)
    Q_PROPERTY(QString scopeText READ scopeText NOTIFY pendingChanged)
    // False for "/", a drive root, the home folder and its parents: a one-time read only.
    Q_PROPERTY(bool rememberable READ rememberable NOTIFY pendingChanged)
    Q_PROPERTY(bool remember READ remember WRITE setRemember NOTIFY rememberChanged)
    Q_PROPERTY(bool reading READ reading NOTIFY readingChanged)
    Q_PROPERTY(QStringList grants READ grantPaths NOTIFY grantsChanged)

public:
    static constexpr auto kUploadPath = "/api/files/upload";

    using Upload = std::function<void(const MultipartForm& form, QObject* context, ApiClient::Callback done)>;
    using Send = std::function<void(const QJsonObject& frame, const QString& convId)>;
    using Done = std::function<void(const localfiles::LocalReadResult& result)>;

    struct Services {
        KeyValueStore* store = nullptr;
        std::function<QString()> userId;  // the signed-in user's id ("" when signed out)
        Send send;                        // one frame to a conversation ("" = the current one)
        Upload upload;                    // POST /api/files/upload (multipart field "file")
        // Mirrors the open request (id, path, kind, convId; empty when none) for the UI store.
        std::function<void(const QVariantMap& request)> publishPending;
        QString home;                     // the home folder ("" = the user's)
    };

    explicit LocalFileAccess(Services services, QObject* parent = nullptr);
    ~LocalFileAccess() override;

    // A "local_read_request" of the conversation `convId`. Always taken: answered at once when a
    // remembered grant covers the path, otherwise shown in the dialog. A request that arrives
    // while the dialog shows another answers the other with "用户未授权" (unless its read runs).
    void handleRequest(const QString& id, const QString& path, const QString& kind, const QString& convId);

    // One read, on the pool; pictures are uploaded. `done` runs on the GUI thread unless the
    // work was cancelled.
    void readLocalPath(const QString& path, const QString& kind, Done done);

    bool isPathGranted(const QString& canonicalPath, const QString& kind) const;
    void rememberGrant(const QString& directory, const QString& kind);
    Q_INVOKABLE void revokeAllGrants();
    // The application's data was cleared: every user's grants go.
    void clearAllGrants();
    // Sign-out or close: running reads stop, their results are dropped, the dialog closes.
    void cancelAll();

    // The dialog.
    Q_INVOKABLE void agree();
    Q_INVOKABLE void reject();
    // A click on the dimmed background: rejects unless a read runs. True when it rejected.
    Q_INVOKABLE bool dismiss();

    bool isOpen() const { return m_pending.has_value(); }
    QString path() const;
    QString kind() const;
    QString scopeText() const { return scopeTextFor(kind()); }
    bool rememberable() const;
    bool remember() const { return m_remember; }
    void setRemember(bool on);
    bool reading() const { return m_reading; }
    QStringList grantPaths() const;

    // The pool reads run on (tests keep it busy to look at the reading state).
    QThreadPool& pool() { return m_pool; }

    // "读取范围：仅上方路径…。" for a kind.
    static QString scopeTextFor(const QString& kind);

signals:
    void pendingChanged();
    void rememberChanged();
    void readingChanged();
    void grantsChanged();
    // A response went out (for tests and the log).
    void responded(const QJsonObject& frame, const QString& convId);

private:
    struct Request {
        QString id;
        QString agentPath;
        QString kind;
        QString convId;
        QString shown;      // cleaned, "~" expanded
        QString canonical;  // "" when it could not be resolved
        QString target;     // the directory a success would remember
        bool forbidden = true;
        quint64 serial = 0;
    };
    struct Resolved {
        Request request;
        bool granted = false;
        std::optional<localfiles::LocalReadResult> result;  // read at once when granted
    };

    template <typename T, typename Work, typename Then>
    void runOnPool(Work work, Then then);
    void finishRead(localfiles::LocalReadResult result, Done done);
    void respond(const Request& r, const localfiles::LocalReadResult& result);
    void show(const Request& r);
    void close();
    localfiles::ReadOptions options() const;

    Services m_s;
    localfiles::LocalFileGrants m_grants;
    QString m_home;
    QThreadPool m_pool;
    std::shared_ptr<std::atomic_bool> m_cancel;
    quint64 m_generation = 0;
    quint64 m_serial = 0;
    std::optional<Request> m_pending;
    bool m_remember = true;
    bool m_reading = false;
};

}  // namespace lumova
