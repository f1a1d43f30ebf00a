#pragma once

#include "core/PasswordScrambler.h"
#include "core/QmlSingleton.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace lumova {

class ApiClient;
class AuthStore;
class ISecretStore;
class KeyValueStore;
class Toasts;

// The account tab: the profile (avatar, nickname, phone, e-mail) and the password change, checked
// locally before anything is sent; results go into AuthStore so every view shows them at once.
class AccountController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    LUMOVA_SINGLETON(AccountController)
    Q_PROPERTY(QString userId READ userId NOTIFY userChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY userChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY userChanged)
    Q_PROPERTY(QString avatarLetter READ avatarLetter NOTIFY userChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY formChanged)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY formChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY formChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY formChanged)
    Q_PROPERTY(bool uploading READ uploading NOTIFY uploadChanged)
    Q_PROPERTY(double uploadProgress READ uploadProgress NOTIFY uploadChanged)
    Q_PROPERTY(QString currentPassword READ currentPassword WRITE setCurrentPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY passwordChanged)
    Q_PROPERTY(bool canSubmitPassword READ canSubmitPassword NOTIFY passwordChanged)

public:
    static constexpr qint64 kMaxAvatarBytes = 5LL * 1024 * 1024;
    static constexpr int kMaxAvatarSide = 4096;
    static constexpr int kMaxNameLength = 20;
    static constexpr int kMaxPasswordLength = 128;
    static constexpr int kMaxEmailLength = 254;

    struct Services {
        ApiClient* api = nullptr;
        AuthStore* auth = nullptr;
        Toasts* toasts = nullptr;
        KeyValueStore* store = nullptr;   // the sign-in page's "remember password" flag
        ISecretStore* secrets = nullptr;  // where the remembered password lives
        QByteArray scrambleKey;           // the sign-in page's scrambling
        // The file chooser for avatars: the chosen paths, empty when cancelled.
        std::function<void(const QString& title, const QStringList& filters,
                           std::function<void(const QStringList&)>)> pickFiles;
    };

    explicit AccountController(Services services, QObject* parent = nullptr);
    ~AccountController() override;

    // The first failing check of the profile, or "" (values as typed; they are trimmed here).
    static QString profileError(const QString& name, const QString& phone, const QString& email);
    // The first failing check of a new password and its confirmation, or "".
    static QString passwordError(const QString& newPassword, const QString& confirm);
    // Why a chosen avatar file cannot be sent, or "": size first, then what its header says.
    static QString avatarError(const QString& path);

    QString userId() const;
    QString displayName() const;
    QString avatarUrl() const;
    QString avatarLetter() const;
    QString name() const { return m_name; }
    QString phone() const { return m_phone; }
    QString email() const { return m_email; }
    void setName(const QString& v);
    void setPhone(const QString& v);
    void setEmail(const QString& v);
    bool saving() const { return m_saving; }
    bool uploading() const { return m_uploading; }
    double uploadProgress() const { return m_progress; }
    QString currentPassword() const { return m_current; }
    QString newPassword() const { return m_new; }
    QString confirmPassword() const { return m_confirm; }
    void setCurrentPassword(const QString& v);
    void setNewPassword(const QString& v);
    void setConfirmPassword(const QString& v);
    bool submitting() const { return m_submitting; }
    bool canSubmitPassword() const;

    // The tab became active: the form takes the signed-in user's values.
    Q_INVOKABLE void fill();
    Q_INVOKABLE void saveProfile();
    Q_INVOKABLE void changePassword();
    // Opens the file chooser; the first chosen file is uploaded.
    Q_INVOKABLE void chooseAvatar();
    Q_INVOKABLE void uploadAvatar(const QString& path);

signals:
    void userChanged();
    void formChanged();
    void uploadChanged();
    void passwordChanged();

private:
    void toastError(const QString& text);

    Services m_s;
    PasswordScrambler m_scrambler;
    QString m_name, m_phone, m_email;
    bool m_saving = false;
    bool m_uploading = false;
    double m_progress = 0;
    QString m_current, m_new, m_confirm;
    bool m_submitting = false;
};

}  // namespace lumova
