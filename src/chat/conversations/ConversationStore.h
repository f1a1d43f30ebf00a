#pragma once

#include "chat/turn/ChatRegisters.h"
#include "chat/ChatTypes.h"
#include "chat/conversations/ConversationListModel.h"
#include "chat/messages/MessageListModel.h"
#include "core/ApiError.h"
#include "core/QmlSingleton.h"

#include <QHash>
#include <QSet>
#include <QJsonObject>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace lumova {

class ApiClient;
class AuthStore;
class Clock;
class KeyValueStore;

// One REST call: method, service path, JSON body (undefined: none), a context object the answer
// is bound to, and the answer. ApiClient::request in the application; fakes in tests.
using ServiceRequest = std::function<void(const QString& method, const QString& path,
                                          const QJsonValue& body, QObject* context,
                                          std::function<void(JsonResult)> done)>;
ServiceRequest requestThrough(ApiClient* api);

// The conversations of the current workspace with their messages, the current conversation, and
// the registers shared with the realtime wiring (streaming messages, active turns, id aliases)
// and the two file caches. Messages are never stored locally, only fetched.
class ConversationStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    LUMOVA_SINGLETON(ConversationStore)
    Q_PROPERTY(ConversationListModel* conversations READ conversationModel CONSTANT)
    Q_PROPERTY(MessageListModel* messages READ messageModel CONSTANT)
    Q_PROPERTY(QString currentConversationId READ currentConversationId NOTIFY currentChanged)
    Q_PROPERTY(QString currentTitle READ currentTitle NOTIFY currentTitleChanged)
    Q_PROPERTY(bool currentHasMore READ currentHasMore NOTIFY currentPagingChanged)
    Q_PROPERTY(bool loadingOlder READ loadingOlder NOTIFY currentPagingChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    // Why the list could not be loaded ("" when it was): the sidebar offers "重试" then.
    Q_PROPERTY(QString listError READ listError NOTIFY loadedChanged)
    Q_PROPERTY(QString settingsTabRequest READ settingsTabRequest NOTIFY settingsTabRequestChanged)
    Q_PROPERTY(QString meetingTranscript READ meetingTranscript NOTIFY meetingChanged)
    Q_PROPERTY(QString meetingMinutes READ meetingMinutes NOTIFY meetingChanged)
    Q_PROPERTY(QString meetingError READ meetingError NOTIFY meetingChanged)
    Q_PROPERTY(QString meetingFolderId READ meetingFolderId WRITE setMeetingFolderId NOTIFY meetingChanged)

public:
    static constexpr int kPageSize = 50;
    // A failed history read that was to show whether sent messages arrived is tried again.
    static constexpr int kVerifyRetryMs = 2000;
    static constexpr auto kPersistKey = "tarnel-chat";

    ConversationStore(ServiceRequest request, AuthStore* auth, KeyValueStore* store, Clock* clock,
                      QObject* parent = nullptr);
    ~ConversationStore() override;

    ConversationListModel* conversationModel() const { return m_listModel; }
    MessageListModel* messageModel() const { return m_messageModel; }

    // ---- reading
    const QList<Conversation>& conversations() const { return m_conversations; }
    const Conversation* conversation(const QString& id) const;
    const ChatMessage* message(const QString& messageId) const;
    QString currentConversationId() const { return m_currentId; }
    const Conversation* currentConversation() const;
    QString currentTitle() const;
    bool currentHasMore() const;
    bool loadingOlder() const { return m_olderLoading.contains(m_currentId); }
    bool loaded() const { return m_loaded; }
    QString listError() const { return m_listError; }
    QString settingsTabRequest() const { return m_settingsTab; }

    // ---- the list and its history
    // Fetches the workspace's list unless a fetch runs or the list is loaded.
    Q_INVOKABLE void loadConversations();
    // After a failed load: the list is fetched again (running turns are recovered as on entry).
    Q_INVOKABLE void retryLoadConversations();
    // The first page of history, replacing the conversation's messages. `done` runs after a
    // reply that was applied or failed (not after one dropped as stale).
    void loadMessages(const QString& id, std::function<void(bool ok)> done = {});
    Q_INVOKABLE void loadMessagesOf(const QString& id) { loadMessages(id); }
    // The next older page. Starts nothing (false) when the conversation is unknown, has no
    // older history, no messages, or a page is already on its way; `done(added)` follows.
    bool loadOlderMessages(const QString& id, std::function<void(bool added)> done = {});
    Q_INVOKABLE bool loadOlderMessagesOf(const QString& id) { return loadOlderMessages(id); }

    // ---- conversations
    Q_INVOKABLE QString createConversation();
    void reconcileConversation(const QString& localId, const QString& serviceId);
    QString resolveConversationId(const QString& id) const { return m_aliases.resolve(id); }
    Q_INVOKABLE void setCurrentConversation(const QString& id);
    Q_INVOKABLE void renameConversation(const QString& id, const QString& title);
    // The service first; local state changes only when it agreed.
    void togglePin(const QString& id, bool pinned, std::function<void(std::optional<ApiError>)> done);
    Q_INVOKABLE void togglePin(const QString& id, bool pinned);
    Q_INVOKABLE void deleteConversation(const QString& id);

    // ---- messages
    void addMessage(ChatMessage message);
    // Changes one message in whichever conversation holds it; `roles` are the model roles that
    // changed (empty: all). False when no conversation holds the id.
    bool updateMessage(const QString& messageId, const std::function<void(ChatMessage&)>& change,
                       const QList<int>& roles = {});
    bool removeMessage(const QString& messageId);
    // The user deletes a message: it goes locally at once; the service is told (DELETE
    // /api/messages/{id}) and its failure is ignored. False when no conversation holds it.
    Q_INVOKABLE bool deleteMessage(const QString& messageId);
    bool appendStreamChunk(const QString& messageId, const QString& text);
    bool appendThinkingChunk(const QString& messageId, const QString& text);
    bool appendEvent(const QString& messageId, const QJsonObject& event);
    bool appendFile(const QString& messageId, const QJsonObject& file);

    // ---- conversation state reported by the agent
    void updateConversationTodos(const QString& id, const std::optional<QJsonArray>& todos);
    void updateConversationSubtasks(const QString& id, const std::optional<QJsonArray>& subtasks);
    struct ContextState {
        std::optional<double> contextTokens;
        std::optional<bool> suggestCompact;
        std::optional<bool> compacting;
    };
    // Nothing: tokens null, suggestCompact and compacting false.
    void setConversationContext(const QString& id, const std::optional<ContextState>& partial);

    Q_INVOKABLE void requestSettingsTab(const QString& tab);
    Q_INVOKABLE void clearSettingsTabRequest();

    // ---- meeting members (the meeting recorder writes them)
    QString meetingTranscript() const { return m_meetingTranscript; }
    QString meetingMinutes() const { return m_meetingMinutes; }
    QString meetingError() const { return m_meetingError; }
    QString meetingFolderId() const { return m_meetingFolderId; }
    void setMeetingTranscript(const QString& text);
    void setMeetingResult(const QString& minutes, const QString& error);
    void setMeetingFolderId(const QString& id);

    // ---- workspace change and the realtime channel
    // Rebuilds everything for the current workspace: closes every connection, empties the list,
    // loads it again and recovers the turns still running in this workspace. Nothing without a
    // current workspace.
    Q_INVOKABLE void enterWorkspace();
    // All local data was cleared: the remembered conversation is forgotten in memory as well
    // (so that nothing writes it back), and none is current.
    void forgetSavedChoice();
    // The service declared a session ready: adopt its id, take its todos, resume or close the
    // turn that ran when the connection dropped.
    // `turnFramesQueued`: the connection still holds this client's chat or file frames, so a
    // "turnActive: false" does not mean the turn is over.
    void handleSessionReady(const QString& convId, const QString& sessionId, bool isNew,
                            bool turnActive, const QJsonObject& frame,
                            bool turnFramesQueued = false);
    // A chat or file frame was written on the conversation's socket.
    void noteFrameWritten(const QJsonObject& frame, const QString& convId);
    // A connection moved to a new key: the registers follow.
    void followRename(const QString& oldId, const QString& newId);
    // Sign-out: the turn and stream registers empty.
    void clearTurnRegisters();

    // ---- registers
    StreamingMessages& streaming() { return m_streaming; }
    ActiveTurns& activeTurns() { return m_activeTurns; }
    ConversationAliases& aliases() { return m_aliases; }
    FileContentCache& fileContentCache() { return m_fileCache; }
    LocalFileCache& localFileCache() { return m_localFiles; }
    Outbox& outbox() { return m_outbox; }
    bool hasActiveTurn(const QString& id) const { return m_activeTurns.has(id); }

    // An assistant message that waits for a stream: empty, delivered, streaming.
    static ChatMessage placeholder(const QString& id, const QString& convId, qint64 now);

signals:
    void currentChanged();
    void currentTitleChanged();
    void currentPagingChanged();
    void loadedChanged();
    void settingsTabRequestChanged();
    void meetingChanged();
    // For the realtime wiring and the composer queue.
    void sessionRequested(const QString& convId);          // open or keep its connection
    void closeAllConnectionsRequested();                   // workspace change
    void conversationRemoved(const QString& convId);       // close its connection, drop its queue
    void connectionRenameRequested(const QString& oldId, const QString& newId);
    void queueResetRequested();                            // workspace change: queue emptied
    // After the history reload that closed a turn found inactive on reconnect.
    void turnInactive(const QString& convId);
    void pinFailed(const QString& message);
    // A sent message the service never received goes out again (the same frame, once per lost
    // socket, up to Outbox::kMaxResends).
    void resendRequested(const QJsonObject& frame, const QString& convId);
    void olderMessagesLoaded(const QString& convId, bool added);
    // Todos, sub-tasks or the context state of a conversation changed.
    void conversationStateChanged(const QString& convId);

private:
    friend class ConversationListModel;
    friend class MessageListModel;

    int indexOf(const QString& id) const;
    int currentRow() const;
    Conversation* find(const QString& id);
    // The row of a message in a conversation, searched from the newest.
    static int messageRow(const Conversation& c, const QString& messageId);
    bool locateMessage(const QString& messageId, int* convRow, int* msgRow) const;

    void replaceAll(QList<Conversation> list);
    void insertConversation(int row, Conversation c);
    void removeConversationAt(int row);
    // Moves one conversation to its place in store order after its keys changed.
    void reposition(int row);
    void conversationChanged(int row, const QList<int>& roles = {});
    void setMessages(int row, QList<ChatMessage> messages);
    void prependPage(int row, QList<ChatMessage> older);
    void messageChanged(int convRow, int msgRow, const QList<int>& roles);
    void setCurrent(const QString& id);
    void loadPersisted();
    void persistCurrent();
    void removeLocally(const QString& id);
    void patchTitle(const QString& id, const QString& title);
    bool mutateMessage(const QString& messageId, const std::function<void(ChatMessage&)>& change,
                       const QList<int>& roles);
    void recoverTurns(const QString& workspaceId);
    static void keepLocalMarkers(const QList<ChatMessage>& present, const QSet<QString>& storedIds,
                                 QList<ChatMessage>& loaded);
    // "ready" with no turn running on the service: close the reply, reload, let the queue go on.
    void closeInactiveTurn(const QString& id);
    // "ready" while sent messages may not have reached the service: reload and send again what
    // the history lacks; the turn stays ours.
    void verifyDelivery(const QString& id, bool turnFramesQueued);
    QString currentWorkspace() const;
    void loadConversationsThen(std::function<void()> then);

    ServiceRequest m_request;
    AuthStore* m_auth;
    KeyValueStore* m_store;
    Clock* m_clock;
    ConversationListModel* m_listModel;
    MessageListModel* m_messageModel;

    QList<Conversation> m_conversations;
    mutable int m_rowHint = -1;  // last row found by indexOf
    mutable int m_currentRowHint = -1;
    QString m_currentId;
    bool m_loaded = false;
    bool m_listLoading = false;
    QString m_listError;
    quint64 m_generation = 0;  // bumps on every workspace reset: older replies are dropped
    QHash<QString, quint64> m_historyTokens;  // latest first-page request per conversation
    QHash<QString, quint64> m_olderLoading;   // conversations with an older page on its way
    quint64 m_nextToken = 1;
    QHash<QString, QString> m_pendingTitles;  // titles of local conversations, sent once confirmed
    QString m_settingsTab;
    QString m_meetingTranscript, m_meetingMinutes, m_meetingError, m_meetingFolderId;

    StreamingMessages m_streaming;
    ActiveTurns m_activeTurns;
    ConversationAliases m_aliases;
    FileContentCache m_fileCache;
    LocalFileCache m_localFiles;
    Outbox m_outbox;
};

}  // namespace lumova
