/*
 * Declares the sign-in controller exposed to QML as a singleton. Its read-only state properties
 * (face, error, busy, captcha) sit beside writable form fields that all share one fieldsChanged
 * signal. Setters pass input through the static shape helpers, so the stored values are already
 * filtered or cut to length. The shape and validate helpers hold no state and need no instance.
 */
#pragma once

#include "core/PasswordScrambler.h"
#include "core/QmlSingleton.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumova {

class ApiClient;
class AuthStore;
class ISecretStore;
class KeyValueStore;
class Router;
class Toasts;

// The sign-in page's two faces: account sign-in with captcha, and invitation-code registration.
class SignInController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    LUMOVA_SINGLETON(SignInController)
    Q_PROPERTY(QString face READ face NOTIFY faceChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString captchaSvg READ captchaSvg NOTIFY captchaChanged)
    Q_PROPERTY(bool captchaLoading READ captchaLoading NOTIFY captchaChanged)
    // Sign-in fields.
    Q_PROPERTY(QString account READ account WRITE setAccount NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(bool remember READ remember WRITE setRemember NOTIFY fieldsChanged)
    Q_PROPERTY(QString captchaCode READ captchaCode WRITE setCaptchaCode NOTIFY fieldsChanged)
    // Registration fields.
    Q_PROPERTY(QString inviteCode READ inviteCode WRITE setInviteCode NOTIFY fieldsChanged)
    Q_PROPERTY(QString nickname READ nickname WRITE setNickname NOTIFY fieldsChanged)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY fieldsChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY fieldsChanged)

public:
    // Key-value store keys: the last signed-in account, and the remember flag stored as "1".
    static constexpr auto kAccountKey = "lmv_login_account";
    static constexpr auto kRememberKey = "lmv_login_remember_pwd";
    // Name of the secret that holds the scrambled password.
    static constexpr auto kPasswordSecret = "lmv_login_pwd";
    // Longer captcha input is cut by shapeCaptcha, so "ab12x" becomes "ab12".
    static constexpr int kCaptchaLength = 4;
    // Enforced twice: shapeNickname cuts the input, and validateRegistration rejects anything
    // longer after trimming.
    static constexpr int kNicknameMax = 20;
    // The most digits shapePhone keeps. The validation pattern also demands exactly this many.
    static constexpr int kPhoneLength = 11;

    SignInController(ApiClient* api, AuthStore* auth, Router* router, KeyValueStore* store,
                     ISecretStore* secrets, Toasts* toasts, QObject* parent = nullptr);
    ~SignInController() override;

    // The page opened on a face ("login" or "register").
    Q_INVOKABLE void open(const QString& face);
    // Switching faces clears the error and replaces the location.
    Q_INVOKABLE void switchFace(const QString& face);
    // Can be called repeatedly; only the reply to the latest call is applied.
    Q_INVOKABLE void loadCaptcha();
    // Both submits do nothing while busy and report problems through errorText.
    Q_INVOKABLE void submitSignIn();
    Q_INVOKABLE void submitRegistration();

    // The first failing check of the registration form, in order, or an empty text.
    static QString validateRegistration(const QString& inviteCode, const QString& nickname,
                                        const QString& phone, const QString& password,
                                        const QString& confirm, const QString& captchaCode);
    // Upper-cases the code as typed, so "ab3x" becomes "AB3X".
    static QString shapeInviteCode(const QString& text) { return text.toUpper(); }
    static QString shapePhone(const QString& text);
    // Cuts to kNicknameMax UTF-16 units. A name under 2 units after trimming is still rejected by
    // validateRegistration.
    static QString shapeNickname(const QString& text) { return text.left(kNicknameMax); }
    static QString shapeCaptcha(const QString& text) { return text.left(kCaptchaLength); }

    QString face() const { return m_face; }
    QString errorText() const { return m_error; }
    bool busy() const { return m_busy; }
    QString captchaSvg() const { return m_captchaSvg; }
    bool captchaLoading() const { return m_captchaLoading; }
    QString account() const { return m_account; }
    QString password() const { return m_password; }
    bool remember() const { return m_remember; }
    QString captchaCode() const { return m_captchaCode; }
    QString inviteCode() const { return m_inviteCode; }
    QString nickname() const { return m_nickname; }
    QString phone() const { return m_phone; }
    QString newPassword() const { return m_newPassword; }
    QString confirmPassword() const { return m_confirmPassword; }

    // Every string setter goes through setField. The shaped ones filter the input first, so QML
    // reads back the shaped value rather than what was typed.
    void setAccount(const QString& v) { setField(m_account, v); }
    void setPassword(const QString& v) { setField(m_password, v); }
    void setRemember(bool v);
    void setCaptchaCode(const QString& v) { setField(m_captchaCode, shapeCaptcha(v)); }
    void setInviteCode(const QString& v) { setField(m_inviteCode, shapeInviteCode(v)); }
    void setNickname(const QString& v) { setField(m_nickname, shapeNickname(v)); }
    void setPhone(const QString& v) { setField(m_phone, shapePhone(v)); }
    void setNewPassword(const QString& v) { setField(m_newPassword, v); }
    void setConfirmPassword(const QString& v) { setField(m_confirmPassword, v); }

signals:
    // All form properties share this signal, so one emit refreshes every field binding.
    void faceChanged();
    void errorTextChanged();
    void busyChanged();
    // Notifies both captchaSvg and captchaLoading.
    void captchaChanged();
    void fieldsChanged();

private:
    void setField(QString& field, const QString& value);
    void setError(const QString& text);
    void setBusy(bool busy);
    void forgetPassword();
    void finishSignIn(const QJsonValue& body, const QString& fallbackError, bool registration);

    ApiClient* m_api;
    AuthStore* m_auth;
    Router* m_router;
    KeyValueStore* m_store;
    ISecretStore* m_secrets;
    Toasts* m_toasts;
    // Converts the remembered password to and from the form kept in the secret store; unscramble
    // yields nothing on unreadable input.
    PasswordScrambler m_scrambler;

    // Starts on login. open() and switchFace() only ever set "login" or "register".
    QString m_face = QStringLiteral("login");
    QString m_error;
    // True only while a submit request is in flight.
    bool m_busy = false;
    // Sent with each submit. It changes only on a successful captcha fetch, so a failed fetch
    // keeps the previous id and image.
    QString m_captchaId;
    QString m_captchaSvg;
    bool m_captchaLoading = false;
    // Raised by each loadCaptcha call; replies carrying an older value are ignored.
    quint64 m_captchaGeneration = 0;
    QString m_account, m_password, m_captchaCode;
    bool m_remember = false;
    QString m_inviteCode, m_nickname, m_phone, m_newPassword, m_confirmPassword;
};

}  // namespace lumova
