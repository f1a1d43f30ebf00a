#pragma once

#include "QmlSingleton.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

namespace lumova {

class INetworkStatus;
class RealtimeChannel;

// The connection state of the top bar: the realtime channel's status (mirrored), its error text
// and whether the system has a network, plus the rule that turns them into the indicator.
class ConnectionStatusStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    LUMOVA_SINGLETON(ConnectionStatusStore)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString error READ error NOTIFY statusChanged)
    Q_PROPERTY(bool online READ online NOTIFY onlineChanged)
    Q_PROPERTY(QString indicatorState READ indicatorState NOTIFY indicatorChanged)
    Q_PROPERTY(QString label READ label NOTIFY indicatorChanged)
    Q_PROPERTY(bool canReconnect READ canReconnect NOTIFY indicatorChanged)

public:
    static constexpr auto kConnectionFailed = "Connection failed";

    // channel may be null (status then changes only through setStatus).
    ConnectionStatusStore(INetworkStatus* network, RealtimeChannel* channel,
                          QObject* parent = nullptr);
    ~ConnectionStatusStore() override;

    QString status() const { return m_status; }
    QString error() const { return m_error; }  // null unless the status is "error"
    bool online() const { return m_online; }
    QString indicatorState() const { return indicatorStateFor(m_online, m_status); }
    QString label() const { return labelFor(indicatorState()); }
    bool canReconnect() const { return indicatorState() == QLatin1String("error"); }

    // "error" gets the error text "Connection failed"; every other status clears it.
    void setStatus(const QString& status);

    // "disconnected" without a network, else "error" when the status is "error", "connecting"
    // when it is "connecting", else "connected".
    static QString indicatorStateFor(bool online, const QString& status);
    // "网络已断开", "连接失败", "连接中…" or "已连接".
    static QString labelFor(const QString& indicatorState);

    // The "重连" button.
    Q_INVOKABLE void forceReconnect();

signals:
    void statusChanged();
    void onlineChanged();
    void indicatorChanged();

private:
    void setOnline(bool online);

    QPointer<RealtimeChannel> m_channel;
    QString m_status;
    QString m_error;
    bool m_online = true;
};

}  // namespace lumova
