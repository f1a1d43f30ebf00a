// The signed-in user: profile, workspaces, presence reports and avatar pictures.
#include "Router.h"
#include "ServiceState.h"

#include <httplib.h>

#include <QCryptographicHash>

namespace lumova::service {

namespace {

// A round badge with the first character of the name, coloured after the user id.
std::string avatarSvg(const User& user) {
    // Eight fill colours; the index below is taken modulo 8, so adding colours means changing that
    // constant too.
    static const char* const palette[] = {"#6366f1", "#0ea5e9", "#10b981", "#f59e0b",
                                          "#ef4444", "#8b5cf6", "#ec4899", "#14b8a6"};
    // Hashing the user id means the same id always gets the same colour, whatever the name.
    const QByteArray digest = QCryptographicHash::hash(user.id.toUtf8(), QCryptographicHash::Sha1);
    // The first digest byte is cast to unsigned char so the index is never negative; for example,
    // byte 250 gives 250 % 8 = 2, the third colour.
    const char* fill = palette[static_cast<unsigned char>(digest.at(0)) % 8];
    // An empty name falls back to the letter U; otherwise the first character of the name is used.
    const QString initial = user.name.isEmpty() ? QStringLiteral("U") : user.name.left(1);
    const QString svg = QStringLiteral(
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"96\" height=\"96\" "
                            "viewBox=\"0 0 96 96\"><rect width=\"96\" height=\"96\" rx=\"48\" "
                            "fill=\"%1\"/><text x=\"48\" y=\"62\" font-family=\"Noto Sans CJK SC, "
                            "PingFang SC, sans-serif\" font-size=\"42\" fill=\"#ffffff\" "
                            "text-anchor=\"middle\">%2</text></svg>")
                            .arg(QLatin1String(fill), initial.toHtmlEscaped());
    return svg.toStdString();
}

}  // namespace

// Every handler captures state by reference, so the ServiceState must outlive the router.
void addUserRoutes(Router& router, ServiceState& state) {
    router.add("GET", "/api/user/me", Access::User, [&state](Call& call) {
        const auto user = state.user(call.userId);
        // A signed-in call whose user record no longer exists is answered as an expired login.
        if (!user) return call.fail(401, QStringLiteral("登录已过期，请重新登录"));
        QJsonObject body = user->publicJson();
        // Credits are added on top of the public profile, so only this endpoint exposes them.
        body.insert(QStringLiteral("creditsMilli"), double(user->creditsMilli));
        call.reply(200, body);
    });

    router.add("GET", "/api/user/workspaces", Access::User, [&state](Call& call) {
        const auto user = state.user(call.userId);
        if (!user) return call.fail(401, QStringLiteral("登录已过期，请重新登录"));
        call.reply(200, QJsonObject{{QStringLiteral("workspaces"), user->workspacesJson()}});
    });

    router.add("POST", "/api/client/presence", Access::User, [&state](Call& call) {
        // Presence is stored without looking up the user, and the reply is ok whatever the body
        // holds.
        state.recordPresence(call.userId, call.json());
        call.reply(200, QJsonObject{{QStringLiteral("ok"), true}});
    });

    // Avatars are public pictures, like on the hosted service's CDN.
    router.add("GET", "/api/static/avatars/([A-Za-z0-9_-]{1,64})\\.svg", Access::Public,
               [&state](Call& call) {
                   // The route regex limits the id to 1 to 64 letters, digits, underscores or
                   // hyphens; the full path is rebuilt from it and matched against users' stored
                   // avatar paths.
                   const auto user = state.userByAvatar(
                       QStringLiteral("/api/static/avatars/%1.svg").arg(call.args.value(0)));
                   if (!user) return call.fail(404, QStringLiteral("头像不存在"));
                   call.res.set_header("Cache-Control", "public, max-age=3600");
                   call.res.set_content(avatarSvg(*user), "image/svg+xml");
               });
}

}  // namespace lumova::service
