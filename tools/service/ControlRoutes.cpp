// The control API for tests: canned answers, the request log, token revocation and captcha
// answers. The router serves it to loopback peers only and keeps it out of the log.
#include "Json.h"
#include "Router.h"
#include "ServiceState.h"

#include <QJsonArray>

namespace lumova::service {

namespace {

// These bounds are applied with qBound, which clamps rather than rejects. A repeat of 0 becomes 1,
// and a delayMs of 900000 becomes 600000.
constexpr int kMaxRepeat = 100'000'000;
constexpr int kMaxDelayMs = 600'000;

// The shared success body for the control routes that return no data.
QJsonObject ok() {
    return {{QStringLiteral("ok"), true}};
}

}  // namespace

void addControlRoutes(Router& router, ServiceState& state) {
    router.add("POST", "/control/override", Access::Control, [&state](Call& call) {
        const QJsonObject o = call.json();
        RouteOverride rule;
        rule.contentType = QStringLiteral("application/json; charset=utf-8");
        // The method is trimmed and upper-cased, so " get " is stored as "GET".
        rule.method = o.value(QStringLiteral("method")).toString().trimmed().toUpper();
        rule.path = o.value(QStringLiteral("path")).toString();
        rule.status = o.value(QStringLiteral("status")).toInt(0);
        // A missing or non-numeric status reads as 0 and is rejected, as is any value outside
        // 100–599. The path must start with "/".
        if (!rule.path.startsWith(QLatin1Char('/')) || rule.status < 100 || rule.status > 599)
            return call.fail(400,
                             QStringLiteral("override needs a path starting with / and a status"));
        // bodyText wins over body and switches the type to text/plain. body is serialized JSON
        // under the default JSON type. An explicit contentType then overrides either choice.
        if (o.contains(QStringLiteral("bodyText"))) {
            rule.body = o.value(QStringLiteral("bodyText")).toString().toUtf8();
            rule.contentType = QStringLiteral("text/plain; charset=utf-8");
        } else if (o.contains(QStringLiteral("body"))) {
            rule.body = toJsonBytes(o.value(QStringLiteral("body")));
        }
        if (o.contains(QStringLiteral("contentType")))
            rule.contentType = o.value(QStringLiteral("contentType")).toString();
        rule.location = o.value(QStringLiteral("location")).toString();
        rule.repeat = qBound(1, o.value(QStringLiteral("repeat")).toInt(1), kMaxRepeat);
        rule.delayMs = qBound(0, o.value(QStringLiteral("delayMs")).toInt(0), kMaxDelayMs);
        // cutAfter is set only when it is a JSON number, and a negative value becomes 0. Otherwise
        // the RouteOverride default is left in place.
        if (o.value(QStringLiteral("cutAfter")).isDouble())
            rule.cutAfter = qMax(0, o.value(QStringLiteral("cutAfter")).toInt());
        const int times = o.value(QStringLiteral("times")).toInt(0);
        // A missing, zero or negative times is stored as -1 instead of as a count.
        rule.times = times > 0 ? times : -1;
        state.addOverride(rule);
        call.reply(200, ok());
    });

    router.add("POST", "/control/reset", Access::Control, [&state](Call& call) {
        state.resetControl();
        call.reply(200, ok());
    });

    router.add("GET", "/control/requests", Access::Control, [&state](Call& call) {
        call.reply(200, QJsonObject{{QStringLiteral("requests"), state.loggedRequests()}});
    });

    router.add("POST", "/control/revoke-tokens", Access::Control, [&state](Call& call) {
        state.revokeAllTokens();
        call.reply(200, ok());
    });

    router.add("GET", "/control/captcha/latest", Access::Control, [&state](Call& call) {
        // Answers 404 until some captcha has been issued since the state was created.
        const auto latest = state.latestCaptcha();
        if (!latest) return call.fail(404, QStringLiteral("no captcha issued yet"));
        call.reply(200, QJsonObject{{QStringLiteral("captchaId"), latest->id},
                                    {QStringLiteral("code"), latest->code}});
    });

    router.add("GET", "/control/presence", Access::Control, [&state](Call& call) {
        call.reply(200, QJsonObject{{QStringLiteral("reports"), state.presenceReports()}});
    });
}

}  // namespace lumova::service
