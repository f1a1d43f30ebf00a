#pragma once

#include "core/QmlSingleton.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace lumova {

class ApiClient;
class AuthStore;
class Router;

// The workspace choice after sign-in.
class WorkspacePickerController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    LUMOVA_SINGLETON(WorkspacePickerController)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(QString avatarLetter READ avatarLetter NOTIFY userChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY userChanged)
    Q_PROPERTY(QString contact READ contact NOTIFY userChanged)

public:
    WorkspacePickerController(ApiClient* api, AuthStore* auth, Router* router,
                              QObject* parent = nullptr);
    ~WorkspacePickerController() override;

    // A visit of the page: fetches the list once when it is empty.
    Q_INVOKABLE void open();
    Q_INVOKABLE void enter();
    Q_INVOKABLE void signOut();
    // The icon of a workspace card: its icon, else the first character of its name, else "W".
    Q_INVOKABLE static QString cardIcon(const QVariantMap& workspace);

    bool refreshing() const { return m_refreshing; }
    QString avatarLetter() const;
    QString displayName() const;
    QString contact() const;

signals:
    void refreshingChanged();
    void userChanged();

private:
    void selectFirstIfNone();

    ApiClient* m_api;
    AuthStore* m_auth;
    Router* m_router;
    bool m_refreshing = false;
    quint64 m_visit = 0;
};

}  // namespace lumova
