/*
 * Drives the sign-in page. QML writes the form fields through shaping setters, calls open() when
 * the page appears, and submits either face. Each submit posts to the service and, on success,
 * hands the token, user and workspaces to AuthStore through finishSignIn before moving to
 * /workspace. A captcha is fetched on open and again after every failed attempt, and a generation
 * counter makes sure only the latest reply is used. The account is kept in the key-value store,
 * and a remembered password goes scrambled into the secret store. A failed sign-in, or one without
 * remember, forgets that password again.
 */
#include "SignInController.h"

#include "core/ApiClient.h"
#include "core/AuthStore.h"
#include "core/BuildConfig.h"
#include "core/KeyValueStore.h"
#include "core/Router.h"
#include "core/SecretStore.h"
#include "core/Toasts.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace lumova {

// The scrambler is built from a build-time key. registerInstance(this) here pairs with
// unregisterInstance(this) in the destructor.
SignInController::SignInController(ApiClient* api, AuthStore* auth, Router* router,
                                   KeyValueStore* store, ISecretStore* secrets, Toasts* toasts,
                                   QObject* parent)
    : QObject(parent), m_api(api), m_auth(auth), m_router(router), m_store(store),
      m_secrets(secrets), m_toasts(toasts),
      m_scrambler(QByteArrayLiteral(LUMOVA_PASSWORD_SCRAMBLE_KEY)) {
    registerInstance(this);
}

SignInController::~SignInController() { unregisterInstance(this); }

// Keeps only ASCII digits and stops at kPhoneLength. For example, "138-0013-8000 9" gives
// "13800138000": eleven digits, with the trailing 9 dropped.
QString SignInController::shapePhone(const QString& text) {
    QString digits;
    for (QChar c : text)
        if (c >= u'0' && c <= u'9' && digits.size() < kPhoneLength) digits.append(c);
    return digits;
}

// The checks run in a fixed order and the first failure returns its message, so the user sees one
// problem at a time. Lengths and the phone pattern use trimmed text, but the password and its
// confirmation are compared as typed.
QString SignInController::validateRegistration(const QString& inviteCode, const QString& nickname,
                                               const QString& phone, const QString& password,
                                               const QString& confirm, const QString& captchaCode) {
    // Eleven digits, starting with 1 and then a digit from 3 to 9. For example, 13800138000
    // matches and 12800138000 does not.
    static const QRegularExpression phonePattern(QStringLiteral("^1[3-9]\\d{9}$"));
    if (inviteCode.trimmed().isEmpty()) return QStringLiteral("请填写邀请码");
    const qsizetype nameLength = nickname.trimmed().size();
    // The length counts UTF-16 units after trimming and must be between 2 and kNicknameMax.
    if (nameLength < 2 || nameLength > kNicknameMax) return QStringLiteral("昵称需为2-20个字符");
    if (!phonePattern.match(phone.trimmed()).hasMatch()) return QStringLiteral("请输入正确的11位手机号");
    // Not trimmed, so only a truly empty password is rejected here.
    if (password.isEmpty()) return QStringLiteral("请填写密码");
    if (password != confirm) return QStringLiteral("两次输入的密码不一致");
    if (captchaCode.trimmed().isEmpty()) return QStringLiteral("请填写验证码");
    return {};
}

// Shared by every string setter. It assigns the value and emits fieldsChanged only when the value
// differs, so writing back the same value emits nothing.
void SignInController::setField(QString& field, const QString& value) {
    if (field == value) return;
    field = value;
    emit fieldsChanged();
}

void SignInController::setRemember(bool v) {
    if (m_remember == v) return;
    m_remember = v;
    emit fieldsChanged();
}

void SignInController::setError(const QString& text) {
    if (m_error == text) return;
    m_error = text;
    emit errorTextChanged();
}

void SignInController::setBusy(bool busy) {
    if (m_busy == busy) return;
    m_busy = busy;
    emit busyChanged();
}

void SignInController::open(const QString& face) {
    // Already signed in: the page is skipped. It goes to the workspace picker when no workspace is
    // chosen, and to chat otherwise.
    if (m_auth->isAuthenticated()) {
        m_router->navigate(m_auth->currentWorkspaceId().isEmpty() ? QStringLiteral("/workspace")
                                                                  : QStringLiteral("/chat"));
        return;
    }
    // Any face other than "register" falls back to "login".
    m_face = face == u"register" ? QStringLiteral("register") : QStringLiteral("login");
    emit faceChanged();
    setError({});
    // Prefills the account saved by the last successful sign-in.
    setAccount(m_store->item(QString::fromLatin1(kAccountKey)));
    // The password is restored only when the remember flag is stored as "1". The read is
    // asynchronous, so the field may fill after the page is already shown.
    if (m_store->item(QString::fromLatin1(kRememberKey)) == u"1") {
        m_secrets->read(QString::fromLatin1(kPasswordSecret), this, [this](std::optional<QString> s) {
            // A missing secret and one that fails to unscramble both leave the field empty. Only
            // the second case deletes the stored secret.
            const auto password = s ? m_scrambler.unscramble(*s) : std::nullopt;
            if (!password) {
                // Unreadable: forget it, the field stays empty.
                if (s) m_secrets->remove(QString::fromLatin1(kPasswordSecret));
                return;
            }
            setPassword(*password);
            setRemember(true);
        });
    }
    // A fresh captcha is loaded on every open, whichever face is shown.
    loadCaptcha();
}

// Unlike open(), this does not reload the captcha or the stored fields. It navigates even when the
// face is unchanged.
void SignInController::switchFace(const QString& face) {
    const QString next = face == u"register" ? QStringLiteral("register") : QStringLiteral("login");
    setError({});
    if (next != m_face) {
        m_face = next;
        emit faceChanged();
    }
    m_router->navigate(next == u"register" ? QStringLiteral("/register") : QStringLiteral("/login"),
                       true);
}

void SignInController::loadCaptcha() {
    // Each call raises the generation. After two quick calls, only the second reply changes state
    // and clears the loading flag.
    const quint64 generation = ++m_captchaGeneration;
    m_captchaLoading = true;
    // The old code is cleared because it belongs to the captcha being replaced.
    setCaptchaCode({});
    emit captchaChanged();
    m_api->get(QStringLiteral("/api/auth/captcha"), this, [this, generation](JsonResult result) {
        if (generation != m_captchaGeneration) return;  // a newer request is on its way
        m_captchaLoading = false;
        // A failed request and a reply missing either captchaId or svg are handled alike.
        const QJsonObject body = result.ok() ? result.value().toObject() : QJsonObject();
        const QString id = body.value(u"captchaId").toString();
        const QString svg = body.value(u"svg").toString();
        if (id.isEmpty() || svg.isEmpty()) {
            qWarning() << "获取验证码失败";  // the previous captcha stays usable
        } else {
            m_captchaId = id;
            m_captchaSvg = svg;
        }
        // Emitted in both branches so that captchaLoading going false reaches QML.
        emit captchaChanged();
    });
}

// Removes both the remember flag and the scrambled secret. The saved account is kept.
void SignInController::forgetPassword() {
    m_store->removeItem(QString::fromLatin1(kRememberKey));
    m_secrets->remove(QString::fromLatin1(kPasswordSecret));
}

// The success path shared by both submits. A body without a token or without a user object counts
// as a failure: it shows fallbackError and reloads the captcha, and for sign-in only it also
// forgets the saved password.
void SignInController::finishSignIn(const QJsonValue& body, const QString& fallbackError,
                                    bool registration) {
    const QJsonObject o = body.toObject();
    const QString token = o.value(u"token").toString();
    if (token.isEmpty() || !o.value(u"user").isObject()) {
        setError(fallbackError);
        if (!registration) forgetPassword();
        loadCaptcha();
        return;
    }
    m_auth->setLogin(token, o.value(u"user").toObject(), o.value(u"workspaces").toArray());
    // Registration leaves the saved account and password untouched. Sign-in stores the trimmed
    // account and then either saves or forgets the password according to m_remember.
    if (!registration) {
        m_store->setItem(QString::fromLatin1(kAccountKey), m_account.trimmed());
        if (m_remember) {
            m_store->setItem(QString::fromLatin1(kRememberKey), QStringLiteral("1"));
            m_secrets->write(QString::fromLatin1(kPasswordSecret), m_scrambler.scramble(m_password));
        } else {
            forgetPassword();
        }
    }
    // The sign-in password stays only when remember is on. For registration, m_password is set to
    // itself, which changes nothing.
    setPassword(registration ? m_password : (m_remember ? m_password : QString()));
    // These are cleared directly, bypassing setField, so the single fieldsChanged below covers all
    // of them.
    m_newPassword.clear();
    m_confirmPassword.clear();
    m_captchaCode.clear();
    emit fieldsChanged();
    m_router->navigate(QStringLiteral("/workspace"));
}

void SignInController::submitSignIn() {
    // Ignored while busy, which blocks a second submit during a request. Account and password must
    // be non-blank after trimming, but the password is sent untrimmed.
    if (m_busy) return;
    if (m_account.trimmed().isEmpty() || m_password.trimmed().isEmpty()) {
        setError(QStringLiteral("请填写账号和密码"));
        return;
    }
    if (m_captchaCode.trimmed().isEmpty()) {
        setError(QStringLiteral("请填写验证码"));
        return;
    }
    setError({});
    setBusy(true);
    const QJsonObject body{
        {QStringLiteral("account"), m_account.trimmed()},
        {QStringLiteral("password"), m_password},
        {QStringLiteral("captchaId"), m_captchaId},
        {QStringLiteral("captchaCode"), m_captchaCode.trimmed()},
    };
    // On failure, the service's message is preferred over the fallback. The saved password is
    // forgotten and a new captcha is fetched.
    m_api->post(QStringLiteral("/api/auth/login/account"), body, this, [this](JsonResult result) {
        setBusy(false);
        if (result.ok()) {
            finishSignIn(result.value(), QStringLiteral("登录失败"), false);
            return;
        }
        const QString message = result.error().message;
        setError(message.isEmpty() ? QStringLiteral("登录失败") : message);
        forgetPassword();
        loadCaptcha();
    });
}

void SignInController::submitRegistration() {
    if (m_busy) return;
    const QString problem = validateRegistration(m_inviteCode, m_nickname, m_phone, m_newPassword,
                                                 m_confirmPassword, m_captchaCode);
    // A validation failure goes both to errorText and to a toast.
    if (!problem.isEmpty()) {
        setError(problem);
        m_toasts->error(problem);
        return;
    }
    setError({});
    setBusy(true);
    const QJsonObject body{
        {QStringLiteral("inviteCode"), m_inviteCode.trimmed()},
        {QStringLiteral("name"), m_nickname.trimmed()},
        {QStringLiteral("phone"), m_phone.trimmed()},
        {QStringLiteral("password"), m_newPassword},
        {QStringLiteral("captchaId"), m_captchaId},
        {QStringLiteral("captchaCode"), m_captchaCode.trimmed()},
    };
    m_api->post(QStringLiteral("/api/auth/register"), body, this, [this](JsonResult result) {
        setBusy(false);
        if (result.ok()) {
            finishSignIn(result.value(), QStringLiteral("注册失败"), true);
            return;
        }
        const QString message = result.error().message;
        setError(message.isEmpty() ? QStringLiteral("注册失败") : message);
        // A failed registration reloads the captcha but leaves any saved sign-in password alone.
        loadCaptcha();
    });
}

}  // namespace lumova
