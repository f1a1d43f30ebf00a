// The conversation view's rules and actions: context-menu item sets by what was clicked, the copy
// text, image names, attachment MIME types, safe names and source order, the question card's
// rules, and the actions (delete asks first and removes even when the service fails; download
// and share pick the URL or the inline data).
#include "ClientFixture.h"
#include "chat/messages/AskCardRules.h"
#include "chat/messages/AttachmentSources.h"
#include "chat/conversations/ConversationStore.h"
#include "chat/messages/MessageActions.h"
#include "chat/messages/MessageMenus.h"
#include "core/ConfirmDialog.h"
#include "core/Toasts.h"

#include <QtTest>

using namespace lumova;
using lumova::test::ClientBase;
namespace mm = lumova::messagemenus;
namespace as = lumova::attachmentsources;

namespace {

// Test harness around ClientBase: a ConversationStore whose service callback records every
// request, plus MessageActions wired to fakes that record what they are asked to fetch, save and
// share.
struct Fixture : ClientBase {
    // Each service call is stored as method and path joined by a space, e.g. "DELETE
    // /api/messages/m1", so tests can filter by method.
    QStringList requests;  // "METHOD path"
    // The answer given to message-path requests; it defaults to a 500 error so that delete is
    // checked against a failing service.
    JsonResult serviceAnswer = ApiError{500, QStringLiteral("服务器错误")};
    // Requests outside /api/messages/ are recorded but their done callback is never called, so
    // those calls stay pending.
    ConversationStore store{[this](const QString& method, const QString& path, const QJsonValue&, QObject*,
                                   std::function<void(JsonResult)> done) {
                                requests << method + u' ' + path;
                                // Message-path requests are answered synchronously, so their
                                // effects are visible as soon as the triggering call returns.
                                if (path.startsWith("/api/messages/")) done(serviceAnswer);
                            },
                            &auth, &kv, &clock};
    ConfirmDialog confirm{nullptr};
    Toasts toasts{&clock};
    // Each fake records its arguments as one '|'-joined string, so a single comparison checks the
    // data, name and MIME together.
    QStringList fetched, savedBytes, savedBase64, shared;
    // When set, fetch answers with a 404 error instead of content.
    bool fetchFails = false;
    // Built in the constructor once every service is filled in, because MessageActions takes the
    // Services struct when it is constructed.
    std::unique_ptr<MessageActions> actions;
    QString conv;

    Fixture() {
        // Signs in as user u1 with workspace w1 selected before any store or action call runs.
        signIn("token", QJsonObject{{"id", "u1"}}, QJsonArray{QJsonObject{{"id", "w1"}}}, "w1");
        MessageActions::Services s;
        s.store = &store;
        s.confirm = &confirm;
        s.toasts = &toasts;
        s.clock = &clock;
        s.baseUrl = "http://127.0.0.1:9/";
        // Answers synchronously, with the bytes "bytes" typed text/plain, or with an error when
        // fetchFails is set.
        s.fetch = [this](const QUrl& url, QObject*, std::function<void(Result<FetchedContent>)> done) {
            fetched << url.toString();
            if (fetchFails) return done(ApiError{404, QStringLiteral("下载失败（404）")});
            done(FetchedContent{"bytes", "text/plain"});
        };
        s.saveBytes = [this](const QByteArray& b, const QString& name, const QString& mime) {
            savedBytes << QString::fromLatin1(b) + u'|' + name + u'|' + mime;
        };
        s.saveBase64 = [this](const QString& b, const QString& name, const QString& mime) {
            savedBase64 << b + u'|' + name + u'|' + mime;
        };
        // The MIME argument is left out of the record, so share assertions cover only the data,
        // name, URL and title.
        s.share = [this](const QString& b, const QString& name, const QString&, const QString& url, const QString& title) {
            shared << b + u'|' + name + u'|' + url + u'|' + title;
        };
        actions = std::make_unique<MessageActions>(s);
        // Every message added by add() belongs to this conversation.
        conv = store.createConversation();
    }
    // Reads the text role of every toast row in order, so tests can check that a message was shown
    // without depending on its position.
    QStringList toastTexts() const {
        QStringList out;
        for (int i = 0; i < toasts.rowCount(); ++i)
            out << toasts.data(toasts.index(i), Toasts::TextRole).toString();
        return out;
    }
    // Adds an assistant message with content "hello", timestamped by the fixture clock;
    // streaming=true marks it as still generating, and the delete test expects that to block
    // deletion.
    void add(const QString& id, bool streaming = false) {
        ChatMessage m;
        m.id = id;
        m.conversationId = conv;
        m.role = "assistant";
        m.content = "hello";
        m.isStreaming = streaming;
        m.timestamp = clock.nowMs();
        store.addMessage(m);
    }
};

}  // namespace

// Covers the pure menu, copy, naming and source rules as table-driven cases, then the
// MessageActions flows through Fixture's recording fakes.
class TestMessageActions : public QObject {
    Q_OBJECT
private slots:
    // Declared here and defined after the class body.
    void messageImages_data();
    void messageImages();
    // Test mode points standard locations at test-only directories instead of the user's own for
    // the whole run.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void menuItems_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("items");
        // Non-archive files offer preview, download and share, and never copy or delete.
        const QStringList file{"preview", "download", "share"};
        // Archives lose preview and keep only download and share.
        const QStringList archive{"download", "share"};
        QTest::newRow("text") << "text" << "" << QStringList{"copy", "delete"};
        QTest::newRow("image") << "image" << "a.png" << QStringList{"preview", "copy", "download", "share"};
        // The media kind yields the file set even for a .7z name, so the name is consulted only
        // for the file kind.
        QTest::newRow("media") << "media" << "clip.7z" << file;  // media ignores the name
        QTest::newRow("pdf") << "file" << "report.pdf" << file;
        // ZIP, even in upper case, keeps preview, while the extensions in the loop below drop it.
        QTest::newRow("zip previews") << "file" << "bundle.ZIP" << file;
        for (const char* ext : {"rar", "7z", "tar", "gz", "bz2", "xz", "tgz", "jar"})
            QTest::newRow(ext) << "file" << QStringLiteral("x.") + ext << archive;
        // An upper-case compound suffix still counts as an archive.
        QTest::newRow("upper-case archive") << "file" << "X.TAR.GZ" << archive;
        // A name that begins with 7z but ends in .txt is no archive, so the test expects the match
        // at the end of the name, not anywhere in it.
        QTest::newRow("7z only as extension") << "file" << "7z-notes.txt" << file;
    }
    void menuItems() {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QStringList, items);
        // Converts the kind string to a target first, then compares the whole ordered item list.
        QCOMPARE(mm::items(mm::targetFromString(kind), name), items);
    }

    void deleteDisabledWhileStreaming() {
        // menuItems returns a QVariantList of maps with key, label and enabled entries; the third
        // argument says whether the message is streaming.
        MessageMenus menus(nullptr);
        const QVariantList streaming = menus.menuItems("text", "", true);
        QCOMPARE(streaming.last().toMap().value("key").toString(), QStringLiteral("delete"));
        QCOMPARE(streaming.last().toMap().value("label").toString(), QStringLiteral("删除"));
        // While streaming, delete is still listed but disabled, so the menu keeps its shape.
        QVERIFY(!streaming.last().toMap().value("enabled").toBool());
        QVERIFY(menus.menuItems("text", "", false).last().toMap().value("enabled").toBool());
        // Index 3 of the image menu (preview, copy, download, share) is share, whose label ends in
        // an ellipsis.
        QCOMPARE(menus.menuItems("image", "a.png", false).at(3).toMap().value("label").toString(),
                 QStringLiteral("分享…"));
    }

    void copyText_data() {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QJsonArray>("attachments");
        QTest::addColumn<QJsonArray>("files");
        QTest::addColumn<QString>("expected");
        // The second attachment has an empty name; the "no content" row yields just "a.png", so
        // empty names are skipped.
        const QJsonArray att{QJsonObject{{"name", "a.png"}}, QJsonObject{{"name", ""}}};
        const QJsonArray files{QJsonObject{{"filename", "r.md"}}};
        // A non-empty selection replaces everything else.
        QTest::newRow("selection wins") << "llo" << "hello" << att << files << "llo";
        // With no selection, content, attachment names and file names are joined by newlines in
        // that order, and the unnamed attachment adds no blank line.
        QTest::newRow("all blocks") << "" << "hello" << att << files << "hello\na.png\nr.md";
        QTest::newRow("no content") << "" << "" << att << QJsonArray() << "a.png";
        // With nothing to copy the result is an empty string.
        QTest::newRow("nothing") << "" << "" << QJsonArray() << QJsonArray() << "";
    }
    void copyText() {
        QFETCH(QString, selection);
        QFETCH(QString, content);
        QFETCH(QJsonArray, attachments);
        QFETCH(QJsonArray, files);
        QFETCH(QString, expected);
        QCOMPARE(mm::copyText(selection, content, attachments, files), expected);
    }

    void imageNames() {
        // The name is image_ plus the number plus an extension taken from the MIME subtype, with
        // jpeg shortened to jpg.
        QCOMPARE(mm::imageFileName(42, "image/jpeg"), QStringLiteral("image_42.jpg"));
        QCOMPARE(mm::imageFileName(42, "image/webp"), QStringLiteral("image_42.webp"));
        // An empty MIME falls back to png.
        QCOMPARE(mm::imageFileName(42, ""), QStringLiteral("image_42.png"));
        // A subtype that is not a known image type also falls back to png, so pieces of a path
        // never reach the file name.
        QCOMPARE(mm::imageFileName(42, "image/../../x"), QStringLiteral("image_42.png"));
        // The data-URL header gives the type directly.
        QCOMPARE(mm::imageMimeOfData("data:image/gif;base64,R0lG"), QStringLiteral("image/gif"));
        // Bare Base64 has no header; the test expects these leading characters to be recognised as
        // JPEG.
        QCOMPARE(mm::imageMimeOfData("/9j/4AAQ"), QStringLiteral("image/jpeg"));
        // Everything up to and including the comma is dropped, leaving only the payload.
        QCOMPARE(mm::base64Payload("data:image/png;base64,AAAA"), QStringLiteral("AAAA"));
    }

    void mimeFallback_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("kind");
        // A specific given type wins over the extension.
        QTest::newRow("own type") << "a.bin" << "text/plain" << "text/plain" << "file";
        // application/octet-stream counts as no type, so the extension decides,
        // case-insensitively: MP3 gives audio/mpeg.
        QTest::newRow("octet by ext") << "song.MP3" << "application/octet-stream" << "audio/mpeg" << "media";
        // An empty type also falls back to the extension.
        QTest::newRow("missing") << "clip.mov" << "" << "video/quicktime" << "media";
        QTest::newRow("mkv") << "x.mkv" << "" << "video/x-matroska" << "media";
        QTest::newRow("jpeg") << "p.jpeg" << "" << "image/jpeg" << "image";
        QTest::newRow("webp") << "p.webp" << "" << "image/webp" << "image";
        // Unknown extensions and names without one end as application/octet-stream, which kindOf
        // maps to file.
        QTest::newRow("unknown") << "doc.pages" << "" << "application/octet-stream" << "file";
        QTest::newRow("no extension") << "README" << "" << "application/octet-stream" << "file";
    }
    void mimeFallback() {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QFETCH(QString, expected);
        QFETCH(QString, kind);
        QCOMPARE(as::mimeTypeOf(name, mime), expected);
        // kindOf gets no name here, so the kind follows from the MIME alone: audio and video give
        // media, image gives image, anything else file.
        QCOMPARE(as::kindOf(QString(), expected), kind);
        // An explicit "image" type wins even when the MIME says octet-stream.
        QVERIFY(as::isImage("image", "application/octet-stream"));
    }

    void safeName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "report-v2_final.pdf" << "report-v2_final.pdf";
        QTest::newRow("cjk kept") << "季度报告.xlsx" << "季度报告.xlsx";
        // Both slash and backslash become underscores, so the result cannot name a folder.
        QTest::newRow("separators") << "a/b\\c.txt" << "a_b_c.txt";
        // The ../../ prefix collapses into a single underscore before etc.
        QTest::newRow("traversal") << "../../etc/passwd" << "_etc_passwd";
        // A run of spaces and symbols becomes one underscore: "my  file (1)!" turns into
        // my_file_1_, and the extension dot survives.
        QTest::newRow("spaces and symbols run") << "my  file (1)!.png" << "my_file_1_.png";
        // Letters in any script are kept, but full-width punctuation is replaced just like ASCII
        // symbols.
        QTest::newRow("full-width punctuation") << "报告：终稿.md" << "报告_终稿.md";
        // An emoji is not a letter and becomes an underscore.
        QTest::newRow("emoji") << "😀.png" << "_.png";
    }
    void safeName() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(as::safeName(name), expected);
    }

    void sourceOrder_data() {
        QTest::addColumn<QVariantMap>("attachment");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("inlineData");
        // Built from the base, the conversation id and the percent-encoded name, with the space as
        // %20.
        const QString fallback = "http://h/api/conversations/c1/attachments/a%20b.png";
        // Inline Base64 in data wins over url and is flagged as inline.
        QTest::newRow("inline data first")
            << QVariantMap{{"name", "a b.png"}, {"data", "iVBOR"}, {"url", "http://x/u"}} << "iVBOR" << true;
        // When data holds a URL, an explicit url is preferred over it.
        QTest::newRow("url before a URL in data")
            << QVariantMap{{"name", "a b.png"}, {"data", "https://x/d"}, {"url", "http://x/u"}} << "http://x/u" << false;
        // With no url, a URL in data is used as a link, not as inline data.
        QTest::newRow("URL in data") << QVariantMap{{"name", "a b.png"}, {"data", "https://x/d"}} << "https://x/d" << false;
        // With neither, the source is the conversation's attachment route built from the name.
        QTest::newRow("fallback") << QVariantMap{{"name", "a b.png"}} << fallback << false;
    }
    void sourceOrder() {
        QFETCH(QVariantMap, attachment);
        QFETCH(QString, expected);
        QFETCH(bool, inlineData);
        // The base ends in a slash, and the fallback above has exactly one slash before api, so
        // the join does not double it.
        const as::Source source = as::primarySource(attachment, "http://h/", "c1");
        QCOMPARE(source.value, expected);
        QCOMPARE(source.inlineData, inlineData);
    }

    void fallbackUrls() {
        // This base has no trailing slash, and the name contains a space.
        const QStringList urls = as::fallbackUrls("http://h", "c1", "季度 报告.pdf");
        // Two candidates: the attachment route and a query-based path.
        QCOMPARE(urls.size(), 2);
        // The decoded path keeps the name as given, space included.
        QCOMPARE(QUrl(urls[0]).path(), QStringLiteral("/api/conversations/c1/attachments/季度 报告.pdf"));
        // The path parameter points into the workspace uploads folder and uses the safeName form,
        // so the space becomes an underscore.
        QCOMPARE(QUrl(urls[1]).query(QUrl::FullyDecoded),
                 QStringLiteral("path=workspace/c1/uploads/季度_报告.pdf"));
        // A name cannot reach another route.
        QVERIFY(as::fallbackUrls("http://h", "c1", "../x?y").at(0).endsWith("/attachments/..%2Fx%3Fy"));
    }

    void askCard() {
        // An empty option list gets a single default option.
        QCOMPARE(askcard::options({}), QStringList{"好的，继续"});
        QCOMPARE(askcard::options({"A", "B"}), (QStringList{"A", "B"}));
        // Index 0 is marked recommended only when there are at least two options.
        QVERIFY(askcard::isRecommended(0, 2));
        QVERIFY(!askcard::isRecommended(1, 2));
        QVERIFY(!askcard::isRecommended(0, 1));
        QVERIFY(!askcard::showsQuestion("请回复"));
        QVERIFY(askcard::showsQuestion("你希望报告做成哪种形式？"));
        // Text that is only whitespace cannot be sent.
        QVERIFY(!askcard::canSend("   "));
        // The auto-selection notice embeds the recommended option's text.
        QCOMPARE(askcard::autoSelectedText("A"), QStringLiteral("未及时选择，已自动采用推荐项：A"));
    }
    void askHintMinutes_data() {
        QTest::addColumn<QVariant>("timeout");
        QTest::addColumn<int>("minutes");
        // A missing or zero timeout shows the default of two minutes.
        QTest::newRow("none") << QVariant() << 2;
        QTest::newRow("zero") << QVariant(0.0) << 2;
        // Seconds become minutes with halves rounding up: 30 → 1, 89 → 1, 90 → 2, 300 → 5.
        QTest::newRow("30 s rounds to at least 1") << QVariant(30.0) << 1;
        QTest::newRow("89 s") << QVariant(89.0) << 1;
        QTest::newRow("90 s rounds up") << QVariant(90.0) << 2;
        QTest::newRow("300 s") << QVariant(300.0) << 5;
    }
    void askHintMinutes() {
        QFETCH(QVariant, timeout);
        QFETCH(int, minutes);
        // hintText takes the raw timeout variant, so a null or numeric QVariant both work.
        AskCardRules rules(nullptr);
        QCOMPARE(rules.hintText(timeout),
                 QStringLiteral("%1 分钟未选择将自动采用推荐项并继续；也可以直接在下方输入框继续对话").arg(minutes));
    }

    // Delete asks first; "取消" keeps the message; "确认" removes it even though the service fails.
    void deleteAsksThenRemovesDespiteFailure() {
        Fixture f;
        f.add("m1");
        // The first call only opens the dialog; nothing is removed or requested until it is
        // answered.
        f.actions->deleteMessage("m1");
        QVERIFY(f.confirm.isOpen());
        QCOMPARE(f.confirm.title(), QStringLiteral("删除消息"));
        QCOMPARE(f.confirm.message(), QStringLiteral("确定删除这条消息吗？此操作不可恢复。"));
        // Cancelling leaves the message in place and sends no DELETE.
        f.confirm.answer(false);
        QVERIFY(f.store.message("m1"));
        QVERIFY(f.requests.filter("DELETE").isEmpty());

        // The dialog must be opened again, because the cancelled one left nothing pending.
        f.actions->deleteMessage("m1");
        // Confirming removes the message locally even though serviceAnswer is the default 500, and
        // exactly one DELETE is sent.
        f.confirm.answer(true);
        QVERIFY(!f.store.message("m1"));
        QCOMPARE(f.requests.filter("DELETE"), QStringList{"DELETE /api/messages/m1"});
    }
    void streamingMessageIsNotDeleted() {
        Fixture f;
        f.add("m1", true);
        // A streaming message opens no dialog and stays, matching its disabled menu item.
        f.actions->deleteMessage("m1");
        QVERIFY(!f.confirm.isOpen());
        QVERIFY(f.store.message("m1"));
    }

    void downloadPicksUrlOrInlineData() {
        Fixture f;
        // Base64 data with an empty url is saved directly under the given name and MIME, without a
        // fetch.
        f.actions->download({{"name", "a.txt"}, {"mime", "text/plain"}, {"data", "aGk="}, {"url", ""}});
        QCOMPARE(f.savedBase64, QStringList{"aGk=|a.txt|text/plain"});
        QVERIFY(f.fetched.isEmpty());
        // Data that is a relative path is fetched from baseUrl, and the empty MIME is filled in
        // from the fetched type, text/plain.
        f.actions->download({{"name", "b.txt"}, {"mime", ""}, {"data", "/api/files/b.txt"}, {"url", ""}});
        QCOMPARE(f.fetched, QStringList{"http://127.0.0.1:9/api/files/b.txt"});
        QCOMPARE(f.savedBytes, QStringList{"bytes|b.txt|text/plain"});
        // An image without a name is saved as image_{ms}.png.
        f.actions->download({{"data", "data:image/png;base64,AAAA"}});
        // The item gives no MIME, so the recorded MIME field is empty.
        QCOMPARE(f.savedBase64.last(), QStringLiteral("AAAA|image_%1.png|").arg(f.clock.nowMs()));
    }
    void downloadFailureIsToasted() {
        Fixture f;
        f.fetchFails = true;
        // With only a url, download goes through fetch; the failure saves nothing and shows the
        // error text after a download-failed prefix as a toast.
        f.actions->download({{"name", "b.txt"}, {"url", "http://127.0.0.1:9/x"}});
        QVERIFY(f.savedBytes.isEmpty());
        QVERIFY(f.toastTexts().contains(QStringLiteral("下载失败：下载失败（404）")));
    }
    void shareNeedsSomething() {
        Fixture f;
        // With neither data nor url, share is not called and a toast reports that there is nothing
        // to share.
        f.actions->share({{"name", "a.png"}});
        QVERIFY(f.shared.isEmpty());
        QVERIFY(f.toastTexts().contains(QStringLiteral("没有可分享的内容")));
        // Inline data is shared with an empty URL and a fixed title.
        f.actions->share({{"name", "a.png"}, {"data", "AAAA"}});
        QCOMPARE(f.shared.last(), QStringLiteral("AAAA|a.png||分享内容"));
        // A relative url is resolved against baseUrl and shared with empty data.
        f.actions->share({{"name", "r.pdf"}, {"url", "/api/conversations/c/files/r.pdf"}});
        QCOMPARE(f.shared.last(), QStringLiteral("|r.pdf|http://127.0.0.1:9/api/conversations/c/files/r.pdf|分享内容"));
    }

    // Media plays in the player window: a local file where it is; a service file from a private
    // copy of the fetched bytes, typed by the item (else the fetched type); a failed fetch is a toast;
    // a preview of service media goes the same way.
    void playMediaOpensThePlayer() {
        // Fixture supplies only its toasts and fetch record here; a separate MessageActions is
        // built from its own Services.
        Fixture f;
        QStringList opened;
        QList<QUrl> sources;
        // Only toasts, baseUrl, fetch and openMedia are set; the store, confirm and save hooks are
        // left unset.
        MessageActions::Services s;
        s.toasts = &f.toasts;
        s.baseUrl = "http://127.0.0.1:9/";
        s.fetch = [&f](const QUrl& url, QObject*, std::function<void(Result<FetchedContent>)> done) {
            f.fetched << url.toString();
            if (f.fetchFails) return done(ApiError{404, QStringLiteral("下载失败（404）")});
            // Answers with "RIFF-bytes" typed audio/x-wav.
            done(FetchedContent{"RIFF-bytes", "audio/x-wav"});
        };
        // Records filename|mimeType for each player opening, and the src URL it was given.
        s.openMedia = [&](const QVariantMap& p) {
            opened << p.value("filename").toString() + u'|' + p.value("mimeType").toString();
            sources << QUrl(p.value("src").toString());
        };
        MessageActions actions(s);
        actions.playMedia({{"name", "a.mp4"}, {"mime", "video/mp4"}, {"url", "file:///tmp/a.mp4"}});
        QCOMPARE(opened, QStringList{"a.mp4|video/mp4"});
        QCOMPARE(sources.last(), QUrl("file:///tmp/a.mp4"));
        QVERIFY(f.fetched.isEmpty());

        actions.playMedia({{"name", "配乐.wav"}, {"url", "/api/conversations/c/files/x.wav"}});
        // Waits for the second opening in case it arrives through the event loop.
        QTRY_COMPARE(opened.size(), 2);
        QCOMPARE(f.fetched, QStringList{"http://127.0.0.1:9/api/conversations/c/files/x.wav"});
        // The item has no MIME, so the fetched type is used.
        QCOMPARE(opened.last(), QStringLiteral("配乐.wav|audio/x-wav"));
        // The player gets a local file, the private copy, whose bytes match the fetched content;
        // the test deletes it afterwards.
        QVERIFY(sources.last().isLocalFile());
        QFile copy(sources.last().toLocalFile());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("RIFF-bytes"));
        copy.remove();

        f.fetchFails = true;
        // The fetch fails: the player is not opened (the count stays 2), and a toast with an
        // opening-failed prefix appears.
        actions.playMedia({{"name", "b.wav"}, {"url", "http://127.0.0.1:9/b.wav"}});
        QCOMPARE(opened.size(), 2);
        QVERIFY(f.toastTexts().contains(QStringLiteral("打开失败：下载失败（404）")));

        // Previewing service media (a card or tile click) plays it from a private copy too.
        f.fetchFails = false;
        // Preview of service media fetches into a local copy like playMedia, and the item's
        // video/mp4 wins over the fetched audio/x-wav.
        actions.preview({{"name", "片段.mp4"}, {"mime", "video/mp4"}, {"url", "/api/conversations/c/files/v.mp4"}});
        QTRY_COMPARE(opened.size(), 3);
        QCOMPARE(opened.last(), QStringLiteral("片段.mp4|video/mp4"));
        QVERIFY(sources.last().isLocalFile());
        QFile::remove(sources.last().toLocalFile());
    }

    void fileViewSizeFromInlineData() {
        Fixture f;
        // Eight Base64 characters give 8 / 4 × 3 = 6 bytes, so the size comes from the data
        // length.
        const QVariantMap v = f.actions->fileView({{"filename", "a.7z"}, {"mimeType", ""}, {"data", QString(8, 'A')}});
        QCOMPARE(v.value("size").toLongLong(), 6);
        // The .7z name is flagged as an archive while its kind stays file.
        QVERIFY(v.value("archive").toBool());
        QCOMPARE(v.value("kind").toString(), QStringLiteral("file"));
        // With no mimeType, the .mp4 name gives the video kind, and the url marks it as remote.
        const QVariantMap video = f.actions->fileView({{"filename", "v.mp4"}, {"url", "http://h/v.mp4"}});
        QCOMPARE(video.value("kind").toString(), QStringLiteral("video"));
        QVERIFY(video.value("remote").toBool());
    }
};

// The gallery of a message's pictures: in order, unnamed ones numbered by position, nothing when
// the clicked picture is not among them.
void TestMessageActions::messageImages_data() {
    QTest::addColumn<QVariantList>("images");
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<int>("index");  // -1: no gallery
    QTest::addColumn<QStringList>("names");
    // Four entries; the one with an empty src is dropped, so three images remain and positions are
    // counted among them.
    const QVariantList three{QVariantMap{{"src", "a"}, {"name", "架构图.png"}}, QVariantMap{{"src", ""}},
                             QVariantMap{{"src", "b"}}, QVariantMap{{"src", "c"}, {"name", "c.jpg"}}};
    // Clicking b gives index 1, and the unnamed b is labelled with its 1-based position, 2.
    QTest::newRow("second of three") << three << "b" << 1 << QStringList{"架构图.png", "图片 2", "c.jpg"};
    QTest::newRow("first") << three << "a" << 0 << QStringList{"架构图.png", "图片 2", "c.jpg"};
    // A src that is not in the list, an empty click or no images all give an empty map rather than
    // a gallery.
    QTest::newRow("not among them") << three << "z" << -1 << QStringList{};
    QTest::newRow("nothing clicked") << three << "" << -1 << QStringList{};
    QTest::newRow("no pictures") << QVariantList{} << "a" << -1 << QStringList{};
}

void TestMessageActions::messageImages() {
    QFETCH(QVariantList, images);
    QFETCH(QString, clicked);
    QFETCH(int, index);
    QFETCH(QStringList, names);
    // Returns a map with index and items, or an empty map when there is no gallery.
    const QVariantMap group = MessageActions::collectMessageImages(images, clicked);
    if (index < 0) {
        QVERIFY(group.isEmpty());
        return;
    }
    QCOMPARE(group.value("index").toInt(), index);
    QStringList got;
    // Collects the display names in gallery order.
    for (const QVariant& item : group.value("items").toList()) got << item.toMap().value("name").toString();
    QCOMPARE(got, names);
}

QTEST_MAIN(TestMessageActions)
#include "tst_messageactions.moc"
