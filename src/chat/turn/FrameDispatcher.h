#pragma once

#include "chat/ChatTypes.h"
#include "core/Clock.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace lumova {

class ConversationStore;
class Toasts;

// A local path the agent asked to read, waiting for the user's permission.
struct LocalReadRequest {
    QString id;
    QString path;
    QString kind;  // "list" or "read"
    QString convId;

    bool operator==(const LocalReadRequest&) const = default;
};

// Turns the agent's realtime frames into conversation state. Every frame of a conversation's
// connection that the channel does not consume itself comes here with the connection's
// conversation id; the dispatcher changes messages, events, questions, task lists, sub-tasks and
// the context state through the store, keeps the stream and turn registers, attaches delivered
// files (saving them when the frame names a target folder), and tells the composer when a turn
// ended so that the next queued message can go out. It also stops a running turn.
//
// All work happens on the GUI thread, one frame at a time; nothing a frame holds can throw out of
// handleFrame(). Bulky contents are bounded before they reach the stores: process events keep at
// most kMaxEventChars characters with a note of the full length.
class FrameDispatcher : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap pendingLocalRead READ pendingLocalReadMap NOTIFY pendingLocalReadChanged)

public:
    static constexpr int kMaxEventChars = 32 * 1024;
    static constexpr double kDefaultAskTimeoutSec = 120;
    static constexpr int kToolTickMs = 1000;

    // (Base64 content, file name, target, done(path)): the automatic save of delivered files.
    // `done` gets the written path, or "" when nothing was written.
    using AutoSave = std::function<void(const QString& base64, const QString& name,
                                        const QString& target,
                                        std::function<void(const QString& path)> done)>;
    // Sends one frame on a conversation's connection.
    using FrameSender = std::function<void(const QJsonObject& frame, const QString& convId)>;
    // Pushes a service-error broadcast (code, message).
    using Broadcast = std::function<void(int code, const QString& message)>;
    // Whether the composer's queue holds a message for the conversation.
    using QueueProbe = std::function<bool(const QString& convId)>;
    // Serves a local-read request at once (the path lies in a remembered grant); false when the
    // user must be asked.
    using LocalReadHandler = std::function<bool(const LocalReadRequest& request)>;

    struct Services {
        ConversationStore* store = nullptr;
        Clock* clock = nullptr;
        Toasts* toasts = nullptr;  // optional
        FrameSender send;
        AutoSave autoSave;
        Broadcast broadcast;
    };

    explicit FrameDispatcher(Services services, QObject* parent = nullptr);
    ~FrameDispatcher() override;

    // One inbound frame of the conversation `convId` (the current conversation when empty).
    Q_INVOKABLE void handleFrame(const QJsonObject& frame, const QString& convId = {});

    // Stops the current conversation's turn: sends "abort" and closes the streaming message (or
    // the message waiting for an answer). Nothing happens, and nothing is sent, when the
    // conversation has no turn running and no unfinished todos. True when "abort" was sent.
    // The queue is untouched: a later "agent_end" or "error" drains it.
    Q_INVOKABLE bool stopTurn();
    bool stopTurn(const QString& convId);

    void setQueueProbe(QueueProbe probe) { m_queueProbe = std::move(probe); }
    void setLocalReadHandler(LocalReadHandler handler) { m_localRead = std::move(handler); }

    std::optional<LocalReadRequest> pendingLocalRead() const { return m_pendingLocalRead; }
    QVariantMap pendingLocalReadMap() const;
    Q_INVOKABLE void clearPendingLocalRead();

    // The MIME type a delivered file gets when the frame names none.
    static QString mimeTypeForName(const QString& filename);
    // Bounds a process event's content (text, or the JSON text of a structured value that is
    // too long); short values are returned as they are.
    static QJsonValue boundedEventContent(const QJsonValue& content);

signals:
    // A turn of the conversation ended ("agent_end" or "error"): send its next queued message.
    void turnEnded(const QString& convId);
    void pendingLocalReadChanged();
    // A frame type this dispatcher does not know (logged and otherwise ignored).
    void unknownFrame(const QString& type);

private:
    QString conversationFor(const QString& convId) const;
    QString streamingId(const QString& convId) const;
    const ChatMessage* lastAssistant(const QString& convId) const;
    QString localId(const char* prefix);

    void onMessageUpdate(const QJsonObject& frame, const QString& c);
    void onMessageStart(const QString& c);
    void onToolStart(const QJsonObject& frame, const QString& c);
    void onToolProgress(const QJsonObject& frame, const QString& c);
    void onToolEvent(const QJsonValue& content, const char* type, const QString& c);
    void onAskUser(const QJsonObject& frame, const QString& c);
    void onAskAutoSelected(const QJsonObject& frame, const QString& c);
    void onAskExpired(const QString& c);
    void onLocalReadRequest(const QJsonObject& frame, const QString& c);
    void onFileDownload(const QJsonObject& frame, const QString& c);
    void onTodoUpdate(const QJsonObject& frame, const QString& c);
    void onSubtask(const QJsonObject& frame, const QString& c);
    void onContextStatus(const QJsonObject& frame, const QString& c);
    void onContextCompacted(const QJsonObject& frame, const QString& c);
    void onError(const QJsonObject& frame, const QString& c);
    void onAgentEnd(const QString& c);
    void onMeetingFrame(const QString& type, const QJsonObject& frame);

    struct Question {
        QString text;
        QStringList options;
        std::optional<double> timeoutSec;
    };
    static Question readQuestion(const QJsonObject& frame, bool anyTextMember);
    void openQuestion(const QString& messageId, const Question& q);
    void failMessage(const QString& messageId, const QString& convId, const QString& error);
    void endRunningSubtasks(const QString& convId, const QString& summary);
    void failUnfinishedTodos(const QString& convId);
    void finishTurn(const QString& convId);

    // Between two "tool_progress" reports the elapsed time of the running tool moves on by
    // itself, once a second.
    void startToolTick(const QString& messageId);
    void stopToolTick(const QString& messageId);

    Services m_s;
    QueueProbe m_queueProbe;
    LocalReadHandler m_localRead;
    std::optional<LocalReadRequest> m_pendingLocalRead;
    quint64 m_localSeq = 0;
    QHash<QString, Clock::TimerId> m_toolTicks;  // by message id
    // The clock may go first when the owner tears everything down: timers then end with it.
    QPointer<Clock> m_clockAlive;
};

}  // namespace lumova
