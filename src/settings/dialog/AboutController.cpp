/*
 * Backs the about tab: the app version, a two-step update flow and a list of information links.
 * The controller starts with seven built-in links under the service base; loadLinks may swap them
 * for the service's list once parseLinks has filtered that list. checkForUpdate and installUpdate
 * refuse to overlap. Each one reports through stateChanged while it runs and through showResult
 * when it ends, and the result dialog is read back as a kind, a title and a text. Every address,
 * built-in or fetched, must pass webUrl before openLink hands it to the injected browser opener.
 */
#include "AboutController.h"

#include "core/ApiClient.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace lumova {

namespace {
// Cleans a label from the service in three steps: format characters are dropped, control
// characters become spaces, and simplified() then trims the result and collapses runs of
// whitespace. For example "a\nb" followed by a zero-width space and "c" comes out as "a bc".
QString withoutControls(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const auto cat = c.category();
        if (cat == QChar::Other_Format) continue;  // bidi overrides, zero-width marks
        out += cat == QChar::Other_Control ? QChar(u' ') : c;
    }
    return out.simplified();
}
}  // namespace

// The built-in links fill m_links here, so the tab has a list before any reply and keeps it if the
// service fails; the instance registration is undone in the destructor.
AboutController::AboutController(Services services, QObject* parent)
    : QObject(parent), m_s(std::move(services)), m_links(builtInLinks(m_s.serviceBase)) {
    registerInstance(this);
}

AboutController::~AboutController() { unregisterInstance(this); }

QList<AboutController::Link> AboutController::builtInLinks(const QString& serviceBase) {
    // Trailing slashes are stripped so that joining the base with a path that starts with "/"
    // leaves exactly one slash, even when the base ends in several.
    QString base = serviceBase;
    while (base.endsWith(u'/')) base.chop(1);
    static const std::pair<const char*, const char*> table[] = {
        {"更新日志", "/docs/changelog"}, {"特色功能介绍", "/docs/features"},
        {"最佳实践", "/docs/best-practices"}, {"获取最新客户端", "/download"},
        {"用户协议", "/docs/terms"}, {"隐私政策", "/docs/privacy"},
        {"开源组件声明", "/docs/oss"},
    };
    QList<Link> links;
    // Ids run "1" to "7" and each sort value equals the id, so the list keeps the table order.
    int id = 1;
    for (const auto& [label, path] : table) {
        links.append({QString::number(id), QString::fromUtf8(label), base + QLatin1String(path), double(id)});
        ++id;
    }
    return links;
}

QUrl AboutController::webUrl(const QString& address) {
    // The address is trimmed and parsed strictly. Relative or hostless URLs are refused, and the
    // scheme is compared in lower case, so "HTTPS" is accepted. A refused address yields a
    // default, invalid QUrl.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https") return {};
    return url;
}

QList<AboutController::Link> AboutController::parseLinks(const QJsonValue& reply) {
    QList<Link> links;
    if (!reply.isArray()) return links;
    const QJsonArray array = reply.toArray();
    for (const QJsonValue& v : array) {
        // The cap counts accepted links only, so skipped records do not use up any of the
        // kMaxLinks places.
        if (links.size() >= kMaxLinks) break;
        // A non-object entry becomes an empty object and its label comes out empty, so the check
        // below drops it.
        const QJsonObject o = v.toObject();
        // The label is cleaned first and then cut to kMaxLabelLength UTF-16 units, so a label made
        // only of controls is empty and skipped.
        const QString label = withoutControls(o.value(u"label").toString()).left(kMaxLabelLength);
        const QUrl url = webUrl(o.value(u"url").toString());
        if (label.isEmpty() || !url.isValid()) continue;
        const QJsonValue id = o.value(u"id");
        const double sort = o.value(u"sort").toDouble(0);
        // A numeric id is formatted with QString::number, so 3 becomes "3" and 2.5 becomes "2.5".
        // Any other type goes through toString, which makes a boolean or an object an empty id. A
        // missing or non-finite sort counts as 0.
        links.append({id.isDouble() ? QString::number(id.toDouble()) : id.toString(), label,
                      url.toString(), std::isfinite(sort) ? sort : 0});
    }
    // The sort is stable, so links with equal sort values keep the order they had in the reply.
    std::stable_sort(links.begin(), links.end(),
                     [](const Link& a, const Link& b) { return a.sort < b.sort; });
    return links;
}

// QML receives only id, label and url; the sort value is used for ordering and is not exposed.
QVariantList AboutController::links() const {
    QVariantList list;
    for (const Link& l : m_links)
        list.append(QVariantMap{{QStringLiteral("id"), l.id},
                                {QStringLiteral("label"), l.label},
                                {QStringLiteral("url"), l.url}});
    return list;
}

void AboutController::loadLinks() {
    if (!m_s.api) return;
    // Each call takes a new token, and a reply is acted on only if no later call has been made
    // since.
    const quint64 token = ++m_linksToken;
    m_s.api->get(QStringLiteral("/api/about-links"), this, [this, token](JsonResult result) {
        if (token != m_linksToken || !result.ok()) return;  // the built-in list stays
        const QList<Link> links = parseLinks(result.value());
        // An empty parse or a list identical to the shown one changes nothing and emits no signal.
        if (links.isEmpty() || links == m_links) return;
        m_links = links;
        emit linksChanged();
    });
}

void AboutController::checkForUpdate() {
    // Checking and installing never overlap. The previous find is cleared and stateChanged is
    // emitted so the UI shows the check running.
    if (m_checking || m_installing) return;
    m_checking = true;
    m_update.reset();
    emit stateChanged();
    auto finish = [this](Result<std::optional<UpdateInfo>> result) {
        m_checking = false;
        if (!result.ok()) {
            emit stateChanged();
            return showResult(QStringLiteral("error"),
                              QStringLiteral("检查更新失败：%1").arg(result.error().message));
        }
        m_update = result.value();
        emit stateChanged();
        // When an update is found, no dialog opens and the UI reads hasUpdate instead; the "none"
        // dialog appears only when nothing was found.
        if (!m_update) showResult(QStringLiteral("none"), QString());
    };
    if (!m_s.checkForUpdate) {
        // No updater in this build: the check fails like an unreachable update service.
        finish(ApiError{0, QStringLiteral("此版本暂不支持自动更新"), ApiError::Kind::Network});
        return;
    }
    m_s.checkForUpdate(this, finish);
}

void AboutController::installUpdate() {
    if (m_checking || m_installing || !m_update) return;
    m_installing = true;
    emit stateChanged();
    auto finish = [this](Failure failure) {
        m_installing = false;
        emit stateChanged();
        if (!failure) return showResult(QStringLiteral("success"), QStringLiteral("更新完成，应用即将重启"));
        if (failure->contains(u"E_READONLY_INSTALL:"))
            return showResult(
                QStringLiteral("error"),
                QStringLiteral("应用是从安装镜像或临时位置运行的，无法自动更新。\n"
                               "请退出Lumova，把「Lumova」拖入「应用程序」文件夹，再从「应用程序」打开后重新更新"
                               "（一次即可，之后自动更新恢复正常）。"));
        showResult(QStringLiteral("error"), QStringLiteral("安装失败：%1").arg(*failure));
    };
    // Without an installer, finish runs at once with a message, so the flow still ends in an error
    // dialog.
    if (!m_s.installUpdate) return finish(QStringLiteral("此版本暂不支持自动更新"));
    m_s.installUpdate(this, finish);
}

QString AboutController::resultTitle() const {
    if (m_resultKind == u"error") return QStringLiteral("检查更新失败");
    if (m_resultKind == u"success") return QStringLiteral("更新完成");
    if (m_resultKind == u"none") return QStringLiteral("检查更新");
    return {};
}

QString AboutController::resultText() const {
    // The "error" and "success" kinds fall back to fixed texts when no message was given, while
    // "none" always shows its fixed text. Any other kind, including the closed state "", yields an
    // empty string.
    if (m_resultKind == u"error")
        return m_resultText.isEmpty() ? QStringLiteral("检查更新失败，请稍后重试") : m_resultText;
    if (m_resultKind == u"success")
        return m_resultText.isEmpty() ? QStringLiteral("更新完成，应用即将重启") : m_resultText;
    if (m_resultKind == u"none") return QStringLiteral("当前没有可用的更新。");
    return {};
}

void AboutController::showResult(const QString& kind, const QString& text) {
    m_resultKind = kind;
    m_resultText = text;
    emit resultChanged();
}

void AboutController::closeResult() {
    if (m_resultKind.isEmpty()) return;
    m_resultKind.clear();
    m_resultText.clear();
    emit resultChanged();
}

// A refused address is logged without its text. A missing opener returns false silently, and an
// opener that fails is logged with the URL.
bool AboutController::openLink(const QString& address) {
    const QUrl url = webUrl(address);
    if (!url.isValid()) {
        qWarning().noquote() << "[openUrl] refused a link that is not http(s)";
        return false;
    }
    if (!m_s.openUrl) return false;
    if (!m_s.openUrl(url)) {
        qWarning().noquote() << "[openUrl] plugin failed:" << url.toString();
        return false;
    }
    return true;
}

}  // namespace lumova
