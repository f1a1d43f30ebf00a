#include "SidebarState.h"

#include "ConversationRules.h"
#include "core/AuthStore.h"
#include "core/KeyValueStore.h"

namespace lumova {

SidebarState::SidebarState(ServiceRequest request, AuthStore* auth, KeyValueStore* store,
                           Clock* clock, QObject* parent)
    : QObject(parent), m_request(std::move(request)), m_auth(auth), m_store(store), m_clock(clock) {
    registerInstance(this);
    connect(this, &SidebarState::unreadChanged, this, &SidebarState::attentionChanged);
    connect(this, &SidebarState::dotsChanged, this, &SidebarState::attentionChanged);
    if (m_auth) connect(m_auth, &AuthStore::userChanged, this, &SidebarState::userChanged);
}

SidebarState::~SidebarState() { unregisterInstance(this); }

void SidebarState::shown() {
    refreshBalance();
    refreshUnread();
    if (!m_poll) m_poll = m_clock->every(kUnreadPollMs, this, [this] { refreshUnread(); });
}

void SidebarState::hidden() {
    m_clock->stop(m_poll);
    m_poll = 0;
}

void SidebarState::refreshBalance() {
    if (!m_auth || !m_auth->signedIn()) return;
    const quint64 token = ++m_balanceToken;
    m_request(QStringLiteral("GET"), QStringLiteral("/api/user/me"), QJsonValue(QJsonValue::Undefined),
              this, [this, token](JsonResult result) {
        if (token != m_balanceToken || !result.ok()) return;  // failures change nothing
        const QJsonObject me = result.value().toObject();
        const QJsonValue credits = me.value(u"credits");
        if (credits.isDouble()) {
            m_credits = credits.toDouble();
            emit creditsChanged();
        }
        const QJsonValue milli = me.value(u"creditsMilli");
        if ((milli.isDouble() ? milli.toDouble() : 1.0) > 0) emit creditsRestored();
    });
}

void SidebarState::refreshUnread() {
    if (!m_auth || !m_auth->signedIn()) return;
    const quint64 token = ++m_unreadToken;
    m_request(QStringLiteral("GET"), QStringLiteral("/api/user/notifications/unread-count"),
              QJsonValue(QJsonValue::Undefined), this, [this, token](JsonResult result) {
        if (token != m_unreadToken || !result.ok()) return;
        const QJsonValue count = result.value().toObject().value(u"count");
        if (!count.isDouble()) return;
        const int n = qMax(0, int(count.toDouble()));
        if (n == m_unread) return;
        m_unread = n;
        emit unreadChanged();
    });
}

void SidebarState::setWindowWidth(double width) {
    const bool wide = width >= kNarrowWidth;
    if (m_wide == wide) return;
    m_wide = wide;
    m_open = wide;
    emit openChanged();  // open, overlay or both changed
}

void SidebarState::toggle() {
    m_open = !m_open;
    emit openChanged();
}

void SidebarState::conversationPicked() {
    closeOverlay();
}

void SidebarState::closeOverlay() {
    if (!isOverlay() || !m_open) return;
    m_open = false;
    emit openChanged();
}

void SidebarState::openFeature(const QString& name) {
    if (m_store && name == QLatin1String("connectors") && connectorDot()) {
        m_store->setItem(QString::fromLatin1(kConnectorVisitedKey), QStringLiteral("1"));
        emit dotsChanged();
    } else if (m_store && name == QLatin1String("works") && worksDot()) {
        m_store->setItem(QString::fromLatin1(kWorksDotKey), QString::number(m_clock->nowMs()));
        emit dotsChanged();
    }
    emit featureRequested(name);
}

QString SidebarState::creditsText() const {
    return m_credits ? formatCredits(*m_credits) : QString();
}

QString SidebarState::unreadBadgeText() const {
    return unreadBadge(m_unread);
}

QString SidebarState::userName() const {
    const QString name = m_auth ? m_auth->user().value(u"name").toString().trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("未登录") : name;
}

QString SidebarState::avatarUrl() const {
    const QString avatar = m_auth ? m_auth->user().value(u"avatar").toString() : QString();
    if (avatar.isEmpty()) return {};
    return m_resolveAvatar ? m_resolveAvatar(avatar) : avatar;
}

QString SidebarState::avatarLetter() const {
    const QString name = m_auth ? m_auth->user().value(u"name").toString().trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("?") : name.left(name.at(0).isHighSurrogate() ? 2 : 1);
}

bool SidebarState::connectorDot() const {
    return !m_store || m_store->item(QString::fromLatin1(kConnectorVisitedKey)) != QLatin1String("1");
}

bool SidebarState::worksDot() const {
    return !m_store || !m_store->contains(QString::fromLatin1(kWorksDotKey));
}

}  // namespace lumova
