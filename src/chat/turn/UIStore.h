#pragma once

#include "chat/turn/Attachments.h"
#include "core/QmlSingleton.h"

#include <QAbstractListModel>
#include <QHash>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace lumova {

// A message typed while a turn ran, waiting for the turn to end.
struct QueuedMessage {
    QString id;  // random UUID
    QString conversationId;
    QString text;  // trimmed
    QList<Attachment> attachments;

    bool operator==(const QueuedMessage&) const = default;
};

// The composer's attachments, for the chips.
class AttachmentListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, TypeRole, MimeTypeRole, SizeRole, SizeTextRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_items.size()); }
    void setItems(const QList<Attachment>& items);

signals:
    void countChanged();

private:
    QList<Attachment> m_items;
};

// The queued messages of one conversation (the current one), in queue order.
class QueuedMessageModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString headerText READ headerText NOTIFY countChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, TextRole, AttachmentCountRole, DisplayTextRole, PositionRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_items.size()); }
    QString headerText() const { return attachments::queueHeaderText(count()); }
    void setItems(const QList<QueuedMessage>& items);

signals:
    void countChanged();

private:
    QList<QueuedMessage> m_items;
};

// The chat page's UI state, in memory only: the composer's text and attachments (global, kept
// across conversations), the per-conversation input history and message queue, whether a turn is
// being processed, service broadcasts, and which panels are open.
class UIStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    LUMOVA_OPTIONAL_SINGLETON(UIStore)
    Q_PROPERTY(QString inputText READ inputText WRITE setInputText NOTIFY inputTextChanged)
    Q_PROPERTY(AttachmentListModel* attachments READ attachmentModel CONSTANT)
    Q_PROPERTY(QueuedMessageModel* messageQueue READ queueModel CONSTANT)
    Q_PROPERTY(int queueLength READ queueLength NOTIFY queueChanged)
    Q_PROPERTY(bool isProcessing READ isProcessing WRITE setProcessing NOTIFY isProcessingChanged)
    Q_PROPERTY(bool sidebarOpen READ sidebarOpen WRITE setSidebarOpen NOTIFY sidebarOpenChanged)
    Q_PROPERTY(QVariantList broadcasts READ broadcasts NOTIFY broadcastsChanged)
    Q_PROPERTY(bool connectorOpen READ connectorOpen WRITE setConnectorOpen NOTIFY connectorOpenChanged)
    Q_PROPERTY(bool skillsOpen READ skillsOpen WRITE setSkillsOpen NOTIFY skillsOpenChanged)
    Q_PROPERTY(QVariantMap pendingLocalRead READ pendingLocalRead WRITE setPendingLocalRead NOTIFY pendingLocalReadChanged)

public:
    static constexpr int kMaxHistory = 50;

    explicit UIStore(QObject* parent);
    ~UIStore() override;

    AttachmentListModel* attachmentModel() const { return m_attachmentModel; }
    QueuedMessageModel* queueModel() const { return m_queueModel; }

    // ---- composer
    QString inputText() const { return m_inputText; }
    Q_INVOKABLE void setInputText(const QString& text);
    // What the user typed: like setInputText, and a change leaves history browsing.
    Q_INVOKABLE void editInputText(const QString& text);
    const QList<Attachment>& attachments() const { return m_attachments; }
    // Ignored when an attachment of the same name and size is present. True when added.
    bool addAttachment(const Attachment& attachment);
    // Removes every attachment of that name.
    Q_INVOKABLE void removeAttachment(const QString& name);
    Q_INVOKABLE void clearAttachments();
    // Empty text and no attachments.
    Q_INVOKABLE void resetInput();
    // After a send: clears the text if it is still `text`, and only the attachments that went out.
    void clearSent(const QString& text, const QList<Attachment>& sent);
    Q_INVOKABLE bool canSend() const;

    // ---- input history
    const QHash<QString, QStringList>& inputHistoryMap() const { return m_history; }
    QStringList inputHistory(const QString& convId) const { return m_history.value(convId); }
    // Trimmed; blank text and a repeat of the last entry are not stored; the last 50 stay.
    Q_INVOKABLE void pushInputHistory(const QString& convId, const QString& text);
    // Up with the caret on the first line: one entry older (the first step keeps the current text
    // aside and shows the newest). False when there is nothing older.
    Q_INVOKABLE bool recallOlder(const QString& convId);
    // Down with the caret on the last line: one entry newer; past the newest the text kept aside
    // comes back. False when not browsing.
    Q_INVOKABLE bool recallNewer(const QString& convId);
    Q_INVOKABLE void leaveHistory();
    bool browsingHistory() const { return m_browseIndex >= 0; }

    // ---- queue
    const QList<QueuedMessage>& messageQueue() const { return m_queue; }
    int queueLength() const { return int(m_queue.size()); }
    void enqueueMessage(const QueuedMessage& message);
    std::optional<QueuedMessage> dequeueMessage();
    std::optional<QueuedMessage> dequeueMessageFor(const QString& convId);
    std::optional<QueuedMessage> peekMessageFor(const QString& convId) const;
    // Puts a message back at the head of the queue.
    void requeueFront(const QueuedMessage& message);
    Q_INVOKABLE bool removeQueuedMessage(const QString& id);
    void purgeQueueFor(const QString& convId);
    // Merges `text` and/or `attachments` (a list of records) by id.
    Q_INVOKABLE bool updateQueuedMessage(const QString& id, const QVariantMap& partial);
    void clearQueue();
    // A conversation took its service id: its queued messages follow.
    void retargetQueue(const QString& oldId, const QString& newId);
    bool hasQueuedFor(const QString& convId) const;
    // The conversation whose queued messages the view shows.
    void setQueueConversation(const QString& convId);
    QString queueConversation() const { return m_queueConv; }

    bool isProcessing() const { return m_processing; }
    Q_INVOKABLE void setProcessing(bool on);

    // ---- panels and broadcasts
    bool sidebarOpen() const { return m_sidebarOpen; }
    Q_INVOKABLE void setSidebarOpen(bool open);
    Q_INVOKABLE void toggleSidebar() { setSidebarOpen(!m_sidebarOpen); }
    QVariantList broadcasts() const { return m_broadcasts; }
    // One entry per code: the first message for a code stays (a newer one is dropped).
    Q_INVOKABLE void pushBroadcast(int code, const QString& message);
    Q_INVOKABLE void dismissBroadcast(int code);
    bool connectorOpen() const { return m_connectorOpen; }
    Q_INVOKABLE void setConnectorOpen(bool open);
    bool skillsOpen() const { return m_skillsOpen; }
    Q_INVOKABLE void setSkillsOpen(bool open);
    QVariantMap pendingLocalRead() const { return m_pendingLocalRead; }
    Q_INVOKABLE void setPendingLocalRead(const QVariantMap& request);

    // Display rules for the views.
    Q_INVOKABLE static QString formatSize(qint64 bytes) { return attachments::formatSize(bytes); }

signals:
    void inputTextChanged();
    void attachmentsChanged();
    void queueChanged();
    void isProcessingChanged();
    void sidebarOpenChanged();
    void broadcastsChanged();
    void connectorOpenChanged();
    void skillsOpenChanged();
    void pendingLocalReadChanged();

private:
    void attachmentsUpdated();
    void queueUpdated();
    void showHistoryEntry(const QString& text);

    AttachmentListModel* m_attachmentModel;
    QueuedMessageModel* m_queueModel;
    QString m_inputText;
    QList<Attachment> m_attachments;
    QHash<QString, QStringList> m_history;
    int m_browseIndex = -1;  // index into the conversation's history while browsing
    QString m_browseConv;
    QString m_keptText;
    QList<QueuedMessage> m_queue;
    QString m_queueConv;
    bool m_processing = false;
    bool m_sidebarOpen = true;
    QVariantList m_broadcasts;
    bool m_connectorOpen = false;
    bool m_skillsOpen = false;
    QVariantMap m_pendingLocalRead;
};

}  // namespace lumova
