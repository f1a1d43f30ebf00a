/*
 * Drives sending from the composer. sendMessage either queues the text and files (while the
 * conversation streams or earlier messages still wait) or hands them to transmitMessage.
 * transmitMessage builds a shared Transmission and uploads its large files one after another
 * through the ServiceUpload hook; sendNow then adds the user message and a pending placeholder and
 * writes the frames. Each path through a transmission ends in finishTransmission, which clears the
 * upload state and drains conversations that came due meanwhile. Queues also drain on the
 * dispatcher's turnEnded and the store's turnInactive. Only one transmission uploads at a time
 * (m_uploading), and m_cancel can cancel it.
 */
#include "ChatController.h"

#include "ConversationStore.h"
#include "FrameDispatcher.h"
#include "UIStore.h"
#include "core/Clock.h"
#include "core/Toasts.h"

#include <QDebug>
#include <QJsonArray>
#include <QUuid>
#include <cmath>

namespace lumova {

using MRole = MessageListModel::Role;

// Wraps the ApiClient in a ServiceUpload; if the client is gone when an upload starts, done gets a
// Network error at once and no request is made.
ServiceUpload uploadThrough(ApiClient* api) {
    QPointer<ApiClient> guard(api);
    return [guard](const QString& path, const MultipartForm& form, ApiClient::Progress progress,
                   CancelTokenPtr cancel, QObject* context, ApiClient::Callback done) {
        if (!guard) return done(ApiError{0, QStringLiteral("网络错误"), ApiError::Kind::Network});
        guard->uploadWithProgress(path, form, std::move(progress), std::move(cancel), context,
                                  std::move(done));
    };
}

// One message on its way out: what it carries, where it goes, and the uploads still to run.
struct ChatController::Transmission {
    QString text;
    QList<Attachment> attachments;
    QString convId;
    bool fromQueue = false;
    // Called by finishTransmission with whether the message went out.
    std::function<void(bool)> done;
    // Example: attachments [small, big, big] give uploads [1, 2]; next then goes 0, 1, and at 2
    // (== uploads.size()) uploadNext hands over to sendNow.
    QList<int> uploads;  // indexes into attachments
    int next = 0;
};

ChatController::ChatController(Services services, QObject* parent)
    : QObject(parent), m_s(std::move(services)) {
    // store, ui and clock are dereferenced without checks everywhere below; toasts and the
    // std::function hooks are checked before each use.
    Q_ASSERT(m_s.store && m_s.ui && m_s.clock);
    registerInstance(this);
    ConversationStore* store = m_s.store;
    UIStore* ui = m_s.ui;
    connect(store, &ConversationStore::currentChanged, this, &ChatController::onCurrentChanged);
    connect(store, &ConversationStore::conversationRemoved, this,
            &ChatController::onConversationRemoved);
    connect(store, &ConversationStore::connectionRenameRequested, ui, &UIStore::retargetQueue);
    connect(store, &ConversationStore::turnInactive, this,
            [this](const QString& convId) { drainQueue(convId); });
    connect(store, &ConversationStore::queueResetRequested, this, [this] {
        // The queue goes first: cancelling the upload finishes its transmission, which would
        // otherwise drain the old workspace's queue into the new one.
        m_drainWaiting.clear();
        m_s.ui->clearQueue();
        m_s.ui->setProcessing(false);
        if (m_cancel) m_cancel->cancel();
    });
    // Applies the store's current conversation once at construction, so the UI's queue
    // conversation is right before any currentChanged arrives.
    onCurrentChanged();
}

ChatController::~ChatController() {
    if (m_cancel) m_cancel->cancel();
    unregisterInstance(this);
}

void ChatController::setDispatcher(FrameDispatcher* dispatcher) {
    // Removes only this object's connections from the previous dispatcher; a null dispatcher just
    // detaches.
    if (m_dispatcher) disconnect(m_dispatcher, nullptr, this, nullptr);
    m_dispatcher = dispatcher;
    if (!dispatcher) return;
    connect(dispatcher, &FrameDispatcher::turnEnded, this, [this](const QString& convId) {
        // The outbox entry is confirmed under the resolved id, because the conversation may have
        // been renamed while the turn ran; then the next queued message is tried.
        m_s.store->outbox().confirmWritten(m_s.store->resolveConversationId(convId));
        drainQueue(convId);
    });
    QPointer<UIStore> ui(m_s.ui);
    // The probe answers false once the UI store is gone.
    dispatcher->setQueueProbe([ui](const QString& convId) { return ui && ui->hasQueuedFor(convId); });
}

QString ChatController::currentConversation() const {
    return m_s.store->currentConversationId();
}

void ChatController::onCurrentChanged() {
    m_s.ui->setQueueConversation(currentConversation());
    m_s.ui->leaveHistory();
}

void ChatController::onConversationRemoved(const QString& convId) {
    m_s.ui->purgeQueueFor(convId);
    m_drainWaiting.remove(convId);
    // Compares both the stored and the resolved id, because a rename can change the conversation's
    // id while its files upload; the Cancelled result is then handled without a toast.
    if (m_cancel && (m_uploadConv == convId || m_s.store->resolveConversationId(m_uploadConv) == convId))
        m_cancel->cancel();
}

// "{prefix}-{ms}-{n}": unique even for two placeholders made within one millisecond.
QString ChatController::localId(const char* prefix) {
    // Example: the third id made at clock time 5000 reads "waiting-5000-3"; m_seq only grows, so
    // equal times still give distinct ids.
    return QStringLiteral("%1-%2-%3").arg(QLatin1String(prefix)).arg(m_s.clock->nowMs()).arg(++m_seq);
}

// ---- sending ----------------------------------------------------------------------------------

void ChatController::closeWaitingQuestions(const QString& convId, bool* closed) {
    const Conversation* conv = m_s.store->conversation(convId);
    if (!conv) return;
    // The id of the message currently streaming in this conversation; empty when none.
    const QString m = m_s.store->streaming().get(convId);
    QStringList expired, waiting;
    // Ids are collected first and updated afterwards, so updateMessage does not change the message
    // list while it is being iterated.
    for (const ChatMessage& msg : conv->messages) {
        if (msg.askExpired && msg.id == m) expired << msg.id;
        if (msg.waitingForUser) waiting << msg.id;
    }
    const QList<int> roles;  // several roles change: all
    for (const QString& id : std::as_const(expired)) {
        m_s.store->streaming().remove(convId);
        m_s.store->updateMessage(id, [](ChatMessage& msg) {
            msg.isStreaming = false;
            msg.status = QStringLiteral("delivered");
        }, {MRole::IsStreamingRole, MRole::StatusRole});
        *closed = true;
    }
    for (const QString& id : std::as_const(waiting)) {
        m_s.store->updateMessage(id, [](ChatMessage& msg) {
            msg.waitingForUser = false;
            msg.pendingQuestion.clear();
            msg.pendingOptions.clear();
            msg.pendingAskTimeoutSec.reset();
            msg.isStreaming = false;
            msg.status = QStringLiteral("delivered");
        }, roles);
        // The streaming entry is removed for the conversation even when the waiting message is not
        // the streaming one.
        m_s.store->streaming().remove(convId);
        *closed = true;
    }
}

void ChatController::sendMessage() {
    UIStore* ui = m_s.ui;
    // The untrimmed text is kept so that clearSent can match what the composer still shows.
    const QString original = ui->inputText();
    const QString text = original.trimmed();
    const QList<Attachment> atts = ui->attachments();
    if (text.isEmpty() && atts.isEmpty()) return;
    ui->leaveHistory();

    // One transmission at a time: while files upload nothing is sent or queued (the text and
    // files stay in the composer).
    if (m_uploading) {
        if (m_s.toasts) m_s.toasts->info(QStringLiteral("文件正在上传，请稍候…"));
        return;
    }

    const QString conv = currentConversation();
    bool closed = false;
    if (!conv.isEmpty()) closeWaitingQuestions(conv, &closed);
    // Behind a queued message that could not go out (its upload failed) the new one waits too,
    // and the queue is tried again from its head: the order stays.
    const bool queuedBefore = !conv.isEmpty() && ui->hasQueuedFor(conv);
    // Closing a question sends at once. Otherwise, a streaming turn or messages already queued put
    // this one at the tail of the queue.
    if (!closed && !conv.isEmpty() && (m_s.store->streaming().has(conv) || queuedBefore)) {
        // A turn is running: the message waits for its end.
        ui->pushInputHistory(conv, text);
        ui->enqueueMessage(QueuedMessage{QUuid::createUuid().toString(QUuid::WithoutBraces), conv,
                                         text, atts});
        ui->resetInput();
        // Queued only behind a message whose upload failed: nothing streams, so the queue is
        // drained now from its head, and the head goes before this message.
        if (!m_s.store->streaming().has(conv)) drainQueue(conv);
        return;
    }
    QPointer<UIStore> guard(ui);
    // An empty convId lets transmitMessage use the current conversation or create one. The
    // composer is cleared only when the message went out; a failed upload leaves the text and
    // files in place.
    transmitMessage(text, atts, {}, false, [guard, original, atts](bool sent) {
        if (sent && guard) guard->clearSent(original, atts);
    });
}

void ChatController::transmitMessage(const QString& text, const QList<Attachment>& attachments,
                                     const QString& convId, bool fromQueue,
                                     std::function<void(bool sent)> done) {
    // Checked again because drainQueue and direct callers reach here without passing through
    // sendMessage.
    if (m_uploading) {
        if (m_s.toasts) m_s.toasts->info(QStringLiteral("文件正在上传，请稍候…"));
        if (done) done(false);
        return;
    }
    QString conv = convId.isEmpty() ? currentConversation() : convId;
    if (conv.isEmpty()) conv = m_s.store->createConversation();
    if (m_s.ensureSession) m_s.ensureSession(conv);

    auto t = std::make_shared<Transmission>();
    t->text = text;
    t->attachments = attachments;
    t->convId = conv;
    t->fromQueue = fromQueue;
    t->done = std::move(done);
    for (int i = 0; i < attachments.size(); ++i)
        if (attachments.at(i).needsUpload()) t->uploads.append(i);
    // Without large files the message goes out synchronously and m_uploading is never set.
    if (t->uploads.isEmpty()) return sendNow(t);

    // One fresh cancel token per transmission, shared by all its uploads; m_uploadConv lets
    // onConversationRemoved find it.
    setUploading(true);
    m_uploadConv = conv;
    m_cancel = CancelToken::create();
    if (m_s.toasts) {
        const int n = int(t->uploads.size());
        m_s.toasts->info(n == 1 ? QStringLiteral("正在上传「%1」…").arg(attachments.at(t->uploads.first()).name)
                                : QStringLiteral("正在上传 %1 个文件…").arg(n));
    }
    uploadNext(t);
}

void ChatController::uploadNext(std::shared_ptr<Transmission> t) {
    const int total = int(t->uploads.size());
    if (t->next >= total) {
        if (m_s.toasts)
            m_s.toasts->success(total == 1
                ? QStringLiteral("「%1」上传完成，正在发送…").arg(t->attachments.at(t->uploads.first()).name)
                : QStringLiteral("%1 个文件上传完成，正在发送…").arg(total));
        return sendNow(t);
    }
    const int idx = t->uploads.at(t->next);
    const Attachment& a = t->attachments.at(idx);
    const QString name = a.name;
    const int index = t->next + 1;
    // index is 1-based: the second of three files shows index 2, total 3.
    setProgress({{QStringLiteral("name"), name}, {QStringLiteral("percent"), 0},
                 {QStringLiteral("index"), index}, {QStringLiteral("total"), total}});

    // Resolved for each file, so a conversation renamed during the transmission uploads its later
    // files under its current id.
    const QString sessionId = m_s.store->resolveConversationId(t->convId);
    const QString path = QLatin1String(kUploadPath) + QStringLiteral("?sessionId=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(sessionId));
    MultipartForm form;
    form.addFile(QStringLiteral("file"), a.filePath, a.name, a.mimeType);
    QPointer<ChatController> self(this);
    auto progress = [self, name, index, total](double fraction) {
        // Progress that arrives after the transmission ended is ignored, so it cannot refill the
        // map that finishTransmission cleared.
        if (!self || !self->m_uploading) return;
        // Example: a fraction of 0.444 shows 44 percent; 1.2 is clamped to 100.
        const int percent = int(std::lround(std::clamp(fraction, 0.0, 1.0) * 100));
        self->setProgress({{QStringLiteral("name"), name}, {QStringLiteral("percent"), percent},
                           {QStringLiteral("index"), index}, {QStringLiteral("total"), total}});
    };
    m_s.upload(path, form, progress, m_cancel, this, [this, t, idx, name, sessionId](JsonResult r) {
        QString error;
        QJsonObject answer;
        if (!r.ok()) {
            // A cancelled upload belongs to a deleted conversation or a left workspace: no toast.
            if (r.error().kind == ApiError::Kind::Cancelled) return finishTransmission(t, false);
            error = r.error().message;
        } else {
            answer = r.value().toObject();
            // A success answer without serverPath counts as a failed upload.
            if (answer.value(QStringLiteral("serverPath")).toString().isEmpty())
                error = QStringLiteral("服务未返回文件路径");
        }
        if (!error.isEmpty()) {
            qWarning().noquote() << "[Chat] upload failed:" << name << error;
            if (m_s.toasts) m_s.toasts->error(QStringLiteral("文件「%1」上传失败：%2").arg(name, error));
            return finishTransmission(t, false);
        }
        // Updates the Transmission's own list, not the composer's attachments.
        Attachment& a = t->attachments[idx];
        a.serverPath = answer.value(QStringLiteral("serverPath")).toString();
        const QJsonValue size = answer.value(QStringLiteral("size"));
        // The service's size replaces the local one only when it is a non-negative number.
        if (size.isDouble() && size.toDouble() >= 0) a.size = qint64(size.toDouble());
        const QString mime = answer.value(QStringLiteral("mimeType")).toString();
        if (!mime.isEmpty()) a.mimeType = mime;
        m_s.store->localFileCache().put(sessionId, a.name,
                                        LocalFile{a.filePath, a.name, a.mimeType, a.size});
        // Any failure above returns before this point: later files are not uploaded and the
        // message is not sent.
        ++t->next;
        uploadNext(t);
    });
}

void ChatController::sendNow(std::shared_ptr<Transmission> t) {
    ConversationStore* store = m_s.store;
    const QString conv = store->resolveConversationId(t->convId);
    if (!store->conversation(conv)) {  // deleted while its files uploaded
        return finishTransmission(t, false);
    }
    const qint64 now = m_s.clock->nowMs();
    // The active-turn register is marked with the current workspace before the messages are added.
    store->activeTurns().mark(conv, m_s.workspaceId ? m_s.workspaceId() : QString());
    // Queued messages had their history entry pushed when they were queued, so they are not pushed
    // again.
    if (!t->fromQueue) m_s.ui->pushInputHistory(conv, t->text);

    ChatMessage user;
    user.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    user.conversationId = conv;
    user.role = QStringLiteral("user");
    user.content = t->text;
    bool anyImage = false;
    for (const Attachment& a : std::as_const(t->attachments)) {
        user.attachments.append(a.toJson());
        anyImage = anyImage || a.isImage();
    }
    // Example: no attachments give "text"; a PDF plus a PNG gives "mixed"; two PDFs give "file".
    user.contentType = t->attachments.isEmpty() ? QStringLiteral("text")
                       : anyImage              ? QStringLiteral("mixed")
                                               : QStringLiteral("file");
    user.status = QStringLiteral("sent");
    user.timestamp = now;
    const QString userId = user.id;
    store->addMessage(user);

    ChatMessage waiting = ConversationStore::placeholder(localId("waiting"), conv, now);
    waiting.status = QStringLiteral("pending");
    const QString waitingId = waiting.id;
    store->addMessage(std::move(waiting));
    // The placeholder becomes the streaming message, which makes later sends to this conversation
    // wait in the queue.
    store->streaming().set(conv, waitingId);
    m_s.ui->setProcessing(true);

    // Without a send hook, the messages and the placeholder are still added and the transmission
    // counts as sent.
    if (m_s.send) {
        for (const Attachment& a : std::as_const(t->attachments)) {
            if (!a.data.isEmpty())
                store->fileContentCache().put(conv, a.name, QString::fromLatin1(a.data));
            // One file frame per attachment. An uploaded file has empty content and carries
            // serverPath; the text rides along as description on every file frame.
            QJsonObject frame{{QStringLiteral("type"), QStringLiteral("file")},
                              {QStringLiteral("filename"), a.name},
                              {QStringLiteral("content"),
                               a.serverPath.isEmpty() ? QString::fromLatin1(a.data) : QString()},
                              {QStringLiteral("size"), double(a.size)},
                              {QStringLiteral("mimeType"), a.mimeType}};
            if (!a.serverPath.isEmpty()) frame.insert(QStringLiteral("serverPath"), a.serverPath);
            if (!t->text.isEmpty()) frame.insert(QStringLiteral("description"), t->text);
            m_s.send(frame, conv);
        }
        // A chat frame goes out only for text without attachments; only that frame is kept in the
        // outbox.
        if (t->attachments.isEmpty()) {
            const QJsonObject chat{{QStringLiteral("type"), QStringLiteral("chat")},
                                   {QStringLiteral("content"), t->text},
                                   {QStringLiteral("images"), QJsonArray()}};
            // Kept until the service's history shows it, so that a socket dying under it does
            // not lose it.
            Outbox::Entry entry;
            entry.convId = conv;
            entry.messageId = userId;
            entry.content = t->text;
            entry.sentAt = now;
            entry.frames = {chat};
            // Ids of earlier user messages with exactly the same text are recorded in the entry
            // beside this message's id.
            if (const Conversation* c = store->conversation(conv))
                for (const ChatMessage& m : c->messages)
                    if (m.isUser() && m.content == t->text && m.id != userId) entry.knownIds.insert(m.id);
            store->outbox().add(std::move(entry));
            m_s.send(chat, conv);
        }
    }
    // messageSent fires before finishTransmission, so it fires before done(true) clears the
    // composer.
    emit messageSent(conv);
    finishTransmission(t, true);
}

void ChatController::finishTransmission(std::shared_ptr<Transmission> t, bool sent) {
    // All upload state is reset before done runs, so done or a drain can start the next
    // transmission.
    setUploading(false);
    setProgress({});
    m_cancel.reset();
    m_uploadConv.clear();
    if (t->done) t->done(sent);
    // Queued messages that came due while the upload ran go out now.
    const QSet<QString> waiting = std::exchange(m_drainWaiting, {});
    for (const QString& conv : waiting) drainQueue(conv);
}

bool ChatController::drainQueue(const QString& convId) {
    UIStore* ui = m_s.ui;
    std::optional<QueuedMessage> next;
    // Without a conversation, the first message of the whole queue is taken, whatever its
    // conversation.
    if (convId.isEmpty()) {
        if (!ui->messageQueue().isEmpty()) next = ui->messageQueue().first();
    } else {
        next = ui->peekMessageFor(convId);
        // The message may be queued under the conversation's old or its resolved id.
        if (!next) next = ui->peekMessageFor(m_s.store->resolveConversationId(convId));
    }
    if (!next) {
        ui->setProcessing(false);
        return false;
    }
    // Returns true even though nothing went out yet, because the message is still due.
    if (m_uploading) {
        // It stays queued and goes out when the running transmission ends.
        if (m_s.toasts) m_s.toasts->info(QStringLiteral("文件正在上传，请稍候…"));
        // Records the queued message's conversation, which can differ from the argument.
        m_drainWaiting.insert(next->conversationId);
        return true;
    }
    // Taken off the queue only now that it is really handed over.
    ui->removeQueuedMessage(next->id);
    QPointer<UIStore> guard(ui);
    const QueuedMessage message = *next;
    transmitMessage(message.text, message.attachments, message.conversationId, true,
                    [guard, message](bool sent) {
                        // An upload failed: the message goes back to the head of the queue and
                        // no turn waits for it (the error toast said why); the next send tries
                        // it again first.
                        if (sent || !guard) return;
                        guard->requeueFront(message);
                        guard->setProcessing(false);
                    });
    return true;
}

// Without a current conversation a new one is created and the answer goes there.
void ChatController::sendUserAnswer(const QString& answer) {
    QString conv = currentConversation();
    if (conv.isEmpty()) conv = m_s.store->createConversation();
    if (m_s.send)
        m_s.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("user_answer")},
                             {QStringLiteral("answer"), answer}},
                 conv);
    const QString m = m_s.store->streaming().get(conv);
    if (m.isEmpty()) return;
    // The streaming message keeps streaming; only its pending question is cleared, unlike
    // closeWaitingQuestions.
    m_s.store->updateMessage(m, [](ChatMessage& msg) {
        msg.waitingForUser = false;
        msg.pendingQuestion.clear();
        msg.pendingOptions.clear();
        msg.pendingAskTimeoutSec.reset();
    });
}

bool ChatController::removeQueuedMessage(const QString& id) {
    return m_s.ui->removeQueuedMessage(id);
}

bool ChatController::updateQueuedMessage(const QString& id, const QVariantMap& partial) {
    return m_s.ui->updateQueuedMessage(id, partial);
}

bool ChatController::compactContext() {
    const QString conv = currentConversation();
    // Returns true once the frame is handed to the send hook; no answer is awaited.
    if (conv.isEmpty() || !m_s.send) return false;
    m_s.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("compact_context")}}, conv);
    return true;
}

bool ChatController::stopTurn() {
    if (!m_dispatcher) {
        qWarning() << "[Chat] stopTurn: no frame dispatcher attached";
        return false;
    }
    return m_dispatcher->stopTurn();
}

// ---- files into the composer ----------------------------------------------------------------

static QStringList localPaths(const QStringList& pathsOrUrls) {
    QStringList paths;
    for (const QString& p : pathsOrUrls) {
        if (p.startsWith(QLatin1String("file:"))) {
            const QUrl url(p);
            if (url.isLocalFile()) paths << url.toLocalFile();
        } else if (!p.isEmpty()) {
            paths << p;
        }
    }
    return paths;
}

void ChatController::readInto(const QStringList& paths, attachments::Source source) {
    // An empty list reads nothing and emits no filesAdded.
    if (paths.isEmpty()) return;
    QPointer<UIStore> ui(m_s.ui);
    QPointer<Toasts> toasts(m_s.toasts);
    // Results arrive in path order. Each refused file gets its own log line and toast, and
    // filesAdded counts only the files addAttachment accepted.
    readAttachments(paths, source, this, [this, ui, toasts](QList<AttachmentRead> results) {
        int added = 0;
        for (const AttachmentRead& r : results) {
            if (r.attachment) {
                if (ui && ui->addAttachment(*r.attachment)) ++added;
            } else {
                qWarning().noquote() << "[Chat] attachment refused:" << r.path << r.error;
                if (toasts) toasts->error(r.error);
            }
        }
        emit filesAdded(added);
    });
}

void ChatController::addFiles(const QStringList& pathsOrUrls) {
    // The source decides the rules: Picker files also count as images by an "image/" MIME type,
    // and HostPath files get the host-path refusal text.
    readInto(localPaths(pathsOrUrls), attachments::Source::Picker);
}

void ChatController::addHostPaths(const QStringList& pathsOrUrls) {
    readInto(localPaths(pathsOrUrls), attachments::Source::HostPath);
}

void ChatController::addDroppedUrls(const QList<QUrl>& urls) {
    QStringList paths;
    // Non-local URLs are dropped without a message.
    for (const QUrl& u : urls)
        if (u.isLocalFile()) paths << u.toLocalFile();
    readInto(paths, attachments::Source::HostPath);
}

void ChatController::pickFiles() {
    if (!m_s.pickFiles) {
        qWarning() << "[Chat] no file picker available";
        return;
    }
    QPointer<ChatController> self(this);
    // The picker answers later, so the controller is guarded until then.
    m_s.pickFiles(QString(), {attachments::pickerNameFilter()}, [self](const QStringList& paths) {
        if (self) self->addFiles(paths);
    });
}

bool ChatController::paste() {
    // Copied files first: a file manager puts the file's name beside it as text.
    QStringList paths;
    if (m_s.clipboardFiles) paths = m_s.clipboardFiles();
    else qWarning() << "[Chat] 剪贴板读取失败:" << "no clipboard access";
    if (!paths.isEmpty()) {
        addHostPaths(paths);
        return true;
    }
    const QString text = m_s.clipboardText ? m_s.clipboardText().trimmed() : QString();
    // Text that does not look like a path returns false, so the field pastes it normally; a
    // path-like text is appended to the input as text, not read as a file.
    if (text.isEmpty() || !attachments::looksLikePath(text)) return false;
    m_s.ui->editInputText(m_s.ui->inputText() + text);
    return true;
}

bool ChatController::recallOlder() { return m_s.ui->recallOlder(currentConversation()); }
bool ChatController::recallNewer() { return m_s.ui->recallNewer(currentConversation()); }

// ---- upload state -----------------------------------------------------------------------------

QString ChatController::uploadLabel() const {
    // No progress map means no upload runs, so the label is empty.
    if (m_progress.isEmpty()) return {};
    return attachments::uploadLabel(m_progress.value(QStringLiteral("name")).toString(),
                                    m_progress.value(QStringLiteral("index")).toInt(),
                                    m_progress.value(QStringLiteral("total")).toInt());
}

void ChatController::setProgress(const QVariantMap& progress) {
    // Equal maps emit nothing; finishTransmission clears the map with an empty one.
    if (progress == m_progress) return;
    m_progress = progress;
    emit uploadProgressChanged();
}

void ChatController::setUploading(bool on) {
    // Emits only on a real change.
    if (on == m_uploading) return;
    m_uploading = on;
    emit uploadingChanged();
}

}  // namespace lumova
