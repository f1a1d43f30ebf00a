// The composer and its queue over a conversation store with a fake service and the fake clock:
// the frames of a send (chat vs one file frame per attachment), large files uploaded first with
// progress, the 200 MiB cap, the image and MIME rules, size texts, input history and recall,
// the message queue drained one message per finished turn, paste, files dropped anywhere on the
// conversation, and one real upload to lumova-service.
#include "ClientFixture.h"
#include "SceneSupport.h"
#include "FakeClock.h"
#include "ServiceProcess.h"
#include "chat/turn/Attachments.h"
#include "chat/turn/ChatController.h"
#include "chat/conversations/ConversationStore.h"
#include "chat/turn/FrameDispatcher.h"
#include "chat/turn/UIStore.h"
#include "core/ApiClient.h"
#include "core/KeyValueStore.h"
#include "core/SystemAppearance.h"
#include "core/Toasts.h"
#include "settings/ThemeStore.h"

#include <QJsonArray>
#include <QMimeData>
#include <QSignalSpy>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Imports the four static QML plugins so the Lumova.Chat, Core, Settings and Ui modules resolve in
// the scene tests.
Q_IMPORT_QML_PLUGIN(Lumova_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_CorePlugin)
Q_IMPORT_QML_PLUGIN(Lumova_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_UiPlugin)

using namespace lumova;
using lumova::test::FakeClock;
using lumova::test::ServiceClientBase;
using lumova::test::ServiceProcess;
using lumova::test::saveScreenshot;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// Builds a real ConversationStore, FrameDispatcher and ChatController whose service calls,
// uploads, sent frames and session requests are captured in lists instead of leaving the process.
// Tests answer calls and finish uploads by hand, which keeps every step synchronous.
struct Fixture {
    // A pending store request. It stays in calls until answer() removes it and calls done.
    struct Call {
        QString method, path;
        std::function<void(JsonResult)> done;
    };
    // A captured upload. Tests drive it by calling progress and done themselves, and read cancel
    // to see whether the controller cancelled it.
    struct Upload {
        QString path;
        MultipartForm form;
        ApiClient::Progress progress;
        CancelTokenPtr cancel;
        ApiClient::Callback done;
    };
    FakeClock clock;
    Toasts toasts{&clock};
    QList<Call> calls;
    QList<Upload> uploads;
    // Every frame sent, with its conversation id, in send order. The controller and the dispatcher
    // both append here.
    QList<QPair<QJsonObject, QString>> sent;
    // Conversation ids passed to ensureSession, one per send.
    QStringList sessions;
    QString clipboardText;
    QStringList clipboardFiles;
    std::unique_ptr<ConversationStore> store;
    std::unique_ptr<UIStore> ui;
    std::unique_ptr<FrameDispatcher> dispatcher;
    std::unique_ptr<ChatController> chat;
    // Folder for files made by file(); it is removed together with the fixture.
    QTemporaryDir dir;

    Fixture() {
        // Store requests are queued, not run, so loading completes only when answer() replies.
        // Auth and kv are null in this store.
        store = std::make_unique<ConversationStore>(
            [this](const QString& method, const QString& path, const QJsonValue&, QObject*,
                   std::function<void(JsonResult)> done) { calls.append({method, path, std::move(done)}); },
            nullptr, nullptr, &clock);
        ui = std::make_unique<UIStore>(nullptr);
        FrameDispatcher::Services d;
        d.store = store.get();
        d.clock = &clock;
        // Uses the same list as the controller's send hook, so frames from both appear in the
        // order they went out.
        d.send = [this](const QJsonObject& f, const QString& c) { sent.append({f, c}); };
        dispatcher = std::make_unique<FrameDispatcher>(d);
        ChatController::Services s;
        s.store = store.get();
        s.ui = ui.get();
        s.clock = &clock;
        s.toasts = &toasts;
        s.send = [this](const QJsonObject& f, const QString& c) { sent.append({f, c}); };
        s.ensureSession = [this](const QString& c) { sessions << c; };
        s.upload = [this](const QString& path, const MultipartForm& form, ApiClient::Progress p,
                          CancelTokenPtr cancel, QObject*, ApiClient::Callback done) {
            uploads.append({path, form, std::move(p), std::move(cancel), std::move(done)});
        };
        // Every turn is marked under workspace "ws", which sendFrames checks through workspaceOf.
        s.workspaceId = [] { return QStringLiteral("ws"); };
        s.clipboardText = [this] { return clipboardText; };
        s.clipboardFiles = [this] { return clipboardFiles; };
        chat = std::make_unique<ChatController>(s);
        // The controller hears about finished turns from this dispatcher. The queue tests depend
        // on this link to drain one message per agent_end.
        chat->setDispatcher(dispatcher.get());

        // One service conversation "c1", current, without history.
        store->loadConversations();
        answer("GET", "/api/conversations", QJsonObject{{"conversations", QJsonArray{QJsonObject{
            {"id", "c1"}, {"title", "T"}, {"createdAt", 1.0}, {"updatedAt", 2.0}, {"messageCount", 1}}}}});
        answer("GET", "/api/conversations/c1/messages", QJsonObject{{"messages", QJsonArray()}, {"hasMore", false}});
    }

    // Finds the first pending call with that method whose path starts with prefix. The call is
    // taken out of the list before done runs, so requests that done issues land on a list without
    // it. Returns false when nothing matches.
    bool answer(const QString& method, const QString& prefix, const QJsonValue& body) {
        for (int i = 0; i < calls.size(); ++i)
            if (calls[i].method == method && calls[i].path.startsWith(prefix)) {
                Call call = calls.takeAt(i);
                call.done(JsonResult(body));
                return true;
            }
        return false;
    }

    // A file of `size` bytes (sparse beyond the first bytes) in the temporary folder.
    QString file(const QString& name, qint64 size) {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write(QByteArray(int(std::min<qint64>(size, 4096)), 'x'));
        f.resize(size);
        return path;
    }
    // Reads the file the way the picker does and adds it to the composer. The attachment is
    // returned so tests can check its data and filePath.
    Attachment attach(const QString& name, qint64 size) {
        const AttachmentRead r = readAttachment(file(name, size), attachments::Source::Picker);
        ui->addAttachment(*r.attachment);
        return *r.attachment;
    }
    // Texts of all current toasts, in row order, for contains checks.
    QStringList toastTexts() const {
        QStringList out;
        for (int i = 0; i < toasts.rowCount(); ++i)
            out << toasts.data(toasts.index(i), Toasts::TextRole).toString();
        return out;
    }
    // Sent frames whose "type" matches, in send order.
    QList<QJsonObject> frames(const QString& type) const {
        QList<QJsonObject> out;
        for (const auto& [f, c] : sent)
            if (f.value("type").toString() == type) out << f;
        return out;
    }
    const QList<ChatMessage>& messages() const { return store->conversation("c1")->messages; }
    // What the dispatcher does on "agent_end" for the conversation's streaming message.
    void endTurn(const QString& conv = QStringLiteral("c1")) {
        // Feeds agent_end straight to the dispatcher as if the channel had delivered it.
        dispatcher->handleFrame(QJsonObject{{"type", "agent_end"}}, conv);
    }
};

}  // namespace

class TestComposer : public QObject {
    Q_OBJECT

private slots:
    // Test mode points QStandardPaths at test locations for everything written during the run.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void sendFrames_data();
    void sendFrames();
    void largeFileUploadedFirst();
    void uploadFailureKeepsComposer();
    void sendWhileUploadingIsRefused();
    void deletingConversationCancelsUpload();
    void sizeCap_data();
    void sizeCap();
    void imageRuleAndMimeTable_data();
    void imageRuleAndMimeTable();
    void sizeText_data();
    void sizeText();
    void inputHistory_data();
    void inputHistory();
    void historyRecall();
    void queueWhileTurnRuns();
    void queuePurgedOnDeleteAndReset();
    void queueWaitsForRunningUpload();
    void resetDuringUploadSendsNothing();
    void failedQueuedUploadKeepsOrder();
    void answerWaitingQuestionBySending();
    void attachmentsDedupeAndRemove();
    void paste_data();
    void paste();
    void uploadToService();
    void sceneWithoutStores();
    void scene_data();
    void scene();
    void dropAnywhereAttaches_data();
    void dropAnywhereAttaches();
};

// ---- sending -------------------------------------------------------------------------------------

void TestComposer::sendFrames_data() {
    QTest::addColumn<QString>("text");
    // Sizes are kept small except the 2 MiB image, so every row stays inline and none uploads.
    QTest::addColumn<QList<qint64>>("sizes");  // small files named f0.pdf, f1.pdf … (or .png)
    QTest::addColumn<bool>("image");
    QTest::addColumn<QString>("contentType");

    // Surrounding spaces are trimmed, so the frame content and history entry are just "你好".
    QTest::newRow("text only") << "  你好  " << QList<qint64>{} << false << "text";
    QTest::newRow("text and two files") << "看看这两个" << QList<qint64>{1000, 3000} << false << "file";
    QTest::newRow("file without text") << "" << QList<qint64>{500} << false << "file";
    // Text plus an image gives contentType "mixed". Files with or without text give "file", and
    // text alone gives "text".
    QTest::newRow("2 MiB image inline") << "图" << QList<qint64>{2 * kMiB} << true << "mixed";
}

void TestComposer::sendFrames() {
    QFETCH(QString, text);
    QFETCH(QList<qint64>, sizes);
    QFETCH(bool, image);
    QFETCH(QString, contentType);
    Fixture f;
    f.ui->setInputText(text);
    QList<Attachment> atts;
    for (int i = 0; i < sizes.size(); ++i)
        atts << f.attach(QStringLiteral("f%1.%2").arg(i).arg(image ? "png" : "pdf"), sizes[i]);

    f.chat->sendMessage();

    const QString trimmed = text.trimmed();
    // No size here exceeds the 16 MiB inline limit, so nothing is uploaded.
    QVERIFY(f.uploads.isEmpty());
    // Text alone makes one chat frame. With attachments there is no chat frame but one file frame
    // each, and the trimmed text becomes every frame's description.
    if (sizes.isEmpty()) {
        QCOMPARE(f.sent.size(), 1);
        QCOMPARE(f.sent[0].first, (QJsonObject{{"type", "chat"}, {"content", trimmed}, {"images", QJsonArray()}}));
    } else {
        QVERIFY(f.frames("chat").isEmpty());
        const auto files = f.frames("file");
        QCOMPARE(files.size(), sizes.size());
        for (int i = 0; i < files.size(); ++i) {
            QJsonObject expected{{"type", "file"}, {"filename", atts[i].name},
                                 {"content", QString::fromLatin1(atts[i].data)},
                                 {"size", double(sizes[i])}, {"mimeType", atts[i].mimeType}};
            if (!trimmed.isEmpty()) expected.insert("description", trimmed);
            QCOMPARE(files[i], expected);
            QVERIFY(!atts[i].data.isEmpty());
            // The inline data decodes back to exactly the file's size, sparse part included.
            QCOMPARE(QByteArray::fromBase64(atts[i].data).size(), sizes[i]);
            // The content of each sent file is cached under c1 by file name.
            QVERIFY(f.store->fileContentCache().contains("c1", atts[i].name));
        }
    }
    // Every frame targets c1, and ensureSession is asked exactly once, for c1.
    for (const auto& s : f.sent) QCOMPARE(s.second, QStringLiteral("c1"));
    QCOMPARE(f.sessions, QStringList{"c1"});

    // The user message, the waiting placeholder registered, the turn marked, the composer empty.
    QCOMPARE(f.messages().size(), 2);
    const ChatMessage& user = f.messages()[0];
    QCOMPARE(user.role, QStringLiteral("user"));
    QCOMPARE(user.content, trimmed);
    QCOMPARE(user.contentType, contentType);
    QCOMPARE(user.status, QStringLiteral("sent"));
    QCOMPARE(user.attachments.size(), sizes.size());
    const ChatMessage& waiting = f.messages()[1];
    // The placeholder id starts with "waiting-" followed by the clock's current time. The fake
    // clock does not advance, so the value still matches here.
    QVERIFY(waiting.id.startsWith(QStringLiteral("waiting-%1").arg(f.clock.nowMs())));
    QCOMPARE(waiting.status, QStringLiteral("pending"));
    QVERIFY(waiting.isStreaming);
    QCOMPARE(f.store->streaming().get("c1"), waiting.id);
    QCOMPARE(f.store->activeTurns().workspaceOf("c1"), QStringLiteral("ws"));
    QVERIFY(f.ui->isProcessing());
    QVERIFY(f.ui->inputText().isEmpty());
    QVERIFY(f.ui->attachments().isEmpty());
    // Only non-empty trimmed text enters the input history.
    QCOMPARE(f.ui->inputHistory("c1"), trimmed.isEmpty() ? QStringList() : QStringList{trimmed});
}

void TestComposer::largeFileUploadedFirst() {
    Fixture f;
    f.ui->setInputText("分析这份报告");
    // 20 MiB is above the 16 MiB inline limit, so the attachment keeps its path and carries no
    // data.
    const Attachment big = f.attach("report.pdf", 20 * kMiB);
    f.attach("note.txt", 100);
    QVERIFY(big.data.isEmpty());
    QVERIFY(!big.filePath.isEmpty());
    QSignalSpy progress(f.chat.get(), &ChatController::uploadProgressChanged);

    // Sending starts the upload of the large file only. No frame is sent and no message is added
    // until the upload finishes.
    f.chat->sendMessage();
    QVERIFY(f.chat->uploading());
    QCOMPARE(f.uploads.size(), 1);
    // The upload path carries the conversation as sessionId.
    QCOMPARE(f.uploads[0].path, QStringLiteral("/api/files/chat-upload?sessionId=c1"));
    QCOMPARE(f.uploads[0].form.parts.size(), 1);
    QCOMPARE(f.uploads[0].form.parts[0].name, QStringLiteral("file"));
    QCOMPARE(f.uploads[0].form.parts[0].fileName, QStringLiteral("report.pdf"));
    QCOMPARE(f.uploads[0].form.parts[0].filePath, big.filePath);  // streamed from disk
    QVERIFY(f.sent.isEmpty());
    QVERIFY(f.messages().isEmpty());
    QVERIFY(f.toastTexts().contains(QStringLiteral("正在上传「report.pdf」…")));
    QCOMPARE(f.chat->uploadProgress().value("percent").toInt(), 0);

    // A fraction of 0.426 becomes 43 percent (42.6 rounded). Index and total are 1 and 1 because
    // only one file needs an upload.
    f.uploads[0].progress(0.426);
    QCOMPARE(f.chat->uploadProgress(), (QVariantMap{{"name", "report.pdf"}, {"percent", 43}, {"index", 1}, {"total", 1}}));
    // With a single file the label has no "(i/n)" count, unlike the two-file label in
    // uploadFailureKeepsComposer.
    QCOMPARE(f.chat->uploadLabel(), QStringLiteral("正在上传「report.pdf」"));
    // At least the 0% start and the 43% update were signalled.
    QVERIFY(progress.size() >= 2);

    // Completing the upload ends uploading and clears the progress map. It then sends the big
    // file's frame (empty content, with the service's serverPath, size and mimeType) followed by
    // the small inline file, in attachment order.
    f.uploads[0].done(JsonResult(QJsonValue(QJsonObject{
        {"serverPath", "uploads/abc/report.pdf"}, {"size", double(20 * kMiB)}, {"mimeType", "application/pdf"}})));
    QVERIFY(!f.chat->uploading());
    QVERIFY(f.chat->uploadProgress().isEmpty());
    const auto files = f.frames("file");
    QCOMPARE(files.size(), 2);
    QCOMPARE(files[0], (QJsonObject{{"type", "file"}, {"filename", "report.pdf"}, {"content", ""},
                                    {"serverPath", "uploads/abc/report.pdf"}, {"size", double(20 * kMiB)},
                                    {"mimeType", "application/pdf"}, {"description", "分析这份报告"}}));
    QCOMPARE(files[1].value("filename").toString(), QStringLiteral("note.txt"));
    QVERIFY(!files[1].value("content").toString().isEmpty());
    QVERIFY(f.toastTexts().contains(QStringLiteral("「report.pdf」上传完成，正在发送…")));
    // The uploaded file is recorded in the local file cache under c1.
    QVERIFY(f.store->localFileCache().get("c1", "report.pdf").has_value());
    QVERIFY(f.ui->attachments().isEmpty());
    // The user message and the placeholder appear only now, after the upload succeeded.
    QCOMPARE(f.messages().size(), 2);
}

void TestComposer::uploadFailureKeepsComposer() {
    Fixture f;
    f.ui->setInputText("两个大文件");
    // Both files are above the limit, so they are uploaded one after the other.
    f.attach("a.zip", 17 * kMiB);
    f.attach("b.zip", 18 * kMiB);
    f.chat->sendMessage();
    // With several files to upload, the start toast shows their count instead of a name.
    QVERIFY(f.toastTexts().contains(QStringLiteral("正在上传 2 个文件…")));
    f.uploads[0].progress(1.0);
    f.uploads[0].done(JsonResult(QJsonValue(QJsonObject{{"serverPath", "uploads/1/a.zip"}})));
    // The second upload is created only by the first one's done.
    QCOMPARE(f.uploads.size(), 2);
    QCOMPARE(f.chat->uploadLabel(), QStringLiteral("正在上传「b.zip」（2/2）"));
    // When the second upload fails, nothing is sent and no message or active turn is created. The
    // text and both attachments stay in the composer so the user can send again.
    f.uploads[1].done(JsonResult(ApiError{500, QStringLiteral("服务器错误")}));

    QVERIFY(f.toastTexts().contains(QStringLiteral("文件「b.zip」上传失败：服务器错误")));
    QVERIFY(f.sent.isEmpty());
    QVERIFY(f.messages().isEmpty());
    QVERIFY(!f.store->activeTurns().has("c1"));
    QCOMPARE(f.ui->inputText(), QStringLiteral("两个大文件"));
    QCOMPARE(f.ui->attachments().size(), 2);
    QVERIFY(!f.chat->uploading());
}

void TestComposer::sendWhileUploadingIsRefused() {
    Fixture f;
    f.ui->setInputText("第一条");
    f.attach("big.bin", 17 * kMiB);
    f.chat->sendMessage();
    QVERIFY(f.chat->uploading());

    // The user keeps typing and adds a file while the upload runs: those stay in the composer.
    f.ui->editInputText("第二条");
    f.attach("later.txt", 10);
    bool result = true;
    // transmitMessage reports the refusal through its callback with false while an upload runs.
    f.chat->transmitMessage("第二条", {}, {}, false, [&](bool sent) { result = sent; });
    QVERIFY(!result);
    QVERIFY(f.toastTexts().contains(QStringLiteral("文件正在上传，请稍候…")));

    // Enter while the upload runs and a turn is running: refused before the queue, so neither
    // the text nor the file is queued (and later sent and uploaded a second time).
    f.store->streaming().set("c1", "waiting-x");
    f.chat->sendMessage();
    QVERIFY(f.ui->messageQueue().isEmpty());

    // Finishing the first upload sends exactly one file frame and starts no second upload. The
    // text and the file added later are left in the composer.
    f.uploads[0].done(JsonResult(QJsonValue(QJsonObject{{"serverPath", "uploads/1/big.bin"}})));
    QCOMPARE(f.frames("file").size(), 1);
    QCOMPARE(f.uploads.size(), 1);
    QCOMPARE(f.ui->inputText(), QStringLiteral("第二条"));
    QCOMPARE(f.ui->attachments().size(), 1);
    QCOMPARE(f.ui->attachments()[0].name, QStringLiteral("later.txt"));
}

void TestComposer::deletingConversationCancelsUpload() {
    Fixture f;
    f.ui->setInputText("x");
    f.attach("big.bin", 17 * kMiB);
    f.chat->sendMessage();
    QVERIFY(!f.uploads[0].cancel->isCancelled());
    // Counted after the upload-start toast, so only toasts raised later would change it.
    const int toastsBefore = f.toasts.rowCount();
    f.store->deleteConversation("c1");
    // Deleting the conversation cancels the running upload's token.
    QVERIFY(f.uploads[0].cancel->isCancelled());
    // The cancelled result then ends uploading and sends nothing.
    f.uploads[0].done(JsonResult(ApiError{0, QStringLiteral("已取消"), ApiError::Kind::Cancelled}));
    QVERIFY(!f.chat->uploading());
    QVERIFY(f.sent.isEmpty());
    QCOMPARE(f.toasts.rowCount(), toastsBefore);  // no failure toast for a deleted conversation
}

// ---- files into the composer -------------------------------------------------------------------

void TestComposer::sizeCap_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("hostPath");
    QTest::addColumn<QString>("toast");  // empty: accepted
    QTest::addColumn<bool>("inline_");

    // Exactly 16 MiB is still inline; one byte more goes by upload, so the limit is inclusive.
    QTest::newRow("16 MiB inline") << qint64(16 * kMiB) << false << "" << true;
    QTest::newRow("16 MiB + 1 by upload") << qint64(16 * kMiB + 1) << false << "" << false;
    // 200 MiB is the cap itself and is accepted.
    QTest::newRow("200 MiB accepted") << qint64(200 * kMiB) << true << "" << false;
    // 200 MiB plus one byte is refused. formatSize shows it as 200.0MB because 209715201 bytes is
    // 200.000001 MiB. The picker and host-path toasts differ only in the leading "文件".
    QTest::newRow("picker above cap") << qint64(200 * kMiB + 1) << false
                                      << "「huge.mov」过大（200.0MB），聊天上传最大支持 200.0MB" << false;
    QTest::newRow("host path above cap") << qint64(300 * kMiB) << true
                                         << "文件「huge.mov」过大（300.0MB），聊天上传最大支持 200.0MB" << false;
}

void TestComposer::sizeCap() {
    QFETCH(qint64, size);
    QFETCH(bool, hostPath);
    QFETCH(QString, toast);
    QFETCH(bool, inline_);
    Fixture f;
    const QString path = f.file("huge.mov", size);
    const QString missing = f.dir.filePath("gone.txt");
    QSignalSpy added(f.chat.get(), &ChatController::filesAdded);
    // Each row adds the file together with a path that does not exist. Host paths are plain paths;
    // picker entries are file URLs given as strings.
    if (hostPath) f.chat->addHostPaths({path, missing});
    else f.chat->addFiles({QUrl::fromLocalFile(path).toString(), missing});
    // Reading finishes after the call returns, so the test waits for filesAdded.
    QVERIFY(added.wait(10000));

    // A file that cannot be read is reported; the others go on.
    QVERIFY(f.toastTexts().contains(QStringLiteral("文件读取失败")));
    if (!toast.isEmpty()) {
        QVERIFY2(f.toastTexts().contains(toast), qPrintable(f.toastTexts().join(" | ")));
        QVERIFY(f.ui->attachments().isEmpty());
        return;
    }
    QCOMPARE(f.ui->attachments().size(), 1);
    const Attachment& a = f.ui->attachments()[0];
    QCOMPARE(a.size, size);
    // Inline attachments carry data and no filePath; uploaded ones carry the reverse.
    QCOMPARE(a.data.isEmpty(), !inline_);
    QCOMPARE(a.filePath.isEmpty(), inline_);
}

void TestComposer::imageRuleAndMimeTable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hostPath");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QString>("type");

    // Extensions match case-insensitively, so B.JPG is image/jpeg.
    QTest::newRow("png") << "a.png" << true << "image/png" << "image";
    QTest::newRow("upper JPG") << "B.JPG" << true << "image/jpeg" << "image";
    QTest::newRow("jpeg") << "c.jpeg" << true << "image/jpeg" << "image";
    QTest::newRow("svg") << "d.svg" << true << "image/svg+xml" << "image";
    QTest::newRow("webp") << "e.webp" << true << "image/webp" << "image";
    QTest::newRow("docx") << "f.docx" << true
        << "application/vnd.openxmlformats-officedocument.wordprocessingml.document" << "file";
    QTest::newRow("pptm") << "g.pptm" << true << "application/vnd.ms-powerpoint.presentation.macroEnabled.12" << "file";
    QTest::newRow("ppsx") << "h.ppsx" << true
        << "application/vnd.openxmlformats-officedocument.presentationml.slideshow" << "file";
    QTest::newRow("rar") << "i.rar" << true << "application/vnd.rar" << "file";
    QTest::newRow("tgz") << "j.tgz" << true << "application/gzip" << "file";
    QTest::newRow("7z") << "k.7z" << true << "application/x-7z-compressed" << "file";
    QTest::newRow("jar") << "l.jar" << true << "application/java-archive" << "file";
    QTest::newRow("unknown") << "m.xyz" << true << "application/octet-stream" << "file";
    QTest::newRow("no extension") << "Makefile" << true << "application/octet-stream" << "file";
    // Host paths take the table only: a TIFF is a file there, and an image when picked.
    QTest::newRow("tiff host") << "n.tiff" << true << "application/octet-stream" << "file";
    QTest::newRow("tiff picked") << "n.tiff" << false << "image/tiff" << "image";
}

// Writes "data" to a file named as in the row, then checks name, MIME type and type. Four bytes
// always stay inline, so data is the base64 of "data".
void TestComposer::imageRuleAndMimeTable() {
    QFETCH(QString, name);
    QFETCH(bool, hostPath);
    QFETCH(QString, mimeType);
    QFETCH(QString, type);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("data");
    file.close();
    const AttachmentRead r = readAttachment(
        path, hostPath ? attachments::Source::HostPath : attachments::Source::Picker);
    QVERIFY(r.attachment);
    QCOMPARE(r.attachment->name, name);
    QCOMPARE(r.attachment->mimeType, mimeType);
    QCOMPARE(r.attachment->type, type);
    QCOMPARE(r.attachment->data, QByteArray("data").toBase64());
}

void TestComposer::sizeText_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // Below 1024 bytes the count is shown whole with "B".
    QTest::newRow("zero") << qint64(0) << "0B";
    QTest::newRow("below KiB") << qint64(1023) << "1023B";
    QTest::newRow("one KiB") << qint64(1024) << "1KB";
    // 1048252 bytes is 1023.68 KiB, which rounds to "1024KB". It stays in KB because it is below
    // 1048576.
    QTest::newRow("KiB rounded") << qint64(1024 * 1023 + 700) << "1024KB";
    // From 1 MiB on, sizes are shown in MB with one decimal.
    QTest::newRow("one MiB") << qint64(kMiB) << "1.0MB";
    QTest::newRow("16 MiB + 1") << qint64(16 * kMiB + 1) << "16.0MB";
    // 20.5 MiB is 21495808 bytes, shown as "20.5MB".
    QTest::newRow("20.5 MiB") << qint64(20.5 * kMiB) << "20.5MB";
    QTest::newRow("cap") << qint64(209715200) << "200.0MB";
}

void TestComposer::sizeText() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(attachments::formatSize(bytes), text);
}

// ---- input history ------------------------------------------------------------------------------

void TestComposer::inputHistory_data() {
    QTest::addColumn<QStringList>("pushed");
    QTest::addColumn<QStringList>("stored");
    QTest::newRow("trimmed") << QStringList{"  a  "} << QStringList{"a"};
    QTest::newRow("blank not stored") << QStringList{"", "   ", "\n"} << QStringList{};
    // "a " trims to the last entry "a" and is dropped. The final "a" follows "b", so it is kept.
    QTest::newRow("repeat of last not stored") << QStringList{"a", "a ", "b", "a"} << QStringList{"a", "b", "a"};
    QStringList many, last50;
    for (int i = 0; i < 60; ++i) many << QString::number(i);
    last50 = many.mid(10);
    // 60 pushes keep only the newest 50, "10" through "59".
    QTest::newRow("last 50 kept") << many << last50;
}

void TestComposer::inputHistory() {
    QFETCH(QStringList, pushed);
    QFETCH(QStringList, stored);
    UIStore ui(nullptr);
    for (const QString& t : pushed) ui.pushInputHistory("c1", t);
    QCOMPARE(ui.inputHistory("c1"), stored);
    // Each conversation has its own history; c2 stays empty.
    QVERIFY(ui.inputHistory("c2").isEmpty());
}

void TestComposer::historyRecall() {
    UIStore ui(nullptr);
    QVERIFY(!ui.recallOlder("c1"));  // nothing stored: nothing happens
    QVERIFY(ui.inputText().isEmpty());
    for (const char* t : {"one", "two", "three"}) ui.pushInputHistory("c1", t);
    // The draft typed before browsing is set aside and comes back when recalling past the newest
    // entry.
    ui.editInputText("draft");
    QVERIFY(ui.recallOlder("c1"));
    QCOMPARE(ui.inputText(), QStringLiteral("three"));
    QVERIFY(ui.recallOlder("c1"));
    QCOMPARE(ui.inputText(), QStringLiteral("two"));
    QVERIFY(ui.recallOlder("c1"));
    QCOMPARE(ui.inputText(), QStringLiteral("one"));
    // At the oldest entry recallOlder returns false and leaves the text as it is.
    QVERIFY(!ui.recallOlder("c1"));
    QCOMPARE(ui.inputText(), QStringLiteral("one"));
    QVERIFY(ui.recallNewer("c1"));
    QCOMPARE(ui.inputText(), QStringLiteral("two"));
    QVERIFY(ui.recallNewer("c1"));
    QVERIFY(ui.recallNewer("c1"));  // past the newest: the draft comes back
    QCOMPARE(ui.inputText(), QStringLiteral("draft"));
    // Back at the draft there is nothing newer, so it returns false.
    QVERIFY(!ui.recallNewer("c1"));

    // Typing leaves browsing: Up starts again from the newest and keeps the new text aside.
    QVERIFY(ui.recallOlder("c1"));
    ui.editInputText("three!");
    // After typing, browsing has ended, so there is nothing newer to go to.
    QVERIFY(!ui.recallNewer("c1"));
    QVERIFY(ui.recallOlder("c1"));
    QCOMPARE(ui.inputText(), QStringLiteral("three"));
    QVERIFY(ui.recallNewer("c1"));
    QCOMPARE(ui.inputText(), QStringLiteral("three!"));
    // Another conversation's history is its own.
    QVERIFY(!ui.recallOlder("c2"));
}

// ---- queue --------------------------------------------------------------------------------------

void TestComposer::queueWhileTurnRuns() {
    Fixture f;
    f.ui->setInputText("第一");
    // The first send starts a turn and sets the streaming message, so the following sends are
    // queued.
    f.chat->sendMessage();
    QCOMPARE(f.sent.size(), 1);

    // Typed while the agent answers: queued, composer emptied, nothing sent.
    f.ui->setInputText(" 第二 ");
    f.chat->sendMessage();
    f.ui->setInputText("第三");
    f.attach("x.txt", 10);
    f.chat->sendMessage();
    QCOMPARE(f.sent.size(), 1);
    QCOMPARE(f.ui->messageQueue().size(), 2);
    QCOMPARE(f.ui->messageQueue()[0].text, QStringLiteral("第二"));
    QCOMPARE(f.ui->messageQueue()[1].attachments.size(), 1);
    QVERIFY(f.ui->inputText().isEmpty() && f.ui->attachments().isEmpty());
    // Queued texts enter the history when they are queued, not again when they are sent.
    QCOMPARE(f.ui->inputHistory("c1"), (QStringList{"第一", "第二", "第三"}));
    QCOMPARE(f.ui->queueModel()->count(), 2);  // the current conversation's queue is shown
    QCOMPARE(f.ui->queueModel()->headerText(), QStringLiteral("正在回复，以下 2 条消息排队中"));

    // One message per finished turn.
    f.endTurn();
    QCOMPARE(f.sent.size(), 2);
    QCOMPARE(f.sent[1].first.value("content").toString(), QStringLiteral("第二"));
    QCOMPARE(f.ui->messageQueue().size(), 1);
    // No store request was made after this turn end, because a queued message went out.
    QVERIFY(f.calls.isEmpty());  // a queued message went out: no history reload
    f.endTurn();
    // "第三" carried an attachment, so it went as a file frame with the text as its description.
    QCOMPARE(f.frames("file").size(), 1);
    QCOMPARE(f.frames("file")[0].value("description").toString(), QStringLiteral("第三"));
    QVERIFY(f.ui->messageQueue().isEmpty());
    // Processing continues, because the turn started by the last queued message is still running.
    QVERIFY(f.ui->isProcessing());
    f.endTurn();
    QCOMPARE(f.sent.size(), 3);
    QVERIFY(!f.ui->isProcessing());  // drained: processing over
    // Queued messages are not stored in the history twice.
    QCOMPARE(f.ui->inputHistory("c1"), (QStringList{"第一", "第二", "第三"}));
}

void TestComposer::queuePurgedOnDeleteAndReset() {
    Fixture f;
    f.ui->setInputText("a");
    f.chat->sendMessage();
    f.ui->setInputText("b");
    f.chat->sendMessage();
    // Adds an entry by hand with id "other" for conversation c2. It is in the queue but not in the
    // model.
    f.ui->enqueueMessage({"other", "c2", "c", {}});
    QCOMPARE(f.ui->messageQueue().size(), 2);
    // The model counts only entries for the current conversation, c1.
    QCOMPARE(f.ui->queueModel()->count(), 1);

    // Removing and editing by id.
    const QString id = f.ui->messageQueue()[0].id;
    // Editing by id trims the new text.
    QVERIFY(f.chat->updateQueuedMessage(id, {{"text", " b2 "}}));
    QCOMPARE(f.ui->messageQueue()[0].text, QStringLiteral("b2"));

    // Deleting c1 removes only c1's queued entries.
    f.store->deleteConversation("c1");
    QCOMPARE(f.ui->messageQueue().size(), 1);
    QCOMPARE(f.ui->messageQueue()[0].conversationId, QStringLiteral("c2"));
    QVERIFY(f.chat->removeQueuedMessage("other"));
    QVERIFY(f.ui->messageQueue().isEmpty());

    // A workspace change empties the queue and ends processing.
    f.ui->enqueueMessage({"x", "c9", "x", {}});
    f.ui->setProcessing(true);
    // Emitted directly, driving the controller's reset without a real workspace change.
    emit f.store->queueResetRequested();
    QVERIFY(f.ui->messageQueue().isEmpty());
    QVERIFY(!f.ui->isProcessing());
}

void TestComposer::queueWaitsForRunningUpload() {
    Fixture f;
    // A turn runs in c1 with a queued message; meanwhile a large file uploads for another send.
    f.ui->setInputText("a");
    f.chat->sendMessage();
    f.ui->setInputText("queued");
    f.chat->sendMessage();
    // Another message goes out directly (as an answer would), with a large file.
    const Attachment big = f.attach("big.bin", 17 * kMiB);
    // Sent directly to c1 without passing the queue, which starts an upload for the big file.
    f.chat->transmitMessage("big", {big}, "c1");
    QVERIFY(f.chat->uploading());

    // The turn ends while the upload runs: the queued message waits, it is not lost.
    QVERIFY(f.chat->drainQueue("c1"));
    QCOMPARE(f.ui->messageQueue().size(), 1);
    QVERIFY(f.toastTexts().contains(QStringLiteral("文件正在上传，请稍候…")));
    const int sentBefore = int(f.sent.size());
    // Completing the upload sends the file frame and then the waiting queued message in the same
    // step.
    f.uploads[0].done(JsonResult(QJsonValue(QJsonObject{{"serverPath", "uploads/1/big.bin"}})));
    QCOMPARE(f.ui->messageQueue().size(), 0);
    QCOMPARE(f.sent.size(), sentBefore + 2);  // the file frame, then the queued chat frame
    QCOMPARE(f.sent.last().first.value("content").toString(), QStringLiteral("queued"));
}

// A workspace change during an upload: the old workspace's queue is gone before the upload is
// cancelled, so the cancellation drains nothing into the new workspace.
void TestComposer::resetDuringUploadSendsNothing() {
    Fixture f;
    f.ui->setInputText("a");
    f.chat->sendMessage();
    f.ui->setInputText("queued");
    f.chat->sendMessage();
    const Attachment big = f.attach("big.bin", 17 * kMiB);
    f.chat->transmitMessage("big", {big}, "c1");
    QVERIFY(f.chat->drainQueue("c1"));  // the turn ended: the queued message waits for the upload
    // The service answers a cancelled upload at once, as ApiClient does.
    QObject::connect(f.uploads[0].cancel.get(), &CancelToken::cancelled, [&f] {
        f.uploads[0].done(ApiError{0, "已取消", ApiError::Kind::Cancelled});
    });
    const int sentBefore = int(f.sent.size());
    const QStringList sessionsBefore = f.sessions;
    // The reset empties the queue and cancels the upload. The cancellation then finds nothing to
    // drain: no frame is sent and no session is requested.
    emit f.store->queueResetRequested();
    QVERIFY(f.uploads[0].cancel->isCancelled());
    QCOMPARE(f.sent.size(), sentBefore);
    QCOMPARE(f.sessions, sessionsBefore);
    QVERIFY(f.ui->messageQueue().isEmpty());
    // No new upload is started after the cancellation.
    QCOMPARE(f.uploads.size(), 1);
}

// A queued message whose upload failed does not wait forever and is not overtaken: the next
// send tries it again first and queues behind it.
void TestComposer::failedQueuedUploadKeepsOrder() {
    Fixture f;
    f.ui->setInputText("a");
    f.chat->sendMessage();
    f.ui->setInputText("带文件");
    f.attach("big.bin", 17 * kMiB);
    // A turn is running, so this message and its big file are queued.
    f.chat->sendMessage();
    QCOMPARE(f.ui->messageQueue().size(), 1);
    // The turn end drains the queued message, which starts its upload.
    f.dispatcher->handleFrame(QJsonObject{{"type", "agent_end"}}, "c1");
    QCOMPARE(f.uploads.size(), 1);
    // The failed upload leaves the message at the head of the queue and ends processing.
    f.uploads[0].done(ApiError{500, "服务内部错误"});
    QCOMPARE(f.ui->messageQueue().size(), 1);
    QVERIFY(!f.ui->isProcessing());

    f.ui->setInputText("后来的");
    // The next send first retries the failed entry, which is the second upload, and queues the new
    // text behind it.
    f.chat->sendMessage();
    QCOMPARE(f.uploads.size(), 2);  // the failed one goes again first
    QCOMPARE(f.ui->messageQueue().size(), 1);
    QCOMPARE(f.ui->messageQueue()[0].text, QStringLiteral("后来的"));
    // The retried upload sends the file frame with its description. "后来的" is still not sent at
    // this point.
    f.uploads[1].done(JsonResult(QJsonValue(QJsonObject{{"serverPath", "uploads/1/big.bin"}})));
    QCOMPARE(f.frames("file").last().value("description").toString(), QStringLiteral("带文件"));
    QVERIFY(f.frames("chat").last().value("content").toString() != QStringLiteral("后来的"));
    f.dispatcher->handleFrame(QJsonObject{{"type", "agent_end"}}, "c1");
    // The next turn end sends the queued text.
    QCOMPARE(f.frames("chat").last().value("content").toString(), QStringLiteral("后来的"));
}

void TestComposer::answerWaitingQuestionBySending() {
    Fixture f;
    f.ui->setInputText("问");
    f.chat->sendMessage();
    const QString m = f.store->streaming().get("c1");
    // An ask_user frame marks the streaming message as waiting for an answer.
    f.dispatcher->handleFrame(QJsonObject{{"type", "ask_user"}, {"question", "选哪个？"},
                                          {"options", QJsonArray{"A", "B"}}}, "c1");
    QVERIFY(f.store->message(m)->waitingForUser);

    // Typing while the agent waits for an answer closes the question and starts a new turn.
    f.ui->setInputText("都不要");
    // Sending while a question is open closes it as delivered, clears the question and starts a
    // new turn with a new placeholder. Nothing is queued.
    f.chat->sendMessage();
    const ChatMessage* closed = f.store->message(m);
    QVERIFY(!closed->waitingForUser && !closed->isStreaming);
    QVERIFY(closed->pendingQuestion.isEmpty());
    QCOMPARE(closed->status, QStringLiteral("delivered"));
    QVERIFY(f.ui->messageQueue().isEmpty());
    QCOMPARE(f.frames("chat").size(), 2);
    QVERIFY(f.store->streaming().get("c1") != m);

    // Answering through the card: "user_answer", the message keeps streaming.
    const QString m2 = f.store->streaming().get("c1");
    // An ask_user frame without options still marks the new streaming message as waiting.
    f.dispatcher->handleFrame(QJsonObject{{"type", "ask_user"}, {"question", "再选？"}}, "c1");
    // Answering through the card sends "user_answer", clears the waiting flag and leaves the
    // message streaming.
    f.chat->sendUserAnswer("A");
    QCOMPARE(f.sent.last().first, (QJsonObject{{"type", "user_answer"}, {"answer", "A"}}));
    QVERIFY(!f.store->message(m2)->waitingForUser);
    QVERIFY(f.store->message(m2)->isStreaming);
}

void TestComposer::attachmentsDedupeAndRemove() {
    UIStore ui(nullptr);
    auto att = [](const char* name, qint64 size) {
        Attachment a;
        a.name = name;
        a.size = size;
        a.type = "file";
        return a;
    };
    QVERIFY(ui.addAttachment(att("a.pdf", 10)));
    // The same name and size are rejected, and addAttachment returns false.
    QVERIFY(!ui.addAttachment(att("a.pdf", 10)));  // same name and size: once
    QVERIFY(ui.addAttachment(att("a.pdf", 11)));   // same name, other size: kept
    QVERIFY(ui.addAttachment(att("b.pdf", 10)));
    QCOMPARE(ui.attachmentModel()->count(), 3);
    ui.removeAttachment("a.pdf");  // every attachment of that name
    QCOMPARE(ui.attachments().size(), 1);
    QCOMPARE(ui.attachments()[0].name, QStringLiteral("b.pdf"));
    // The size text comes from formatSize, so 10 bytes shows as "10B".
    QCOMPARE(ui.attachmentModel()->data(ui.attachmentModel()->index(0), AttachmentListModel::SizeTextRole).toString(),
             QStringLiteral("10B"));
}

// ---- paste --------------------------------------------------------------------------------------

void TestComposer::paste_data() {
    QTest::addColumn<QString>("clipboardText");
    QTest::addColumn<bool>("hostHasFile");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<int>("attachments");
    QTest::addColumn<QString>("composer");

    // Plain text is left unhandled: paste() returns false and the composer stays as it was.
    QTest::newRow("plain text pastes normally") << "你好" << false << false << 0 << "前";
    // Clipboard text that is the file's own name, with a host file available, attaches the file
    // and drops the text.
    QTest::newRow("a copied file with its name as text: the file") << "粘贴图片-1700000000000.png" << true
                                                                   << true << 1 << "前";
    QTest::newRow("copied path, host returns it") << "/tmp/x/a.pdf" << true << true << 1 << "前";
    QTest::newRow("file URL, host returns it") << "file:///tmp/a.pdf" << true << true << 1 << "前";
    // A path with no host file is handled by appending the path text after the existing "前".
    QTest::newRow("copied path, host has none") << "/tmp/x/a.pdf" << false << true << 0 << "前/tmp/x/a.pdf";
    QTest::newRow("drive path, host has none") << "C:\\x\\a.pdf" << false << true << 0 << "前C:\\x\\a.pdf";
    // A screenshot has no text but does have a host file, so it is attached.
    QTest::newRow("screenshot (no text)") << "" << true << true << 1 << "前";
    QTest::newRow("empty clipboard") << "" << false << false << 0 << "前";
}

// The composer starts with "前" so any appended text can be seen. The host file is always the same
// PNG, so attachments are image/png.
void TestComposer::paste() {
    QFETCH(QString, clipboardText);
    QFETCH(bool, hostHasFile);
    QFETCH(bool, handled);
    QFETCH(int, attachments);
    QFETCH(QString, composer);
    Fixture f;
    f.ui->setInputText("前");
    f.clipboardText = clipboardText;
    if (hostHasFile) f.clipboardFiles = {f.file("粘贴图片-1700000000000.png", 300)};
    QSignalSpy added(f.chat.get(), &ChatController::filesAdded);
    QCOMPARE(f.chat->paste(), handled);
    if (attachments > 0) {
        // The file is read after paste() returns, so the test waits for filesAdded.
        QVERIFY(added.wait(5000));
        QCOMPARE(f.ui->attachments().size(), attachments);
        QCOMPARE(f.ui->attachments()[0].type, QStringLiteral("image"));
        QCOMPARE(f.ui->attachments()[0].mimeType, QStringLiteral("image/png"));
    }
    QCOMPARE(f.ui->inputText(), composer);
}

// ---- against lumova-service -------------------------------------------------------------------

void TestComposer::uploadToService() {
    ServiceProcess service;
    QVERIFY(service.start());
    const QJsonObject login = service.signInDemoSession();
    QVERIFY(!login.value("token").toString().isEmpty());
    ServiceClientBase client;
    client.signIn(login);
    // This real client's ApiClient performs the upload through uploadThrough.
    client.connectTo(service.baseUrl(), service.realtimeUrl());

    Fixture f;
    ChatController::Services s;
    // The fixture's controller with the real upload.
    f.chat.reset();
    s.store = f.store.get();
    s.ui = f.ui.get();
    s.clock = &f.clock;
    s.toasts = &f.toasts;
    s.send = [&f](const QJsonObject& fr, const QString& c) { f.sent.append({fr, c}); };
    s.upload = uploadThrough(client.api.get());
    f.chat = std::make_unique<ChatController>(s);
    QSignalSpy done(f.chat.get(), &ChatController::messageSent);
    QList<int> percents;
    // Percentages are recorded only while uploading, so the final clearing of the progress map
    // adds no entry.
    connect(f.chat.get(), &ChatController::uploadProgressChanged, this, [&] {
        if (f.chat->uploading()) percents << f.chat->uploadProgress().value("percent").toInt();
    });

    f.attach("样本.bin", 17 * kMiB);
    f.chat->sendMessage();
    QVERIFY(f.chat->uploading());
    // messageSent marks the whole send as done, upload included; the wait is up to 30 s.
    QVERIFY(done.wait(30000));
    const auto files = f.frames("file");
    QCOMPARE(files.size(), 1);
    const QString serverPath = files[0].value("serverPath").toString();
    // The service stores the file under "uploads/" and keeps its name as the last path part.
    QVERIFY2(serverPath.startsWith("uploads/") && serverPath.endsWith("/样本.bin"), qPrintable(serverPath));
    QCOMPARE(files[0].value("content").toString(), QString());
    QCOMPARE(qint64(files[0].value("size").toDouble()), 17 * kMiB);
    QVERIFY(!percents.isEmpty());
    QCOMPARE(percents.first(), 0);
    QVERIFY(percents.last() >= 99);
    QVERIFY(!f.chat->uploading());
}

// ---- the view ------------------------------------------------------------------------------------

// Before the composition root made the stores, QML sees the bare types (members undefined) and the chat page leaves the
// composer out instead of failing.
void TestComposer::sceneWithoutStores() {
    // Requires that no UIStore instance is registered when this runs.
    QVERIFY(!UIStore::instance());
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // QML reads one member of each type; both are undefined when no instance exists.
    engine.loadData(R"(
        import QtQml
        import Lumova.Chat
        QtObject { property bool present: UIStore.attachments !== undefined && ChatController.uploading !== undefined })");
    QCOMPARE(engine.rootObjects().size(), 1);
    QCOMPARE(engine.rootObjects().first()->property("present").toBool(), false);
}

void TestComposer::scene_data() {
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("state");
    // Eight rows: each of two themes with each of four composer states.
    for (const char* theme : {"light", "dark"})
        for (const char* state : {"empty", "chips", "queued", "uploading"})
            QTest::addRow("%s-%s", theme, state) << theme << state;
}

void TestComposer::scene() {
    QFETCH(QString, theme);
    QFETCH(QString, state);
    KeyValueStore kv{QString()};
    // The fixed appearance matches the row's theme, so the theme store resolves the same colours
    // every run.
    FixedAppearance appearance(theme == u"dark");
    ThemeStore themes(&kv, &appearance);
    themes.setTheme(theme);
    Fixture f;

    // Text and three attachments, nothing sent.
    if (state == u"chips") {
        f.ui->setInputText("帮我对比这几份材料，整理成一页摘要");
        f.attach("季度经营分析报告-2025年第三季度-终版.pdf", 3 * kMiB);
        f.attach("门店照片.png", 800 * 1024);
        f.attach("数据.xlsx", 40 * 1024);
    } else if (state == u"queued") {
        f.ui->setInputText("先调研智能手表市场");
        f.chat->sendMessage();
        f.ui->setInputText("再补充一下价格区间的对比");
        f.chat->sendMessage();
        f.attach("竞品清单.xlsx", 20 * 1024);
        f.chat->sendMessage();
        f.ui->setInputText("最后给个结论");
    } else if (state == u"uploading") {
        f.ui->setInputText("分析这两份录像");
        f.attach("会议录像.mp4", 40 * kMiB);
        f.attach("演示.mov", 30 * kMiB);
        f.chat->sendMessage();
        f.uploads[0].progress(0.43);
    }

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.loadData(R"(
        import QtQuick
        import Lumova.Ui
        import Lumova.Chat
        Window {
            width: 900; height: 420; visible: true
            color: Theme.bg
            property alias composer: composer
            Composer {
                id: composer
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: implicitHeight
            }
        })");
    QCOMPARE(engine.rootObjects().size(), 1);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));

    // Items are found by objectName.
    auto find = [&](const char* name) { return window->findChild<QQuickItem*>(QString::fromLatin1(name)); };
    QQuickItem* queue = find("queuedMessages");
    QQuickItem* upload = find("uploadProgress");
    QQuickItem* send = find("sendButton");
    QVERIFY(queue && upload && send);
    QCOMPARE(queue->isVisible(), state == u"queued");
    QCOMPARE(upload->isVisible(), state == u"uploading");
    QCOMPARE(send->isEnabled(), state == u"chips" || state == u"queued");
    if (state == u"queued")
        QCOMPARE(find("queueHeader")->property("text").toString(), QStringLiteral("正在回复，以下 2 条消息排队中"));
    if (state == u"uploading") {
        QCOMPARE(find("uploadLabel")->property("text").toString(), QStringLiteral("正在上传「会议录像.mp4」（1/2）"));
        QCOMPARE(find("uploadPercent")->property("text").toString(), QStringLiteral("43%"));
    }

    // Screenshots are taken only when the environment variable names a folder.
    const QString dir = qEnvironmentVariable("LUMOVA_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QTest::qWait(300);  // animations settle
        QDir().mkpath(dir);
        QVERIFY(window->grabWindow().save(
            dir + QStringLiteral("/composer-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()))));
    }

    if (state == u"chips") {
        // Enter sends: three file frames with the text as their description.
        QQuickItem* input = find("composerInput");
        input->forceActiveFocus();
        // Return with focus in the input sends the text and the three chips as file frames.
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(f.frames("file").size(), 3);
        QVERIFY(f.ui->inputText().isEmpty());
        // Up recalls the text just sent.
        QTest::keyClick(window, Qt::Key_Up);
        QCOMPARE(input->property("text").toString(), QStringLiteral("帮我对比这几份材料，整理成一页摘要"));
    }
}

// Files dragged over the conversation far above the composer highlight the whole area and are
// attached when dropped; a drag without files is refused and highlights nothing.
void TestComposer::dropAnywhereAttaches_data() {
    QTest::addColumn<QString>("theme");
    QTest::newRow("light") << "light";
    QTest::newRow("dark") << "dark";
}

void TestComposer::dropAnywhereAttaches() {
    QFETCH(QString, theme);
    KeyValueStore kv{QString()};
    FixedAppearance appearance(theme == u"dark");
    ThemeStore themes(&kv, &appearance);
    themes.setTheme(theme);
    Fixture f;
    QQmlApplicationEngine engine;
    // The drop zone fills the whole window, over the message area and the composer.
    QQuickWindow* window = lumova::test::loadScene(engine, QStringLiteral(R"(
        import QtQuick
        import Lumova.Ui
        import Lumova.Chat
        Window {
            width: 900; height: 600; visible: true
            color: Theme.bg
            Composer { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom; height: implicitHeight }
            ConversationDropZone { anchors.fill: parent }
        })"));
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QQuickItem* highlight = window->findChild<QQuickItem*>(QStringLiteral("dropHighlight"));
    QVERIFY(highlight);
    const QPoint over(450, 120);  // the message area, nowhere near the composer

    QMimeData text;
    text.setText(QStringLiteral("just words"));
    // A drag carrying only text is refused and leaves the highlight hidden. The leave event ends
    // that drag before the next one.
    QDragEnterEvent refused(over, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &refused);
    QVERIFY(!highlight->isVisible());
    QDragLeaveEvent gone;
    QCoreApplication::sendEvent(window, &gone);

    QMimeData files;
    // A drag carrying a local file URL. Enter and move make the highlight appear, and QTRY polls
    // until it does.
    files.setUrls({QUrl::fromLocalFile(f.file(QStringLiteral("报告.pdf"), 2048))});
    QDragEnterEvent enter(over, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(over + QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QTRY_VERIFY(highlight->isVisible());
    saveScreenshot(window, QStringLiteral("conversation-drop-highlight-") + theme, 200);
    QDropEvent drop(over + QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    // The dropped file is read after the event, so QTRY polls until one attachment is present. The
    // highlight is hidden again afterwards.
    QTRY_COMPARE(f.ui->attachments().size(), 1);
    QVERIFY(!highlight->isVisible());
}

// Full application main, since the scene tests open windows.
QTEST_MAIN(TestComposer)
#include "tst_composer.moc"
