#pragma once

#include "chat/turn/Attachments.h"
#include "chat/turn/UIStore.h"
#include "core/ApiClient.h"
#include "core/CancelToken.h"
#include "core/QmlSingleton.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace lumova {

class Clock;
class ConversationStore;
class FrameDispatcher;
class Toasts;
class UIStore;
struct QueuedMessage;

// POSTs a multipart form to a service path with progress: ApiClient::uploadWithProgress in the
// application, fakes in tests.
using ServiceUpload = std::function<void(const QString& path, const MultipartForm& form,
                                         ApiClient::Progress progress, CancelTokenPtr cancel,
                                         QObject* context, ApiClient::Callback done)>;
ServiceUpload uploadThrough(ApiClient* api);

// The composer's side of the chat page: sends the composer's content (or queues it while a turn
// runs), uploads large attachments first, adds the user message and the reply placeholder, sends
// the frames, drains the queue one message per finished turn, answers the agent's questions, and
// takes files in from the picker, drops and the clipboard.
class ChatController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    LUMOVA_OPTIONAL_SINGLETON(ChatController)
    Q_PROPERTY(bool uploading READ uploading NOTIFY uploadingChanged)
    Q_PROPERTY(QVariantMap uploadProgress READ uploadProgress NOTIFY uploadProgressChanged)
    Q_PROPERTY(QString uploadLabel READ uploadLabel NOTIFY uploadProgressChanged)

public:
    static constexpr auto kUploadPath = "/api/files/chat-upload";

    struct Services {
        ConversationStore* store = nullptr;
        UIStore* ui = nullptr;
        Clock* clock = nullptr;
        Toasts* toasts = nullptr;  // optional
        // One frame on a conversation's connection (RealtimeChannel::send).
        std::function<void(const QJsonObject& frame, const QString& convId)> send;
        // Opens or keeps the conversation's connection (RealtimeChannel::ensureSession).
        std::function<void(const QString& convId)> ensureSession;
        ServiceUpload upload;
        // The current workspace, for the active-turn register.
        std::function<QString()> workspaceId;
        // Host hooks (all optional): the clipboard's file paths (read_clipboard_files), the
        // clipboard's text, and the native multi-file picker answering with the chosen paths.
        std::function<QStringList()> clipboardFiles;
        std::function<QString()> clipboardText;
        std::function<void(const QString& title, const QStringList& nameFilters,
                           std::function<void(const QStringList& paths)> done)> pickFiles;
    };

    explicit ChatController(Services services, QObject* parent = nullptr);
    ~ChatController() override;

    // Drains the queue on the dispatcher's turnEnded, tells it which conversations have queued
    // messages, and stops turns through it.
    void setDispatcher(FrameDispatcher* dispatcher);

    // Sends the composer's content, or queues it while the current conversation's turn runs.
    Q_INVOKABLE void sendMessage();
    // Uploads what needs it, adds the user message and the placeholder, sends the frames.
    // `done(true)` once sent; false when refused or an upload failed (nothing sent then).
    void transmitMessage(const QString& text, const QList<Attachment>& attachments,
                         const QString& convId = {}, bool fromQueue = false,
                         std::function<void(bool sent)> done = {});
    // Sends the conversation's next queued message (any conversation's when none is given).
    // False when there was none (the processing flag is then cleared).
    Q_INVOKABLE bool drainQueue(const QString& convId = {});
    Q_INVOKABLE void sendUserAnswer(const QString& answer);
    Q_INVOKABLE bool removeQueuedMessage(const QString& id);
    Q_INVOKABLE bool updateQueuedMessage(const QString& id, const QVariantMap& partial);
    // Escape: stops the current conversation's turn. False when nothing ran.
    Q_INVOKABLE bool stopTurn();
    // The compaction control: asks the agent to compact the current conversation's context
    // ("compact_context"). False without a current conversation.
    Q_INVOKABLE bool compactContext();

    // ---- files into the composer
    // Paths (or file URLs) from the picker or a drop handled by the page.
    Q_INVOKABLE void addFiles(const QStringList& pathsOrUrls);
    // Paths handed over by the host (system drag and drop, clipboard paths).
    Q_INVOKABLE void addHostPaths(const QStringList& pathsOrUrls);
    // Dropped URLs of the composer's drop area.
    Q_INVOKABLE void addDroppedUrls(const QList<QUrl>& urls);
    Q_INVOKABLE void pickFiles();
    // The paste key in the text field. True when the paste was taken over (files added, or the
    // clipboard's text appended); false: paste the text normally.
    Q_INVOKABLE bool paste();

    // Up / Down in the text field (caret on the first / last line).
    Q_INVOKABLE bool recallOlder();
    Q_INVOKABLE bool recallNewer();

    bool uploading() const { return m_uploading; }
    QVariantMap uploadProgress() const { return m_progress; }
    QString uploadLabel() const;

signals:
    void uploadingChanged();
    void uploadProgressChanged();
    // Files finished reading into the composer (for tests and the view's focus).
    void filesAdded(int added);
    // A message went out (after its uploads): the conversation it went to.
    void messageSent(const QString& convId);

private:
    struct Transmission;
    void uploadNext(std::shared_ptr<Transmission> t);
    void finishTransmission(std::shared_ptr<Transmission> t, bool sent);
    void sendNow(std::shared_ptr<Transmission> t);
    void setProgress(const QVariantMap& progress);
    void setUploading(bool on);
    void closeWaitingQuestions(const QString& convId, bool* closed);
    void readInto(const QStringList& paths, attachments::Source source);
    QString localId(const char* prefix);
    void onConversationRemoved(const QString& convId);
    void onCurrentChanged();
    QString currentConversation() const;

    Services m_s;
    QPointer<FrameDispatcher> m_dispatcher;
    bool m_uploading = false;  // one transmission at a time (set while its uploads run)
    QVariantMap m_progress;
    CancelTokenPtr m_cancel;
    QString m_uploadConv;
    QSet<QString> m_drainWaiting;  // conversations whose drain waits for the running upload
    quint64 m_seq = 0;
};

}  // namespace lumova
