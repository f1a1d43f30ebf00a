// The settings of an account: profile, password, avatar pictures and workspace management.
#include "Router.h"
#include "Secrets.h"
#include "ServiceState.h"

#include <httplib.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>

namespace lumova::service {

namespace {

// 5 MiB. The length limits below are counted with visibleLength.
constexpr qint64 kMaxAvatarBytes = 5LL * 1024 * 1024;
constexpr int kMaxAvatarSide = 4096;
constexpr int kMaxNameLength = 20;
constexpr int kMaxWorkspaceName = 30;
constexpr int kMaxDescription = 200;
constexpr int kMaxWorkspaces = 10;
constexpr int kMaxPassword = 128;

// Counts code points, not UTF-16 units. An emoji outside the BMP counts as 1 here, where
// QString::size gives 2.
qsizetype visibleLength(const QString& text) { return text.toUcs4().size(); }

// Rejects control characters such as newline and tab, format characters such as zero-width
// joiners, and the Unicode line and paragraph separators.
bool hasControlOrFormat(const QString& text) {
    for (const QChar c : text) {
        const auto cat = c.category();
        if (cat == QChar::Other_Control || cat == QChar::Other_Format ||
            cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph)
            return true;
    }
    return false;
}

// Length is checked first, then the four character classes in a fixed order. Any character that is
// not an ASCII letter or digit counts as a special symbol, including spaces and non-ASCII letters.
// "Abcdefg1" has 8 code points but no symbol, so it fails the last check.
QString passwordError(const QString& pw) {
    if (visibleLength(pw) < 8) return QStringLiteral("新密码至少8位");
    if (visibleLength(pw) > kMaxPassword) return QStringLiteral("新密码不能超过%1位").arg(kMaxPassword);
    bool upper = false, lower = false, digit = false, other = false;
    for (const QChar c : pw) {
        if (c >= u'A' && c <= u'Z') upper = true;
        else if (c >= u'a' && c <= u'z') lower = true;
        else if (c >= u'0' && c <= u'9') digit = true;
        else other = true;
    }
    if (!upper) return QStringLiteral("新密码必须包含大写字母");
    if (!lower) return QStringLiteral("新密码必须包含小写字母");
    if (!digit) return QStringLiteral("新密码必须包含数字");
    if (!other) return QStringLiteral("新密码必须包含特殊符号");
    return {};
}

// Expects an already trimmed name; both workspace routes trim before calling.
QString workspaceNameError(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("工作空间名称必填");
    if (hasControlOrFormat(name)) return QStringLiteral("工作空间名称不能包含换行或控制字符");
    if (visibleLength(name) > kMaxWorkspaceName)
        return QStringLiteral("工作空间名称不能超过%1个字符").arg(kMaxWorkspaceName);
    return {};
}

// Errors of the form "<status>|<message>" travel through modifyUser's text answer.
void failWith(Call& call, const QString& error) {
    const int bar = error.indexOf(u'|');
    const int status = bar > 0 ? error.left(bar).toInt() : 400;
    call.fail(status > 0 ? status : 400, bar > 0 ? error.mid(bar + 1) : error);
}

// Both the upload route and the public GET route resolve files in this folder.
QString avatarFolder(const ServiceState& state) {
    return QDir(state.options().uploadsDir).filePath(QStringLiteral("avatars"));
}

}  // namespace

void addAccountRoutes(Router& router, ServiceState& state) {
    // The name is required; phone and email are optional. All three are trimmed before validation.
    router.add("PATCH", "/api/user/profile", Access::User, [&state](Call& call) {
        const QJsonObject body = call.json();
        const QString name = body.value(u"name").toString().trimmed();
        const QString phone = body.value(u"phone").toString().trimmed();
        const QString email = body.value(u"email").toString().trimmed();
        if (name.isEmpty()) return call.fail(400, QStringLiteral("昵称不能为空"));
        if (hasControlOrFormat(name)) return call.fail(400, QStringLiteral("昵称不能包含换行或控制字符"));
        if (visibleLength(name) > kMaxNameLength)
            return call.fail(400, QStringLiteral("昵称不能超过%1个字符").arg(kMaxNameLength));
        // 11 digits, the first of which is 1.
        static const QRegularExpression phoneRule(QStringLiteral("^1[0-9]{10}$"));
        if (!phone.isEmpty() && !phoneRule.match(phone).hasMatch())
            return call.fail(400, QStringLiteral("手机号格式不正确"));
        // Something, @, something, a dot, something, none of it whitespace, in at most 254 UTF-16
        // units.
        static const QRegularExpression emailRule(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
        if (!email.isEmpty() && (email.size() > 254 || !emailRule.match(email).hasMatch()))
            return call.fail(400, QStringLiteral("邮箱格式不正确"));
        // The uniqueness check runs before modifyUser, outside its callback.
        if (!phone.isEmpty() && state.phoneTakenByOther(call.userId, phone))
            return call.fail(409, QStringLiteral("该手机号已被其他账号使用"));
        QJsonObject updated;
        const QString error = state.modifyUser(call.userId, [&](User& u) {
            u.name = name;
            // The name is always replaced. Phone and email change only when their keys are in the
            // body, and a key with an empty value clears the field.
            if (body.contains(u"phone")) u.phone = phone;
            if (body.contains(u"email")) u.email = email;
            updated = u.publicJson();
            return QString();
        });
        if (!error.isEmpty()) return failWith(call, error);
        call.reply(200, updated);
    });

    // Both passwords are required. The new one is validated before the old one is checked.
    router.add("PUT", "/api/user/password", Access::User, [&state](Call& call) {
        const QJsonObject body = call.json();
        const QString oldPassword = body.value(u"oldPassword").toString();
        const QString newPassword = body.value(u"newPassword").toString();
        if (oldPassword.isEmpty() || newPassword.isEmpty())
            return call.fail(400, QStringLiteral("请填写当前密码和新密码"));
        if (const QString e = passwordError(newPassword); !e.isEmpty()) return call.fail(400, e);
        const QString error = state.modifyUser(call.userId, [&](User& u) {
            // The old password is compared inside modifyUser against the stored hash. A mismatch
            // returns "400|…", which failWith maps to status 400.
            if (!constantTimeEquals(hashPassword(oldPassword, u.salt), u.passwordHash))
                return QStringLiteral("400|当前密码错误");
            // Each change draws a fresh 16-byte salt before hashing.
            u.salt = randomBytes(16);
            u.passwordHash = hashPassword(newPassword, u.salt);
            u.passwordFromSettings = false;  // the new password survives restarts
            return QString();
        });
        if (!error.isEmpty()) return failWith(call, error);
        call.reply(200, QJsonObject{{QStringLiteral("ok"), true}});
    });

    // The avatar picture: at most 5 MiB, a PNG, JPEG, GIF or WebP whose header is believable.
    router.addStreaming("POST", "/api/user/avatar", Access::User, [&state](Call& call) {
        // A request that is not multipart has its body drained up to 10 MiB. If draining fails,
        // the connection closes after the reply.
        if (!call.reader || !call.req.is_multipart_form_data()) {
            if (call.reader && !Router::drain(call.req, *call.reader, kMaxAvatarBytes * 2))
                Router::closeAfter(call.res);
            return call.fail(400, QStringLiteral("请求格式错误"));
        }
        QByteArray bytes;
        bool inAvatar = false, seen = false, tooLarge = false;
        qint64 other = 0;
        const bool ok = (*call.reader)(
            [&](const httplib::MultipartFormData& part) {
                // Only the first part named avatar is collected; any later part, even one with the
                // same name, is counted as other data.
                inAvatar = !seen && part.name == "avatar";
                seen = seen || inAvatar;
                return true;
            },
            [&](const char* data, size_t n) {
                // Bytes outside the avatar, and everything after an oversize avatar, are counted.
                // Passing 256 MiB returns false, which aborts the read.
                if (!inAvatar || tooLarge) {
                    other += qint64(n);
                    return other <= 256LL * 1024 * 1024;
                }
                // An oversize avatar sets tooLarge and drops what was collected, but reading
                // continues so the request can finish and get its 413.
                if (bytes.size() + qint64(n) > kMaxAvatarBytes) {
                    tooLarge = true;
                    bytes.clear();
                    return true;
                }
                bytes.append(data, qsizetype(n));
                return true;
            });
        // A read that did not complete closes the connection after the reply.
        if (!ok) Router::closeAfter(call.res);
        if (tooLarge) return call.fail(413, QStringLiteral("头像大小不能超过 5MB"));
        if (!ok || !seen || bytes.isEmpty()) return call.fail(400, QStringLiteral("缺少头像文件"));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The format comes from the content through QImageReader, not from any file name. "jpg" is
        // normalised to "jpeg" so one list entry covers both.
        QByteArray format = reader.format().toLower();
        if (format == "jpg") format = "jpeg";
        static const QList<QByteArray> allowed{"png", "jpeg", "gif", "webp"};
        // An invalid or empty size, or a format outside the list, gives the same 400.
        const QSize size = reader.size();
        if (!allowed.contains(format) || !size.isValid() || size.isEmpty())
            return call.fail(400, QStringLiteral("头像仅支持 PNG、JPEG、GIF 或 WebP 图片"));
        if (size.width() > kMaxAvatarSide || size.height() > kMaxAvatarSide)
            return call.fail(400, QStringLiteral("头像图片尺寸不能超过 %1×%1").arg(kMaxAvatarSide));
        const QString ext = format == "jpeg" ? QStringLiteral("jpg") : QString::fromLatin1(format);
        // The name is the user id, randomHex(6) and the extension. NewOnly never overwrites, so a
        // name that already exists fails with 500.
        const QString name = QStringLiteral("%1-%2.%3").arg(call.userId, randomHex(6), ext);
        QDir().mkpath(avatarFolder(state));
        QFile file(QDir(avatarFolder(state)).filePath(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size())
            return call.fail(500, QStringLiteral("头像保存失败"));
        file.close();
        // The stored address is the one the GET route below serves.
        const QString avatar = QStringLiteral("/api/static/avatars/") + name;
        const QString error = state.modifyUser(call.userId, [&](User& u) {
            u.avatar = avatar;
            return QString();
        });
        if (!error.isEmpty()) return failWith(call, error);
        call.reply(200, QJsonObject{{QStringLiteral("avatar"), avatar}});
    });

    // Public. The pattern allows only letters, digits, underscore and hyphen in the name, and one
    // of four extensions, so the joined path is a single name inside the avatar folder.
    router.add("GET", "/api/static/avatars/([A-Za-z0-9_-]{1,80})\\.(png|jpg|gif|webp)", Access::Public,
               [&state](Call& call) {
                   QFile file(QDir(avatarFolder(state)).filePath(call.args.value(0) + u'.' + call.args.value(1)));
                   if (!file.open(QIODevice::ReadOnly)) return call.fail(404, QStringLiteral("头像不存在"));
                   const QByteArray bytes = file.readAll();
                   const QString ext = call.args.value(1);
                   // jpg maps to image/jpeg; the other extensions map to image/<ext>. Replies may
                   // be cached for an hour.
                   const std::string type = ext == u"jpg" ? "image/jpeg" : "image/" + ext.toStdString();
                   call.res.set_header("Cache-Control", "public, max-age=3600");
                   call.res.set_content(bytes.constData(), size_t(bytes.size()), type);
               });

    // ---- workspaces -------------------------------------------------------------------------
    router.add("POST", "/api/user/workspaces", Access::User, [&state](Call& call) {
        // The name is trimmed and the description is not, so spaces in the description count
        // toward its limit.
        const QJsonObject body = call.json();
        const QString name = body.value(u"name").toString().trimmed();
        const QString description = body.value(u"description").toString();
        if (const QString e = workspaceNameError(name); !e.isEmpty()) return call.fail(400, e);
        if (visibleLength(description) > kMaxDescription)
            return call.fail(400, QStringLiteral("工作空间描述不能超过%1个字符").arg(kMaxDescription));
        Workspace created;
        const QString error = state.modifyUser(call.userId, [&](User& u) {
            // The limit of 10 is checked inside modifyUser, against the list as it stands at that
            // moment.
            if (u.workspaces.size() >= kMaxWorkspaces)
                return QStringLiteral("400|工作空间数量已达上限（%1 个）").arg(kMaxWorkspaces);
            // Names that differ only in case count as duplicates, giving 409.
            for (const Workspace& ws : std::as_const(u.workspaces))
                if (ws.name.compare(name, Qt::CaseInsensitive) == 0)
                    return QStringLiteral("409|工作空间名称已存在");
            // The icon is cut to 16 UTF-16 units. A new workspace is never the default.
            created = {QStringLiteral("ws_") + randomHex(6), name, body.value(u"icon").toString().left(16),
                       description, false};
            u.workspaces.append(created);
            return QString();
        });
        if (!error.isEmpty()) return failWith(call, error);
        call.reply(200, created.toJson());
    });

    // The same name and description rules as creation apply; a name is required even for an edit.
    router.add("PATCH", "/api/user/workspaces", Access::User, [&state](Call& call) {
        const QJsonObject body = call.json();
        const QString id = body.value(u"workspaceId").toString();
        const QString name = body.value(u"name").toString().trimmed();
        const QString description = body.value(u"description").toString();
        if (const QString e = workspaceNameError(name); !e.isEmpty()) return call.fail(400, e);
        if (visibleLength(description) > kMaxDescription)
            return call.fail(400, QStringLiteral("工作空间描述不能超过%1个字符").arg(kMaxDescription));
        Workspace updated;
        const QString error = state.modifyUser(call.userId, [&](User& u) {
            Workspace* target = nullptr;
            // Only other workspaces are checked for a duplicate, so keeping the current name
            // passes. A duplicate found anywhere returns 409, even when the id does not exist.
            for (Workspace& ws : u.workspaces) {
                if (ws.id == id) target = &ws;
                else if (ws.name.compare(name, Qt::CaseInsensitive) == 0)
                    return QStringLiteral("409|工作空间名称已存在");
            }
            if (!target) return QStringLiteral("404|工作空间不存在");
            target->name = name;
            // The icon is always replaced, and an absent icon becomes empty.
            target->icon = body.value(u"icon").toString().left(16);
            target->description = description;
            updated = *target;
            return QString();
        });
        if (!error.isEmpty()) return failWith(call, error);
        QJsonObject reply = updated.toJson();
        // The reply omits isDefault, unlike the one from creation.
        reply.remove(QStringLiteral("isDefault"));
        call.reply(200, reply);
    });

    // The id in the path must be 1 to 64 letters, digits, underscores or hyphens.
    router.add("DELETE", "/api/user/workspaces/([A-Za-z0-9_-]{1,64})", Access::User, [&state](Call& call) {
        const QString id = call.args.value(0);
        const QString error = state.modifyUser(call.userId, [&](User& u) {
            // Checked in this order for the matching id: the default workspace is refused first,
            // then the last remaining one. An id with no match gives 404.
            for (qsizetype i = 0; i < u.workspaces.size(); ++i) {
                if (u.workspaces[i].id != id) continue;
                if (u.workspaces[i].isDefault) return QStringLiteral("400|默认工作空间不可删除");
                if (u.workspaces.size() <= 1) return QStringLiteral("400|至少需要保留一个工作空间");
                u.workspaces.removeAt(i);
                return QString();
            }
            return QStringLiteral("404|工作空间不存在");
        });
        if (!error.isEmpty()) return failWith(call, error);
        call.reply(200, QJsonObject{{QStringLiteral("ok"), true}});
    });
}

}  // namespace lumova::service
