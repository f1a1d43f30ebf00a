/*
 * Drives the account tab: the profile form, the password change and the avatar upload. The static
 * checks profileError, passwordError and avatarError run before any request, and the first failure
 * is shown as an error toast. Each request sets its own busy flag and emits the matching signal,
 * and the reply clears that flag again. Replies are merged into AuthStore only while the same user
 * is signed in. After a password change, the remembered sign-in password is rewritten through the
 * shared store and scrambler.
 */
#include "AccountController.h"

#include "TextRules.h"
#include "core/ApiClient.h"
#include "core/AuthStore.h"
#include "core/KeyValueStore.h"
#include "core/SecretStore.h"
#include "core/Toasts.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QRegularExpression>

namespace lumova {

namespace {
// These are the key names the sign-in page uses. The flag holds "1" when the password is
// remembered, and the secret holds the scrambled password.
constexpr auto kRememberKey = "lmv_login_remember_pwd";
constexpr auto kPasswordSecret = "lmv_login_pwd";

// Only ASCII letters and digits count here, so any other character, CJK included, counts as a
// special symbol.
bool isAsciiUpper(QChar c) { return c >= u'A' && c <= u'Z'; }
bool isAsciiLower(QChar c) { return c >= u'a' && c <= u'z'; }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
}  // namespace

AccountController::AccountController(Services services, QObject* parent)
    : QObject(parent), m_s(std::move(services)), m_scrambler(m_s.scrambleKey) {
    registerInstance(this);
    // AuthStore's change is passed on as userChanged, so the id, name, avatar and letter
    // properties refresh together.
    if (m_s.auth) connect(m_s.auth, &AuthStore::userChanged, this, &AccountController::userChanged);
}

AccountController::~AccountController() { unregisterInstance(this); }

QString AccountController::profileError(const QString& name, const QString& phone, const QString& email) {
    const QString n = name.trimmed(), p = phone.trimmed(), e = email.trimmed();
    if (n.isEmpty()) return QStringLiteral("昵称不能为空");
    if (text::hasControlOrFormat(n)) return QStringLiteral("昵称不能包含换行或控制字符");
    if (text::visibleLength(n) > kMaxNameLength)
        return QStringLiteral("昵称不能超过%1个字符").arg(kMaxNameLength);
    static const QRegularExpression phoneRule(QStringLiteral("^1[0-9]{10}$"));
    if (!p.isEmpty() && !phoneRule.match(p).hasMatch()) return QStringLiteral("手机号格式不正确");
    static const QRegularExpression emailRule(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    if (!e.isEmpty() && (e.size() > kMaxEmailLength || !emailRule.match(e).hasMatch()))
        return QStringLiteral("邮箱格式不正确");
    return {};
}

QString AccountController::passwordError(const QString& pw, const QString& confirm) {
    // The minimum length is checked first, then each character class, then the maximum length, and
    // the match with the confirmation last. For example "Abcdefg1" passes the length check but
    // fails for lacking a special symbol.
    if (text::visibleLength(pw) < 8) return QStringLiteral("新密码至少8位");
    bool upper = false, lower = false, digit = false, other = false;
    for (const QChar c : pw) {
        if (isAsciiUpper(c)) upper = true;
        else if (isAsciiLower(c)) lower = true;
        else if (isAsciiDigit(c)) digit = true;
        else other = true;
    }
    if (!upper) return QStringLiteral("新密码必须包含大写字母");
    if (!lower) return QStringLiteral("新密码必须包含小写字母");
    if (!digit) return QStringLiteral("新密码必须包含数字");
    if (!other) return QStringLiteral("新密码必须包含特殊符号");
    if (text::visibleLength(pw) > kMaxPasswordLength)
        return QStringLiteral("新密码不能超过%1位").arg(kMaxPasswordLength);
    if (pw != confirm) return QStringLiteral("两次输入的新密码不一致");
    return {};
}

QString AccountController::avatarError(const QString& path) {
    const QFileInfo info(path);
    // A missing path or a directory fails here, and the size limit is 5 MiB, or 5242880 bytes.
    if (!info.isFile()) return QStringLiteral("头像上传失败");
    if (info.size() > kMaxAvatarBytes) return QStringLiteral("头像大小不能超过 5MB");
    // The header only: a picture that would decode to a huge canvas is refused before sending.
    QImageReader reader(path);
    // The format comes from the file's content, not its extension. size() reads only the header,
    // and a side of exactly kMaxAvatarSide, 4096, is still accepted.
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toLower();
    static const QList<QByteArray> allowed{"png", "jpeg", "jpg", "gif", "webp"};
    if (!allowed.contains(format)) return QStringLiteral("头像仅支持 PNG、JPEG、GIF 或 WebP 图片");
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return QStringLiteral("头像图片无法读取");
    if (size.width() > kMaxAvatarSide || size.height() > kMaxAvatarSide)
        return QStringLiteral("头像图片尺寸不能超过 %1×%1").arg(kMaxAvatarSide);
    return {};
}

QString AccountController::userId() const {
    if (!m_s.auth) return {};
    const QJsonValue id = m_s.auth->user().value(u"id");
    // A numeric id is formatted with no decimals, so a large id prints as digits rather than in
    // exponent form. A missing id shows as "-".
    const QString text = id.isDouble() ? QString::number(id.toDouble(), 'f', 0) : id.toString();
    return text.isEmpty() ? QStringLiteral("-") : text;
}

QString AccountController::displayName() const {
    const QString name = m_s.auth ? m_s.auth->user().value(u"name").toString().trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("未设置昵称") : name;
}

QString AccountController::avatarUrl() const {
    if (!m_s.auth || !m_s.api) return {};
    return m_s.api->avatarUrl(m_s.auth->user().value(u"avatar").toString());
}

QString AccountController::avatarLetter() const {
    const QString name = m_s.auth ? m_s.auth->user().value(u"name").toString().trimmed() : QString();
    if (name.isEmpty()) return QStringLiteral("?");
    // When the name starts with a high surrogate, two UTF-16 units are taken, so a character
    // outside the BMP is not split in half.
    return name.left(name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1);
}

// Each setter ignores a value equal to the current one. Profile fields notify formChanged and
// password fields notify passwordChanged.
#define LUMOVA_SETTER(fn, member, sig) \
    void AccountController::fn(const QString& v) { \
        if (member == v) return;                    \
        member = v;                                 \
        emit sig();                                 \
    }
LUMOVA_SETTER(setName, m_name, formChanged)
LUMOVA_SETTER(setPhone, m_phone, formChanged)
LUMOVA_SETTER(setEmail, m_email, formChanged)
LUMOVA_SETTER(setCurrentPassword, m_current, passwordChanged)
LUMOVA_SETTER(setNewPassword, m_new, passwordChanged)
LUMOVA_SETTER(setConfirmPassword, m_confirm, passwordChanged)
#undef LUMOVA_SETTER

bool AccountController::canSubmitPassword() const {
    // This uses the same conditions that changePassword checks before it sends anything.
    return !m_submitting && !m_current.isEmpty() && !m_new.isEmpty() && !m_confirm.isEmpty();
}

void AccountController::toastError(const QString& text) {
    if (m_s.toasts) m_s.toasts->error(text);
}

// The form is overwritten with the stored user's values, typed edits included, and a missing field
// becomes "".
void AccountController::fill() {
    const QJsonObject user = m_s.auth ? m_s.auth->user() : QJsonObject();
    m_name = user.value(u"name").toString();
    m_phone = user.value(u"phone").toString();
    m_email = user.value(u"email").toString();
    emit formChanged();
}

void AccountController::saveProfile() {
    if (m_saving || !m_s.api || !m_s.auth) return;
    const QString error = profileError(m_name, m_phone, m_email);
    if (!error.isEmpty()) return toastError(error);
    // The name is always sent. Phone and email are added only when non-empty after trimming, so an
    // emptied field is left out of the body.
    QJsonObject body{{QStringLiteral("name"), m_name.trimmed()}};
    if (!m_phone.trimmed().isEmpty()) body.insert(QStringLiteral("phone"), m_phone.trimmed());
    if (!m_email.trimmed().isEmpty()) body.insert(QStringLiteral("email"), m_email.trimmed());
    m_saving = true;
    emit formChanged();
    // The signed-in user's id is captured so the reply can be checked against whoever is signed in
    // when it arrives.
    const QString who = m_s.auth->user().value(u"id").toString();
    m_s.api->request(QStringLiteral("PATCH"), QStringLiteral("/api/user/profile"), body, this,
                     [this, who](JsonResult result) {
        m_saving = false;
        emit formChanged();
        if (!result.ok())
            return toastError(result.error().message.isEmpty() ? QStringLiteral("保存失败") : result.error().message);
        if (m_s.auth->user().value(u"id").toString() != who) return;  // another account by now
        QJsonObject user = result.value().toObject();
        // The id is removed from the reply before it is handed to updateUser, so the reply cannot
        // carry an id into the stored user.
        user.remove(QStringLiteral("id"));
        m_s.auth->updateUser(user);
        if (m_s.toasts) m_s.toasts->success(QStringLiteral("个人资料已保存"));
    });
}

void AccountController::changePassword() {
    if (m_submitting || !m_s.api || m_current.isEmpty() || m_new.isEmpty() || m_confirm.isEmpty()) return;
    const QString error = passwordError(m_new, m_confirm);
    if (!error.isEmpty()) return toastError(error);
    m_submitting = true;
    emit passwordChanged();
    // The new password is copied because the fields are cleared on success, and the callback still
    // needs it for the remembered secret.
    const QString next = m_new;
    m_s.api->request(QStringLiteral("PUT"), QStringLiteral("/api/user/password"),
                     QJsonObject{{QStringLiteral("oldPassword"), m_current}, {QStringLiteral("newPassword"), next}},
                     this, [this, next](JsonResult result) {
        m_submitting = false;
        // On failure the typed passwords stay, so the user can correct them and submit again.
        if (!result.ok()) {
            emit passwordChanged();
            return toastError(result.error().message.isEmpty() ? QStringLiteral("密码修改失败")
                                                              : result.error().message);
        }
        // The sign-in page remembers the password: it remembers the new one from now on.
        if (m_s.store && m_s.secrets && m_s.store->item(QString::fromLatin1(kRememberKey)) == u"1")
            m_s.secrets->write(QString::fromLatin1(kPasswordSecret), m_scrambler.scramble(next));
        m_current.clear();
        m_new.clear();
        m_confirm.clear();
        emit passwordChanged();
        if (m_s.toasts) m_s.toasts->success(QStringLiteral("密码修改成功"));
    });
}

void AccountController::chooseAvatar() {
    // The chooser is skipped while an upload runs. The QPointer drops the result if the controller
    // is destroyed while the dialog is open, and an empty list means the user cancelled.
    if (m_uploading || !m_s.pickFiles) return;
    QPointer<AccountController> self(this);
    m_s.pickFiles(QStringLiteral("选择头像"),
                  {QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.webp)")},
                  [self](const QStringList& paths) {
                      if (self && !paths.isEmpty()) self->uploadAvatar(paths.first());
                  });
}

void AccountController::uploadAvatar(const QString& path) {
    if (m_uploading || !m_s.api || !m_s.auth) return;
    const QString error = avatarError(path);
    if (!error.isEmpty()) return toastError(error);
    // The format is read again to build the MIME type, and "jpg" is written as "jpeg", so the type
    // becomes image/jpeg.
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QByteArray format = reader.format().toLower();
    if (format == "jpg") format = "jpeg";
    MultipartForm form;
    form.addFile(QStringLiteral("avatar"), path, QFileInfo(path).fileName(),
                 QStringLiteral("image/") + QString::fromLatin1(format));
    m_uploading = true;
    m_progress = 0;
    emit uploadChanged();
    const QString who = m_s.auth->user().value(u"id").toString();
    QPointer<AccountController> self(this);
    m_s.api->uploadWithProgress(
        QStringLiteral("/api/user/avatar"), form,
        [self](double fraction) {
            // Progress is reported as a fraction. It is ignored once the controller is gone and
            // reset to 0 when the upload ends.
            if (!self) return;
            self->m_progress = fraction;
            emit self->uploadChanged();
        },
        nullptr, this, [this, who](JsonResult result) {
            m_uploading = false;
            m_progress = 0;
            emit uploadChanged();
            const QString avatar = result.ok() ? result.value().toObject().value(u"avatar").toString() : QString();
            // A reply counts as success only if it carries a non-empty avatar path. Otherwise the
            // server's message is shown, or a generic one when there is none.
            if (!result.ok() || avatar.isEmpty())
                return toastError(!result.ok() && !result.error().message.isEmpty() ? result.error().message
                                                                                   : QStringLiteral("头像上传失败"));
            if (m_s.auth->user().value(u"id").toString() != who) return;
            m_s.auth->updateUser(QJsonObject{{QStringLiteral("avatar"), avatar}});
            if (m_s.toasts) m_s.toasts->success(QStringLiteral("头像已更新"));
        });
}

}  // namespace lumova
