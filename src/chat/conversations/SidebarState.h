#pragma once

#include "chat/conversations/ConversationStore.h"
#include "core/Clock.h"
#include "core/QmlSingleton.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumova {

class AuthStore;
class KeyValueStore;

// What the sidebar shows beside the list: the balance and the unread count (refreshed while the
// sidebar is shown), the "新功能" dots, and whether the sidebar is open at this window width.
class SidebarState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    LUMOVA_SINGLETON(SidebarState)
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    // Below 768 px the sidebar lies over the conversation instead of squeezing it.
    Q_PROPERTY(bool overlay READ isOverlay NOTIFY openChanged)
    Q_PROPERTY(bool hasCredits READ hasCredits NOTIFY creditsChanged)
    Q_PROPERTY(QString creditsText READ creditsText NOTIFY creditsChanged)
    Q_PROPERTY(bool creditsExhausted READ creditsExhausted NOTIFY creditsChanged)
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY unreadChanged)
    Q_PROPERTY(QString unreadBadge READ unreadBadgeText NOTIFY unreadChanged)
    Q_PROPERTY(bool connectorDot READ connectorDot NOTIFY dotsChanged)
    Q_PROPERTY(bool worksDot READ worksDot NOTIFY dotsChanged)
    Q_PROPERTY(bool attention READ attention NOTIFY attentionChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY userChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY userChanged)
    Q_PROPERTY(QString avatarLetter READ avatarLetter NOTIFY userChanged)

public:
    static constexpr int kUnreadPollMs = 30000;
    static constexpr int kNarrowWidth = 768;
    static constexpr auto kConnectorVisitedKey = "connector-visited";
    static constexpr auto kWorksDotKey = "lmv-feature-dot:works@1.4.6";

    SidebarState(ServiceRequest request, AuthStore* auth, KeyValueStore* store, Clock* clock,
                 QObject* parent = nullptr);
    ~SidebarState() override;

    // The sidebar appeared: balance and count now, the count every 30 s until hidden().
    Q_INVOKABLE void shown();
    Q_INVOKABLE void hidden();
    Q_INVOKABLE void refreshBalance();
    Q_INVOKABLE void refreshUnread();
    // The user menu opened: a fresh balance.
    Q_INVOKABLE void menuOpened() { refreshBalance(); }
    // The window gained focus or the page became visible.
    Q_INVOKABLE void windowActivated() { refreshUnread(); }

    // Open when wider than 768 px at first; afterwards only crossing that width changes it.
    Q_INVOKABLE void setWindowWidth(double width);
    Q_INVOKABLE void toggle();
    // The overlay closes when a conversation is picked or the user clicks outside it.
    Q_INVOKABLE void conversationPicked();
    Q_INVOKABLE void closeOverlay();

    // A feature behind a menu item or button: clears its dot and asks for it ("connectors",
    // "works", "skills", "workspaces", "notifications", "knowledge", "settings").
    Q_INVOKABLE void openFeature(const QString& name);

    bool isOpen() const { return m_open; }
    bool isOverlay() const { return m_wide.has_value() && !*m_wide; }
    bool hasCredits() const { return m_credits.has_value(); }
    QString creditsText() const;
    bool creditsExhausted() const { return m_credits && *m_credits <= 0; }
    int unreadCount() const { return m_unread; }
    QString unreadBadgeText() const;
    bool connectorDot() const;
    bool worksDot() const;
    bool attention() const { return connectorDot() || worksDot() || m_unread > 0; }
    // The signed-in user's name, or "未登录"; the avatar picture's URL (service paths resolved);
    // the first character of the name, or "?".
    QString userName() const;
    QString avatarUrl() const;
    QString avatarLetter() const;
    void setAvatarResolver(std::function<QString(const QString&)> resolve) {
        m_resolveAvatar = std::move(resolve);
        emit userChanged();
    }

signals:
    void openChanged();
    void creditsChanged();
    void unreadChanged();
    void dotsChanged();
    void attentionChanged();
    void userChanged();
    // A fresh balance shows credits again: the credits-exhausted banner goes.
    void creditsRestored();
    void featureRequested(const QString& name);

private:
    ServiceRequest m_request;
    AuthStore* m_auth;
    KeyValueStore* m_store;
    Clock* m_clock;
    std::function<QString(const QString&)> m_resolveAvatar;
    Clock::TimerId m_poll = 0;
    bool m_open = true;
    std::optional<bool> m_wide;
    std::optional<double> m_credits;
    int m_unread = 0;
    quint64 m_balanceToken = 0;
    quint64 m_unreadToken = 0;
};

}  // namespace lumova
