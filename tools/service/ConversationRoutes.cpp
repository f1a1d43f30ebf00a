// Conversations, their message history, message deletion and the unread-notification count.
#include "ConversationBook.h"
#include "Router.h"
#include "ServiceState.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>

namespace lumova::service {

namespace {

// The 404 message shared by every route here that finds no conversation.
const QString kNotFound = QStringLiteral("对话不存在");
// Opaque ids: anything a client may have made (UUIDs) or the service gave out.
const std::string kId = "([A-Za-z0-9_-]{1,64})";

QString member(const char* key) {
    return QString::fromLatin1(key);
}

// The clients' name for an uploaded file inside a workspace folder: "/" "\\" and ".." become "_",
// anything but ASCII letters, digits, CJK ideographs, ".", "_" and "-" becomes "_", runs of "_"
// collapse.
QString safeFileSegment(const QString& name) {
    // Trace for "a/../b c.txt": the slash step gives "a_.._b c.txt", and the ".." step gives
    // "a___b c.txt". The loop then collapses the underscores and turns the space into one, giving
    // "a_b_c.txt".
    QString v = name;
    v.replace(u'/', u'_').replace(u'\\', u'_').replace(QLatin1String(".."), QLatin1String("_"));
    QString out;
    for (const QChar ch : v) {
        const char16_t u = ch.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                          (u >= 0x4E00 && u <= 0x9FFF) || u == '.' || u == '_' || u == '-';
        const QChar next = keep ? ch : QChar(u'_');
        // An underscore is dropped only when the output already ends in one, so each run collapses
        // to a single underscore.
        if (next == u'_' && out.endsWith(u'_')) continue;
        out += next;
    }
    return out.trimmed();
}

// Demo links are kept relative; clients get them absolute, like the hosted service's file links.
QJsonArray absoluteLinks(const QJsonArray& items, const QString& base) {
    QJsonArray out;
    for (const QJsonValue& v : items) {
        QJsonObject o = v.toObject();
        const QString data = o.value(member("data")).toString();
        // Only links starting with "/api/" get the base prepended; other values pass through
        // unchanged. A non-object item becomes an empty object through toObject.
        if (data.startsWith(QLatin1String("/api/"))) o.insert(member("data"), base + data);
        out.append(o);
    }
    return out;
}

// Works on copies and rewrites only the "attachments" and "files" arrays, so the stored messages
// keep their relative links.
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

// An empty badRequest falls back to the generic parameter-error message.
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
    // args 0 and 1 are the route's captures: the conversation id and the file name. A conversation
    // owned by someone else gets the same 404 as a missing one.
    const auto c = book.conversation(call.args.value(0));
    if (!c || c->userId != call.userId) return call.fail(404, QStringLiteral("文件不存在"));
    QString mime;
    const QByteArray bytes = ConversationBook::demoFile(call.args.value(1), &mime);
    if (bytes.isEmpty()) return call.fail(404, QStringLiteral("文件不存在"));
    call.res.set_content(bytes.constData(), size_t(bytes.size()), mime.toStdString());
}

// GET /api/files/download?path=workspace/{conversation}/uploads/{name}: a file of a conversation
// the caller owns, from the service's data folder. Only relative paths below "workspace/{id}/"
// are served: no "..", no absolute or drive paths, nothing a symbolic link leads out of the
// folder. A demo conversation's attachment is served from the demo bytes when no file exists.
void serveWorkspaceFile(Call& call, ServiceState& state) {
    // "workspace/c_1/uploads/a.txt" passes this check. "workspace//x", "workspace/../x",
    // "/workspace/x", "workspace\x" and any path containing ":" fail, as does a path with fewer
    // than three segments.
    const QString path = call.query("path");
    const QStringList parts = path.split(u'/');
    const bool shaped = parts.size() >= 3 && parts[0] == QLatin1String("workspace") &&
                        !path.contains(u'\\') && !path.contains(u':') && !path.startsWith(u'/') &&
                        std::none_of(parts.begin(), parts.end(), [](const QString& p) {
                            return p.isEmpty() || p == QLatin1String(".") || p == QLatin1String("..");
                        });
    if (!shaped) return call.fail(400, QStringLiteral("路径无效"));
    // The second segment must name a conversation the caller owns. Otherwise the reply is the same
    // 404 as for a missing file.
    const auto c = state.conversations().conversation(parts[1]);
    if (!c || c->userId != call.userId) return call.fail(404, QStringLiteral("文件不存在"));

    const QString dataDir = state.options().dataDir;
    if (!dataDir.isEmpty()) {
        // canonicalFilePath resolves symbolic links. Comparing against root plus "/" rejects a
        // link leading out of the folder, and also a sibling folder such as "data2" whose name
        // only begins with the root.
        const QString root = QFileInfo(dataDir).canonicalFilePath();
        const QFileInfo target(QDir(dataDir).filePath(path));
        const QString real = target.canonicalFilePath();  // empty when missing
        // When the data folder or the file does not exist, the code falls through to the demo
        // attachments below instead of failing here.
        if (!root.isEmpty() && !real.isEmpty()) {
            if (!real.startsWith(root + u'/') || !QFileInfo(real).isFile())
                return call.fail(404, QStringLiteral("文件不存在"));
            QFile file(real);
            // An unreadable file and a file over 64 MiB both get the same 404 as a missing one.
            if (!file.open(QIODevice::ReadOnly) || file.size() > 64LL * 1024 * 1024)
                return call.fail(404, QStringLiteral("文件不存在"));
            const QByteArray bytes = file.readAll();
            // The MIME type is chosen from both the file name and the content.
            const QString mime = QMimeDatabase().mimeTypeForFileNameAndData(real, bytes).name();
            call.res.set_content(bytes.constData(), size_t(bytes.size()), mime.toStdString());
            return;
        }
    }
    // The demo fallback applies only to exactly workspace/{id}/uploads/{name}. Each stored
    // attachment name is sanitized the way clients name uploads and compared to the last segment;
    // for example "Q3 report.pdf" matches "Q3_report.pdf".
    if (parts.size() == 4 && parts[2] == QLatin1String("uploads")) {
        for (const QJsonObject& m : c->messages) {
            for (const QJsonValue& a : m.value(member("attachments")).toArray()) {
                const QString name = a.toObject().value(member("name")).toString();
                QString mime;
                const QByteArray bytes = ConversationBook::demoFile(name, &mime);
                if (safeFileSegment(name) == parts[3] && !bytes.isEmpty()) {
                    call.res.set_content(bytes.constData(), size_t(bytes.size()), mime.toStdString());
                    return;
                }
            }
        }
    }
    call.fail(404, QStringLiteral("文件不存在"));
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
        // An absent limit means 50. Non-numeric or non-positive text is rejected, and values above
        // the book's maximum page size are capped by page().
        const int limit = limitText.isEmpty() ? 50 : limitText.toInt(&ok);
        if (!ok || limit <= 0) return call.fail(400, QStringLiteral("limit 无效"));
        MessagePage page;
        const auto status = state.conversations().page(call.userId, call.args.value(0), limit,
                                                       call.query("before"), &page);
        // NotFound maps to 404. BadRequest can only come from an unknown `before` id here, because
        // the limit has already been checked.
        if (status != ConversationBook::Status::Ok)
            return answer(call, status, QStringLiteral("before 无效"));
        call.reply(200, QJsonObject{{member("messages"), forClient(page.messages, state.baseUrl())},
                                    {member("hasMore"), page.hasMore}});
    });

    router.add("PATCH", "/api/conversations/" + kId, Access::User, [&state](Call& call) {
        const QJsonValue title = call.json().value(member("title"));
        // The title must be a JSON string. A string that is empty after trimming is rejected by
        // rename(), with the second message.
        if (!title.isString()) return call.fail(400, QStringLiteral("标题无效"));
        answer(call, state.conversations().rename(call.userId, call.args.value(0), title.toString()),
               QStringLiteral("标题不能为空"));
    });

    router.add("PUT", "/api/conversations/" + kId + "/pin", Access::User, [&state](Call& call) {
        const QJsonValue pinned = call.json().value(member("pinned"));
        // pinned must be a JSON boolean, so the string "true" is rejected.
        if (!pinned.isBool()) return call.fail(400, QStringLiteral("pinned 无效"));
        answer(call, state.conversations().setPinned(call.userId, call.args.value(0), pinned.toBool()));
    });

    router.add("DELETE", "/api/conversations/" + kId, Access::User, [&state](Call& call) {
        answer(call, state.conversations().remove(call.userId, call.args.value(0)));
    });

    router.add("DELETE", "/api/messages/" + kId, Access::User, [&state](Call& call) {
        const auto status = state.conversations().removeMessage(call.userId, call.args.value(0));
        // Replaces the conversation-level not-found message with a message-specific one. Only the
        // caller's own conversations are searched.
        if (status == ConversationBook::Status::NotFound)
            return call.fail(404, QStringLiteral("消息不存在"));
        answer(call, status);
    });

    // The files and attachments routes serve the same demo bytes. A name is up to 200 characters
    // with no slash.
    router.add("GET", "/api/conversations/" + kId + "/files/([^/]{1,200})", Access::User,
               [&state](Call& call) { serveDemoFile(call, state); });
    router.add("GET", "/api/conversations/" + kId + "/attachments/([^/]{1,200})", Access::User,
               [&state](Call& call) { serveDemoFile(call, state); });

    router.add("GET", "/api/files/download", Access::User,
               [&state](Call& call) { serveWorkspaceFile(call, state); });

    router.add("GET", "/api/user/notifications/unread-count", Access::User, [&state](Call& call) {
        // The first call for the demo user triggers seeding, so it returns the seeded count.
        call.reply(200, QJsonObject{
                            {member("count"), state.conversations().unreadNotifications(call.userId)}});
    });

    // Control: the unread count a test wants to see.
    router.add("POST", "/control/unread-count", Access::Control, [&state](Call& call) {
        const QJsonObject body = call.json();
        // A missing userId becomes an empty string and a missing count becomes 0. A negative count
        // is clamped to 0 by the book.
        state.conversations().setUnreadNotifications(body.value(member("userId")).toString(),
                                                     body.value(member("count")).toInt());
        call.reply(200, QJsonObject{{member("ok"), true}});
    });
}

}  // namespace lumova::service
