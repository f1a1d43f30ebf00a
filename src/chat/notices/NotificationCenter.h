#pragma once

#include "chat/conversations/ConversationStore.h"  // ServiceRequest
#include "core/QmlSingleton.h"

#include <QAbstractListModel>
#include <QJsonValue>
#include <QObject>
#include <QSet>
#include <QTimeZone>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace lumova {

namespace notifications {

// One notification as the centre keeps it. Records from the service may lack any member: a missing
// id gets a local key (and is never sent back), a missing `read` counts as unread, a missing or
// unknown type files it under "other".
struct Notification {
    QString key;       // the service id, or a local key when the record has none
    QString id;        // the service id; empty when the record has none
    QString type;
    QString title;     // as given (may be empty)
    QString content;
    QString cursor;    // `createdAt` as the service wants it back in `before`; empty when missing
    std::optional<qint64> createdAtMs;
    bool read = false;
};

// Categories in display order, their labels, and which notifications each shows ("update" only
// under "all").
QStringList categoryKeys();
QString categoryLabel(const QString& key);
bool inCategory(const Notification& n, const QString& category);

// A record of the list answer; nothing when it is not an object.
std::optional<Notification> fromJson(const QJsonValue& value);
// A time value of the service: milliseconds since the epoch or ISO 8601 text.
std::optional<qint64> parseTime(const QJsonValue& value);
// Short month, day and two-digit hour and minute, as zh-CN writes them: "3月5日 09:07".
QString formatTime(qint64 ms, const QTimeZone& zone);
// The title to show: the record's, else the label of its category.
QString displayTitle(const Notification& n);

// A run of content text; `href` is set for a web link that may be opened.
struct LinkSegment {
    QString text;
    QString href;
    bool operator==(const LinkSegment&) const = default;
};
// Splits text at web links: "http://" or "https://" up to white space, a CJK ideograph or Chinese
// punctuation. Only addresses LinkOpener accepts get an href; anything else stays text.
QList<LinkSegment> linkSegments(const QString& text);
// The segments as Qt styled text: every character escaped, line breaks and runs of spaces kept,
// link i as <a href="i"> (the view asks for the address by that index, never reads it from markup).
QString styledText(const QList<LinkSegment>& segments);

}  // namespace notifications

// The notifications of the selected category.
class NotificationListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { KeyRole = Qt::UserRole + 1, TitleRole, ContentRole, TimeTextRole, ReadRole, TypeRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rows.size()); }

    void reset(QList<notifications::Notification> rows, const QTimeZone& zone);
    void append(const QList<notifications::Notification>& rows);
    void markRead(const QString& key);
    const notifications::Notification* at(int row) const;

signals:
    void countChanged();

private:
    QList<notifications::Notification> m_rows;
    QStringList m_times;
    QTimeZone m_zone;
};

// The notification centre: a full-window page over the chat page. Holds the loaded notifications
// only while open, pages them newest first, counts unread ones per category, and shows one in
// detail. Mark-read calls are fire-and-forget.
class NotificationCenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    LUMOVA_OPTIONAL_SINGLETON(NotificationCenter)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY openChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY loadingChanged)
    Q_PROPERTY(QString error READ error NOTIFY loadingChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY loadingChanged)
    Q_PROPERTY(QString pagingText READ pagingText NOTIFY loadingChanged)
    Q_PROPERTY(QString category READ category NOTIFY categoryChanged)
    Q_PROPERTY(QVariantList categories READ categories NOTIFY countsChanged)
    Q_PROPERTY(bool hasUnread READ hasUnread NOTIFY countsChanged)
    Q_PROPERTY(NotificationListModel* items READ items CONSTANT)
    Q_PROPERTY(bool detailOpen READ detailOpen NOTIFY detailChanged)
    Q_PROPERTY(QString detailTitle READ detailTitle NOTIFY detailChanged)
    Q_PROPERTY(QString detailTime READ detailTime NOTIFY detailChanged)
    Q_PROPERTY(QString detailText READ detailText NOTIFY detailChanged)
    Q_PROPERTY(bool detailEmpty READ detailEmpty NOTIFY detailChanged)

public:
    static constexpr auto kListPath = "/api/user/notifications";
    static constexpr auto kMarkReadPath = "/api/user/notifications/mark-read";

    using OpenLink = std::function<bool(const QString& address)>;

    // `openLink` hands a web link to LinkOpener (the default).
    explicit NotificationCenter(ServiceRequest request, QTimeZone zone = QTimeZone::systemTimeZone(),
                                OpenLink openLink = {}, QObject* parent = nullptr);
    ~NotificationCenter() override;

    // Opens the centre: list view, "all" stays or is selected as before, first page loaded anew.
    Q_INVOKABLE void open();
    // Closes it and forgets the list; closed() tells the sidebar to refresh its count.
    Q_INVOKABLE void close();
    Q_INVOKABLE void selectCategory(const QString& key);
    // The paging marker came near: the next page, unless a load runs, nothing more exists or
    // nothing is loaded.
    Q_INVOKABLE void loadMore();
    // A row of the list was clicked: its detail, and it is marked read.
    Q_INVOKABLE void openRow(int row);
    Q_INVOKABLE void backToList();
    // Marks every unread notification of the selected category read.
    Q_INVOKABLE void markAllRead();
    // A link of the detail text was clicked (the href of styledText()).
    Q_INVOKABLE bool activateLink(const QString& href);
    Q_INVOKABLE static QString badgeText(int count);

    bool isOpen() const { return m_open; }
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    QString error() const { return m_error; }
    bool hasMore() const { return m_hasMore; }
    QString pagingText() const;
    QString category() const { return m_category; }
    QVariantList categories() const;
    bool hasUnread() const;
    int unreadIn(const QString& category) const;
    NotificationListModel* items() const { return m_model; }
    const QList<notifications::Notification>& loaded() const { return m_all; }
    bool detailOpen() const { return m_detail.has_value(); }
    QString detailTitle() const;
    QString detailTime() const;
    QString detailText() const { return m_detailText; }
    bool detailEmpty() const;

signals:
    void openChanged();
    void loadingChanged();
    void categoryChanged();
    void countsChanged();
    void detailChanged();
    void closed();

private:
    void load(bool first);
    void received(bool first, const QJsonValue& body);
    void markLocallyRead(const QString& key);
    void sendMarkRead(const QJsonObject& body);
    void rebuildModel();

    ServiceRequest m_request;
    QTimeZone m_zone;
    OpenLink m_openLink;
    NotificationListModel* m_model;
    bool m_open = false;
    bool m_loading = false;
    bool m_loadingMore = false;
    bool m_hasMore = false;
    QString m_error;
    QString m_category = QStringLiteral("all");
    QList<notifications::Notification> m_all;
    QSet<QString> m_keys;
    quint64 m_generation = 0;
    std::optional<notifications::Notification> m_detail;
    QString m_detailText;
    QStringList m_detailLinks;
};

}  // namespace lumova
