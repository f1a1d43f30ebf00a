#pragma once

#include "core/QmlSingleton.h"

#include <QJsonObject>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace lumova {

class ApiClient;
class AuthStore;
class ConfirmDialog;
class Toasts;

// The workspace tab: the user's workspaces (the current one first), switching, and the create,
// edit and delete flows with their guards. The list itself lives in AuthStore.
class WorkspaceController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    LUMOVA_SINGLETON(WorkspaceController)
    Q_PROPERTY(QVariantList items READ items NOTIFY itemsChanged)
    Q_PROPERTY(int count READ count NOTIFY itemsChanged)
    Q_PROPERTY(bool atLimit READ atLimit NOTIFY itemsChanged)
    Q_PROPERTY(QString limitText READ limitText CONSTANT)
    Q_PROPERTY(QString viewMode READ viewMode WRITE setViewMode NOTIFY viewModeChanged)
    // The form: "" (closed), "create" or "edit".
    Q_PROPERTY(QString formMode READ formMode NOTIFY formChanged)
    Q_PROPERTY(QString formName READ formName WRITE setFormName NOTIFY formChanged)
    Q_PROPERTY(QString formDescription READ formDescription WRITE setFormDescription NOTIFY formChanged)
    Q_PROPERTY(QString formError READ formError NOTIFY formChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY formChanged)

public:
    static constexpr int kLimit = 10;
    static constexpr int kMaxNameLength = 30;
    static constexpr int kMaxDescriptionLength = 200;

    struct Services {
        ApiClient* api = nullptr;
        AuthStore* auth = nullptr;
        Toasts* toasts = nullptr;
        ConfirmDialog* confirm = nullptr;
    };

    explicit WorkspaceController(Services services, QObject* parent = nullptr);
    ~WorkspaceController() override;

    // The first failing check of a workspace name and description, or "".
    static QString validate(const QString& name, const QString& description);
    // The confirmation text of deleting `name`.
    static QString deleteMessage(const QString& name, bool current);
    // The name's first character (a surrogate pair whole), or "📁".
    Q_INVOKABLE static QString initial(const QString& name);

    QVariantList items() const;
    int count() const;
    bool atLimit() const { return count() >= kLimit; }
    QString limitText() const;
    QString viewMode() const { return m_viewMode; }
    void setViewMode(const QString& mode);
    QString formMode() const { return m_formMode; }
    QString formName() const { return m_name; }
    void setFormName(const QString& value);
    QString formDescription() const { return m_description; }
    void setFormDescription(const QString& value);
    QString formError() const { return m_error; }
    bool saving() const { return m_saving; }

    // The tab became active: the service's list replaces the stored one when it has any.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void switchTo(const QString& id);
    // False (and nothing opens) at the limit.
    Q_INVOKABLE bool openCreate();
    Q_INVOKABLE void openEdit(const QString& id);
    Q_INVOKABLE void closeForm();
    Q_INVOKABLE void save();
    Q_INVOKABLE void requestDelete(const QString& id);

signals:
    void itemsChanged();
    void viewModeChanged();
    void formChanged();

private:
    QJsonObject workspace(const QString& id) const;
    void setError(const QString& text);
    void remove(const QString& id, const QString& name);

    Services m_s;
    QString m_viewMode = QStringLiteral("list");
    QString m_formMode;
    QString m_editId;
    QString m_name, m_icon, m_description, m_error;
    bool m_saving = false;
    quint64 m_listToken = 0;
    quint64 m_formToken = 0;  // a reply for a form that was closed or reopened is dropped
};

}  // namespace lumova
