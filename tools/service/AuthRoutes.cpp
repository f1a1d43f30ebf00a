// Sign-in, registration and captchas.
#include "Router.h"
#include "ServiceState.h"

#include <httplib.h>

#include <QJsonObject>
#include <QRegularExpression>

namespace lumova::service {

namespace {

// Shared by sign-in and registration, so an unknown, expired or wrong captcha gets the same 400
// reply in both routes.
const QString kCaptchaFailed = QStringLiteral("验证码错误或已过期");

// Builds the success body that both sign-in and registration send: the token, the user and the
// workspaces taken from the SignInResult.
QJsonObject signInBody(const SignInResult& r) {
    return {{QStringLiteral("token"), r.token},
            {QStringLiteral("user"), r.user},
            {QStringLiteral("workspaces"), r.workspaces}};
}

// A missing or non-string member yields an empty QString, so an absent field passes on as empty
// text to the checks that follow.
QString text(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toString();
}

}  // namespace

void addAuthRoutes(Router& router, ServiceState& state) {
    router.add("GET", "/api/auth/captcha", Access::Public, [&state](Call& call) {
        // Each request issues a new captcha. The no-store header keeps caches from handing back an
        // earlier image whose id may already be consumed.
        const CaptchaBook::Issued captcha = state.issueCaptcha();
        call.res.set_header("Cache-Control", "no-store");
        call.reply(200, QJsonObject{{QStringLiteral("captchaId"), captcha.id},
                                    {QStringLiteral("svg"), captcha.svg}});
    });

    router.add("POST", "/api/auth/login/account", Access::Public, [&state](Call& call) {
        const QJsonObject body = call.json();
        // The captcha is checked (and used up) first, whatever the account.
        if (!state.consumeCaptcha(text(body, "captchaId"), text(body, "captchaCode")))
            return call.fail(400, kCaptchaFailed);
        // An empty result covers both an unknown account and a wrong password, and both get the
        // same 401 reply.
        const auto result = state.signIn(text(body, "account"), text(body, "password"));
        if (!result) return call.fail(401, QStringLiteral("账号或密码错误"));
        call.reply(200, signInBody(*result));
    });

    router.add("POST", "/api/auth/register", Access::Public, [&state](Call& call) {
        const QJsonObject body = call.json();
        // The captcha is consumed before the fields are validated, so a request that fails a later
        // check has still used up its captcha.
        if (!state.consumeCaptcha(text(body, "captchaId"), text(body, "captchaCode")))
            return call.fail(400, kCaptchaFailed);
        // The name and phone are trimmed but the password is not. The name length counts UTF-16
        // units after trimming.
        const QString name = text(body, "name").trimmed();
        const QString phone = text(body, "phone").trimmed();
        const QString password = text(body, "password");
        // The same rules the sign-in page checks before it sends anything.
        if (name.size() < 2 || name.size() > 20)
            return call.fail(400, QStringLiteral("昵称需为2-20个字符"));
        // Eleven digits: a leading 1, then 3–9, then nine more digits. For example "13800138000"
        // matches, while "12800138000" fails on its second digit. The pattern is static, so it is
        // compiled once.
        static const QRegularExpression phonePattern(QStringLiteral("^1[3-9]\\d{9}$"));
        if (!phonePattern.match(phone).hasMatch())
            return call.fail(400, QStringLiteral("请输入正确的11位手机号"));
        if (password.isEmpty()) return call.fail(400, QStringLiteral("请填写密码"));

        SignInResult result;
        // registerUser fills `result` only when it returns None. Every other outcome returns
        // before `result` is read.
        switch (state.registerUser(text(body, "inviteCode"), name, phone, password, &result)) {
            case RegisterError::InvalidInvite:
                return call.fail(400, QStringLiteral("邀请码无效或已被使用"));
            case RegisterError::PhoneTaken:
                return call.fail(400, QStringLiteral("该手机号已注册"));
            case RegisterError::None:
                break;
        }
        call.reply(200, signInBody(result));
    });
}

}  // namespace lumova::service
