// Conversations, their message history, message deletion and the unread-notification count.
#include "ConversationBook.h"
#include "Router.h"
#include "ServiceState.h"

#include <httplib.h>

namespace lumova::service {

namespace {

const QString kNotFound = QStringLiteral("对话不存在");
// Opaque ids: anything a client may have made (UUIDs) or the service gave out.
const std::string kId = "([A-Za-z0-9_-]{1,64})";

QString member(const char* key) {
    return QString::fromLatin1(key);
}

// Demo links are kept relative; clients get them absolute, like the hosted service's file links.
QJsonArray absoluteLinks(const QJsonArray& items, const QString& base) {
    QJsonArray out;
    for (const QJsonValue& v : items) {
        QJsonObject o = v.toObject();
        const QString data = o.value(member("data")).toString();
        if (data.startsWith(QLatin1String("/api/"))) o.insert(member("data"), base + data);
        out.append(o);
    }
    return out;
}

QJsonArray forClient(const QJsonArray& messages, const QString& base) {
    QJsonArray out;
    for (const QJsonValue& v : messages) {
        QJsonObject m = v.toObject();
        for (const char* key : {"attachments", "files"}) {
            const QString k = member(key);
            if (m.value(k).isArray()) m.insert(k, absoluteLinks(m.value(k).toArray(), base));
        }
        out.append(m);
    }
    return out;
}

void answer(Call& call, ConversationBook::Status status, const QString& badRequest = {}) {
    switch (status) {
    case ConversationBook::Status::Ok:
        return call.reply(200, QJsonObject{{member("ok"), true}});
    case ConversationBook::Status::NotFound:
        return call.fail(404, kNotFound);
    case ConversationBook::Status::BadRequest:
        return call.fail(400, badRequest.isEmpty() ? QStringLiteral("请求参数错误") : badRequest);
    }
}

// Serves a demo file of a conversation the caller owns.
void serveDemoFile(Call& call, ServiceState& state) {
    ConversationBook& book = state.conversations();
    const auto c = book.conversation(call.args.value(0));
    if (!c || c->userId != call.userId) return call.fail(404, QStringLiteral("文件不存在"));
    QString mime;
    const QByteArray bytes = ConversationBook::demoFile(call.args.value(1), &mime);
    if (bytes.isEmpty()) return call.fail(404, QStringLiteral("文件不存在"));
    call.res.set_content(bytes.constData(), size_t(bytes.size()), mime.toStdString());
}

}  // namespace

void addConversationRoutes(Router& router, ServiceState& state) {
    router.add("GET", "/api/conversations", Access::User, [&state](Call& call) {
        const QJsonArray list =
            state.conversations().list(call.userId, call.query("workspaceId"));
        call.reply(200, QJsonObject{{member("conversations"), list}});
    });

    router.add("GET", "/api/conversations/" + kId + "/messages", Access::User, [&state](Call& call) {
        bool ok = true;
        const QString limitText = call.query("limit");
        const int limit = limitText.isEmpty() ? 50 : limitText.toInt(&ok);
        if (!ok || limit <= 0) return call.fail(400, QStringLiteral("limit 无效"));
        MessagePage page;
        const auto status = state.conversations().page(call.userId, call.args.value(0), limit,
                                                       call.query("before"), &page);
        if (status != ConversationBook::Status::Ok)
            return answer(call, status, QStringLiteral("before 无效"));
        call.reply(200, QJsonObject{{member("messages"), forClient(page.messages, state.baseUrl())},
                                    {member("hasMore"), page.hasMore}});
    });

    router.add("PATCH", "/api/conversations/" + kId, Access::User, [&state](Call& call) {
        const QJsonValue title = call.json().value(member("title"));
        if (!title.isString()) return call.fail(400, QStringLiteral("标题无效"));
        answer(call, state.conversations().rename(call.userId, call.args.value(0), title.toString()),
               QStringLiteral("标题不能为空"));
    });

    router.add("PUT", "/api/conversations/" + kId + "/pin", Access::User, [&state](Call& call) {
        const QJsonValue pinned = call.json().value(member("pinned"));
        if (!pinned.isBool()) return call.fail(400, QStringLiteral("pinned 无效"));
        answer(call, state.conversations().setPinned(call.userId, call.args.value(0), pinned.toBool()));
    });

    router.add("DELETE", "/api/conversations/" + kId, Access::User, [&state](Call& call) {
        answer(call, state.conversations().remove(call.userId, call.args.value(0)));
    });

    router.add("DELETE", "/api/messages/" + kId, Access::User, [&state](Call& call) {
        const auto status = state.conversations().removeMessage(call.userId, call.args.value(0));
        if (status == ConversationBook::Status::NotFound)
            return call.fail(404, QStringLiteral("消息不存在"));
        answer(call, status);
    });

    router.add("GET", "/api/conversations/" + kId + "/files/([^/]{1,200})", Access::User,
               [&state](Call& call) { serveDemoFile(call, state); });
    router.add("GET", "/api/conversations/" + kId + "/attachments/([^/]{1,200})", Access::User,
               [&state](Call& call) { serveDemoFile(call, state); });

    router.add("GET", "/api/user/notifications/unread-count", Access::User, [&state](Call& call) {
        call.reply(200, QJsonObject{
                            {member("count"), state.conversations().unreadNotifications(call.userId)}});
    });

    // Control: the unread count a test wants to see.
    router.add("POST", "/control/unread-count", Access::Control, [&state](Call& call) {
        const QJsonObject body = call.json();
        state.conversations().setUnreadNotifications(body.value(member("userId")).toString(),
                                                     body.value(member("count")).toInt());
        call.reply(200, QJsonObject{{member("ok"), true}});
    });
}

}  // namespace lumova::service
