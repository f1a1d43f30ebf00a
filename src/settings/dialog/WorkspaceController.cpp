/*
 * Drives the workspace tab on top of the list that AuthStore holds. It reads workspaces from
 * AuthStore for display, validates and sends create, edit and delete requests through ApiClient,
 * and writes the service's answers back into AuthStore, whose list signals it forwards as
 * itemsChanged. Two counters guard asynchronous replies: m_listToken drops a list reply once a
 * newer reload, save, delete or token change came after it, and m_formToken keeps a save reply
 * from touching a form that was closed or reopened. Save and delete replies also check that the
 * same user is still signed in before they change the store. The form opens through openCreate or
 * openEdit and is cleared by closeForm or by a successful save.
 */
#include "WorkspaceController.h"

#include "TextRules.h"
#include "core/ApiClient.h"
#include "core/AuthStore.h"
#include "core/ConfirmDialog.h"
#include "core/Toasts.h"

#include <QJsonArray>
#include <QPointer>
#include <QUrl>

namespace lumova {

WorkspaceController::WorkspaceController(Services services, QObject* parent)
    : QObject(parent), m_s(std::move(services)) {
    registerInstance(this);
    // Without an AuthStore nothing is wired, and items, count and workspace then report empty.
    if (m_s.auth) {
        connect(m_s.auth, &AuthStore::workspacesChanged, this, &WorkspaceController::itemsChanged);
        connect(m_s.auth, &AuthStore::currentWorkspaceIdChanged, this, &WorkspaceController::itemsChanged);
        // Another account's list must never land in this one's store.
        connect(m_s.auth, &AuthStore::tokenChanged, this, [this] {
            // A reload reply still in flight then fails its token check, and a pending save reply
            // can no longer reset or mark the form.
            ++m_listToken;
            ++m_formToken;
        });
    }
}

WorkspaceController::~WorkspaceController() { unregisterInstance(this); }

// Checks run in order and only the first failure is returned. For example, a 31-character name
// with a 300-character description yields only the name-length message. The name limits apply to
// the trimmed name, while the description is measured untrimmed and gets no control-character
// check.
QString WorkspaceController::validate(const QString& name, const QString& description) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("工作空间名称必填");
    if (text::hasControlOrFormat(trimmed)) return QStringLiteral("工作空间名称不能包含换行或控制字符");
    if (text::visibleLength(trimmed) > kMaxNameLength)
        return QStringLiteral("工作空间名称不能超过%1个字符").arg(kMaxNameLength);
    if (text::visibleLength(description) > kMaxDescriptionLength)
        return QStringLiteral("工作空间描述不能超过%1个字符").arg(kMaxDescriptionLength);
    return {};
}

QString WorkspaceController::deleteMessage(const QString& name, bool current) {
    if (current)
        return QStringLiteral("确定要删除当前工作空间「%1」吗？\n"
                              "其中的会话、知识库、作品与账号凭据都会一并删除，删除后将自动切换到其他工作空间。")
            .arg(name);
    return QStringLiteral("确定要删除工作空间「%1」吗？其中的会话、知识库、作品与账号凭据都会一并删除，此操作不可恢复。")
        .arg(name);
}

QString WorkspaceController::initial(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("📁");
    // A leading character outside the Basic Multilingual Plane, such as an emoji, is two UTF-16
    // units, so taking one QChar would split it. A lone high surrogate with nothing after it is
    // taken as one unit.
    const int n = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(n);
}

int WorkspaceController::count() const { return m_s.auth ? int(m_s.auth->workspaces().size()) : 0; }

QString WorkspaceController::limitText() const {
    return QStringLiteral("已达到工作空间数量上限（%1 个），如需新建请先删除。").arg(kLimit);
}

// The current workspace moves to the front and the others keep AuthStore's order. If no id matches
// the current id, the whole list keeps the store's order.
QVariantList WorkspaceController::items() const {
    if (!m_s.auth) return {};
    const QString current = m_s.auth->currentWorkspaceId();
    QVariantList first, rest;
    for (const QJsonValue& v : m_s.auth->workspaces()) {
        const QJsonObject o = v.toObject();
        const QString id = o.value(u"id").toString();
        QVariantMap item{{QStringLiteral("id"), id},
                         {QStringLiteral("name"), o.value(u"name").toString()},
                         {QStringLiteral("description"), o.value(u"description").toString()},
                         {QStringLiteral("initial"), initial(o.value(u"name").toString())},
                         {QStringLiteral("isCurrent"), id == current},
                         {QStringLiteral("isDefault"), o.value(u"isDefault").toBool()}};
        (id == current ? first : rest).append(item);
    }
    return first + rest;
}

// A linear search by id, where an empty object means not found. switchTo, openEdit and
// requestDelete use this as their guard.
QJsonObject WorkspaceController::workspace(const QString& id) const {
    if (!m_s.auth) return {};
    for (const QJsonValue& v : m_s.auth->workspaces())
        if (v.toObject().value(u"id").toString() == id) return v.toObject();
    return {};
}

void WorkspaceController::setViewMode(const QString& mode) {
    // Only the two known modes are accepted. Any other string, or the mode already set, is ignored
    // without a signal.
    if ((mode != u"list" && mode != u"grid") || mode == m_viewMode) return;
    m_viewMode = mode;
    emit viewModeChanged();
}

void WorkspaceController::setFormName(const QString& value) {
    if (value == m_name) return;
    m_name = value;
    emit formChanged();
}

void WorkspaceController::setFormDescription(const QString& value) {
    if (value == m_description) return;
    m_description = value;
    emit formChanged();
}

// Emits even when the text is unchanged, so the view re-reads the form after each failed check.
void WorkspaceController::setError(const QString& text) {
    m_error = text;
    emit formChanged();
}

// Each call takes a fresh token, so only the newest request's reply is applied. A failed reply, or
// an empty or missing workspaces array, leaves the stored list as it is.
void WorkspaceController::reload() {
    if (!m_s.api || !m_s.auth) return;
    const quint64 token = ++m_listToken;
    m_s.api->get(QStringLiteral("/api/user/workspaces"), this, [this, token](JsonResult result) {
        if (token != m_listToken || !result.ok()) return;
        const QJsonArray list = result.value().toObject().value(u"workspaces").toArray();
        if (!list.isEmpty()) m_s.auth->setWorkspaces(list);
    });
}

void WorkspaceController::switchTo(const QString& id) {
    // Choosing the current workspace again changes nothing (AuthStore ignores it).
    if (m_s.auth && !workspace(id).isEmpty()) m_s.auth->selectWorkspace(id);
}

// Bumping the form token orphans any save still pending from an earlier form, so its reply cannot
// close this new form or set an error on it.
bool WorkspaceController::openCreate() {
    if (atLimit()) return false;
    ++m_formToken;
    m_formMode = QStringLiteral("create");
    m_editId.clear();
    m_name.clear();
    m_icon.clear();
    m_description.clear();
    m_error.clear();
    m_saving = false;
    emit formChanged();
    return true;
}

// Fields are copied from the stored workspace. A missing icon or description reads as an empty
// string, which save then sends as null.
void WorkspaceController::openEdit(const QString& id) {
    const QJsonObject ws = workspace(id);
    if (ws.isEmpty()) return;
    ++m_formToken;
    m_formMode = QStringLiteral("edit");
    m_editId = id;
    m_name = ws.value(u"name").toString();
    m_icon = ws.value(u"icon").toString();
    m_description = ws.value(u"description").toString();
    m_error.clear();
    m_saving = false;
    emit formChanged();
}

void WorkspaceController::closeForm() {
    // Returns early when there is nothing to close, so no needless formChanged is emitted. An
    // error left over after the form closed is still cleared.
    if (m_formMode.isEmpty() && m_error.isEmpty()) return;
    ++m_formToken;
    m_formMode.clear();
    m_error.clear();
    m_saving = false;
    emit formChanged();
}

void WorkspaceController::save() {
    // Returns while a save is pending, so repeated clicks send a single request.
    if (m_formMode.isEmpty() || m_saving || !m_s.api || !m_s.auth) return;
    const QString error = validate(m_name, m_description);
    // A validation failure only sets the message: m_saving stays false and nothing is sent.
    if (!error.isEmpty()) return setError(error);
    m_saving = true;
    m_error.clear();
    emit formChanged();
    const QString name = m_name.trimmed();
    // Captured so the reply can tell whether it still belongs to this form instance.
    const quint64 token = m_formToken;
    const bool create = m_formMode == u"create";
    QJsonObject body;
    // Create leaves out an empty icon or description, whereas edit always sends both, as JSON null
    // when empty.
    if (create) {
        body.insert(QStringLiteral("name"), name);
        if (!m_icon.isEmpty()) body.insert(QStringLiteral("icon"), m_icon);
        if (!m_description.isEmpty()) body.insert(QStringLiteral("description"), m_description);
    } else {
        body.insert(QStringLiteral("workspaceId"), m_editId);
        body.insert(QStringLiteral("name"), name);
        body.insert(QStringLiteral("icon"), m_icon.isEmpty() ? QJsonValue() : QJsonValue(m_icon));
        body.insert(QStringLiteral("description"),
                    m_description.isEmpty() ? QJsonValue() : QJsonValue(m_description));
    }
    // The user id at send time. The reply is applied only while that same user is signed in.
    const QString who = m_s.auth->user().value(u"id").toString();
    ++m_listToken;  // a list asked for before this change would undo it
    m_s.api->request(create ? QStringLiteral("POST") : QStringLiteral("PATCH"),
                     QStringLiteral("/api/user/workspaces"), body, this,
                     [this, token, who, create](JsonResult result) {
        // A sign-out in between: this account's answer has no place in the store.
        if (!m_s.auth->signedIn() || m_s.auth->user().value(u"id").toString() != who) return;
        if (result.ok()) {
            const QJsonObject ws = result.value().toObject();
            // A created workspace without an id is not added to the store, yet the form still
            // closes below as a success.
            if (create && !ws.value(u"id").toString().isEmpty()) {
                m_s.auth->addWorkspace(ws);
            } else if (!create) {
                // Only the fields the reply carries are copied, so a field it leaves out keeps its
                // stored value. The id comes from the reply, not from m_editId.
                QJsonObject partial;
                for (const char* key : {"name", "icon", "description"})
                    if (ws.contains(QLatin1String(key)))
                        partial.insert(QLatin1String(key), ws.value(QLatin1String(key)));
                m_s.auth->updateWorkspace(ws.value(u"id").toString(), partial);
            }
        }
        // The store update above runs even if the form was closed meanwhile. Only the form state
        // depends on the token.
        if (token != m_formToken) return;  // the form was closed or reopened meanwhile
        m_saving = false;
        if (result.ok()) {
            m_formMode.clear();
            m_name.clear();
            m_icon.clear();
            m_description.clear();
            m_error.clear();
        } else {
            // Falls back to a generic message when the service gives none. The form stays open
            // with its fields intact.
            m_error = result.error().message.isEmpty() ? QStringLiteral("保存失败") : result.error().message;
        }
        emit formChanged();
    });
}

void WorkspaceController::requestDelete(const QString& id) {
    if (!m_s.auth) return;
    const QJsonObject ws = workspace(id);
    if (ws.isEmpty()) return;
    // Guards run in order: an unknown id returns silently, while the default workspace and the
    // last remaining one are refused with a toast.
    if (ws.value(u"isDefault").toBool()) {
        if (m_s.toasts) m_s.toasts->error(QStringLiteral("默认工作空间不可删除"));
        return;
    }
    if (m_s.auth->workspaces().size() <= 1) {
        if (m_s.toasts) m_s.toasts->error(QStringLiteral("至少需要保留一个工作空间"));
        return;
    }
    const QString name = ws.value(u"name").toString();
    // Without a confirm service, deletion goes ahead at once.
    if (!m_s.confirm) return remove(id, name);
    ConfirmDialog::Request request;
    request.title = QStringLiteral("删除工作空间");
    // The text differs for the current workspace, which warns that the tab will switch elsewhere.
    request.message = deleteMessage(name, id == m_s.auth->currentWorkspaceId());
    request.danger = true;
    // QPointer lets the answer see that the controller was destroyed before the user replied, and
    // in that case nothing is removed.
    QPointer<WorkspaceController> self(this);
    request.answer = [self, id, name](bool yes) {
        if (yes && self) self->remove(id, name);
    };
    m_s.confirm->ask(std::move(request));
}

void WorkspaceController::remove(const QString& id, const QString& name) {
    if (!m_s.api) return;
    // Uses m_s.auth directly, since the only caller, requestDelete, has already returned when
    // there is no AuthStore.
    const QString who = m_s.auth->user().value(u"id").toString();
    ++m_listToken;  // a list asked for before this change would undo it
    // Percent-encoded, so an id can never reach another path.
    m_s.api->request(QStringLiteral("DELETE"),
                     QStringLiteral("/api/user/workspaces/") + QString::fromLatin1(QUrl::toPercentEncoding(id)),
                     QJsonValue(QJsonValue::Undefined), this, [this, id, name, who](JsonResult result) {
        if (!m_s.auth->signedIn() || m_s.auth->user().value(u"id").toString() != who) return;
        if (!result.ok()) {
            if (m_s.toasts)
                m_s.toasts->error(result.error().message.isEmpty() ? QStringLiteral("删除失败")
                                                                   : result.error().message);
            return;
        }
        // The workspace leaves the store only after the service confirms. On failure the list is
        // unchanged and the service message, or a generic one, is toasted.
        m_s.auth->removeWorkspace(id);
        if (m_s.toasts) m_s.toasts->success(QStringLiteral("工作空间「%1」已删除").arg(name));
    });
}

}  // namespace lumova
