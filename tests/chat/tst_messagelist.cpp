// The message list in a scene against a store on a fake service: a long conversation opens at its
// end; a streamed reply changes one row (no reset, no other row re-laid out) and keeps the view at
// the bottom, also when an earlier row grows; scrolled up, the view stays put while the reply
// grows; an older page loads at the
// top without moving the first visible message; the header states and the "正在思考" bubble.
// With LUMOVA_SCREENSHOT_DIR set, the scenes are saved as PNGs in both themes.
#include "ClientFixture.h"
#include "SceneSupport.h"
#include "chat/conversations/ConversationStore.h"
#include "chat/messages/MessageFormat.h"
#include "chat/conversations/SidebarState.h"
#include "core/SystemAppearance.h"
#include "settings/ThemeStore.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

Q_IMPORT_QML_PLUGIN(Lumova_CorePlugin)
Q_IMPORT_QML_PLUGIN(Lumova_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_ChatPlugin)

using namespace lumova;
using lumova::test::ClientBase;
using lumova::test::loadScene;
using lumova::test::saveScreenshot;

namespace {

// Service calls wait until the test answers them.
struct FakeService {
    struct Call {
        QString method, path;
        std::function<void(JsonResult)> done;
    };
    QList<Call> calls;
    ServiceRequest request() {
        return [this](const QString& method, const QString& path, const QJsonValue&, QObject*,
                      std::function<void(JsonResult)> done) { calls.append({method, path, std::move(done)}); };
    }
    bool answer(const QString& prefix, JsonResult result) {
        for (int i = 0; i < calls.size(); ++i) {
            if (calls[i].path.startsWith(prefix)) {
                Call call = calls.takeAt(i);
                call.done(std::move(result));
                return true;
            }
        }
        return false;
    }
    int count(const QString& prefix) const {
        return int(std::count_if(calls.cbegin(), calls.cend(),
                                 [&](const Call& c) { return c.path.startsWith(prefix); }));
    }
};

constexpr qint64 kNow = 1772870400000;  // 2026-03-07 08:00 UTC

// Messages "{prefix}{i}", alternating user and assistant, some long, some with files.
QJsonArray history(const QString& prefix, int n, qint64 startTs) {
    QJsonArray out;
    for (int i = 0; i < n; ++i) {
        const bool user = i % 2 == 0;
        QJsonObject m{{"id", prefix + QString::number(i)},
                      {"role", user ? "user" : "assistant"},
                      {"timestamp", double(startTs + i * 60000)}};
        QString text = user ? QStringLiteral("第 %1 个问题：这份季度报告的重点是什么？").arg(i)
                            : QStringLiteral("第 %1 条回复。").arg(i);
        if (!user && i % 3 == 0)
            text += QStringLiteral("\n\n报告主要有三部分：收入结构的变化、成本控制的效果以及下一季度的计划。"
                                   "每一部分都附有数据表和简短的解释，便于快速浏览。");
        m.insert("content", text);
        if (user && i % 5 == 0)
            m.insert("attachments", QJsonArray{QJsonObject{{"name", "季度报告.pdf"}, {"type", "file"},
                                                           {"mimeType", "application/pdf"}, {"size", 482133}}});
        if (!user && i % 7 == 0)
            m.insert("files", QJsonArray{QJsonObject{{"filename", "summary.xlsx"},
                                                     {"mimeType", "application/vnd.ms-excel"},
                                                     {"data", QString(2000, u'A')}}});
        out.append(m);
    }
    return out;
}

// Delegates are children of the view's items, not of its objects: search the item tree.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

JsonResult page(const QJsonArray& messages, bool hasMore) {
    return QJsonValue(QJsonObject{{"messages", messages}, {"hasMore", hasMore}});
}

struct Scene : ClientBase {
    FixedAppearance appearance;
    ThemeStore themes{&kv, &appearance};
    FakeService service;
    ConversationStore store{service.request(), &auth, &kv, &clock};
    SidebarState sidebar{service.request(), &auth, &kv, &clock};
    MessageFormat format{&clock};
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
    QQuickItem* list = nullptr;

    explicit Scene(const QString& theme) : appearance(theme == u"dark") {
        clock.setNow(kNow);
        themes.setTheme(theme);
        signIn("token", QJsonObject{{"id", "u1"}, {"name", "林小满"}}, QJsonArray{QJsonObject{{"id", "w1"}}}, "w1");
    }

    // Opens conversation "c1" with a first page of `n` messages.
    bool open(int n, bool hasMore, int width = 720, int height = 560) {
        window = loadScene(engine, QStringLiteral(R"(
            import QtQuick
            import Lumova.Ui
            import Lumova.Chat
            Window {
                width: %1; height: %2; visible: true
                color: Theme.bg
                MessageList { anchors.fill: parent }
            })").arg(width).arg(height));
        if (!window) return false;
        list = window->findChild<QQuickItem*>(QStringLiteral("messageList"));
        store.loadConversations();
        QJsonObject record{{"id", "c1"}, {"title", "季度报告"}, {"createdAt", double(kNow - 1e7)},
                           {"updatedAt", double(kNow)}, {"messageCount", n}};
        if (!service.answer("/api/conversations", QJsonValue(QJsonObject{{"conversations", QJsonArray{record}}})))
            return false;
        if (!service.answer("/api/conversations/c1/messages", page(history("m", n, kNow - n * 60000), hasMore)))
            return false;
        return list && QTest::qWaitForWindowExposed(window);
    }
    QQuickItem* message(const QString& id) const {
        QQuickItem* item = findItem(window->contentItem(), QStringLiteral("message-") + id);
        return item && item->isVisible() ? item : nullptr;
    }
    qreal distanceToBottom() const {
        if (qEnvironmentVariableIsSet("LUMOVA_DEBUG_LIST"))
            qDebug() << "contentY" << list->property("contentY") << "contentHeight" << list->property("contentHeight")
                     << "originY" << list->property("originY") << "following" << list->property("following")
                     << "distance" << list->property("distanceToBottom");
        return list->property("distanceToBottom").toReal();
    }
    ulong wheelTime = 1000;
    void wheel(int steps) {  // positive: towards older messages
        const QPointF pos(list->width() / 2, list->height() / 2);
        for (int i = 0; i < std::abs(steps); ++i) {
            QWheelEvent event(pos, list->mapToGlobal(pos), QPoint(), QPoint(0, steps > 0 ? 120 : -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            event.setTimestamp(wheelTime += 40);
            QCoreApplication::sendEvent(window, &event);
            QTest::qWait(10);
        }
        QTest::qWait(400);  // the movement ends
    }
    void save(const QString& name) const { saveScreenshot(window, name); }
    QString text(QQuickItem* item, const char* name) const {
        QQuickItem* child = findItem(item, QString::fromLatin1(name));
        return child && child->isVisible() ? child->property("text").toString() : QString();
    }
};

}  // namespace

class TestMessageList : public QObject {
    Q_OBJECT
private slots:
    void streamingFollowsTheBottom_data() {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void streamingFollowsTheBottom() {
        QFETCH(QString, theme);
        Scene s(theme);
        QVERIFY(s.open(50, true));
        // Opens at the end.
        QTRY_VERIFY(s.message("m49"));
        QTRY_VERIFY(std::abs(s.distanceToBottom()) < 2);
        QCOMPARE(s.text(s.message("m49"), "senderName"), QStringLiteral("Lumova"));
        QCOMPARE(s.text(s.message("m48"), "senderName"), QStringLiteral("林小满"));
        QCOMPARE(s.text(s.message("m49"), "messageTime"),
                 QDateTime::fromMSecsSinceEpoch(kNow - 60000).toString(QStringLiteral("HH:mm")));

        // The user sends; the reply placeholder thinks.
        ChatMessage mine;
        mine.id = "u-new";
        mine.role = "user";
        mine.content = "帮我把报告压缩成一页";
        mine.timestamp = kNow;
        s.store.addMessage(mine);
        s.store.addMessage(ConversationStore::placeholder("waiting-1", "c1", kNow));
        s.store.streaming().set("c1", "waiting-1");
        QTRY_VERIFY(s.message("waiting-1"));
        QQuickItem* reply = s.message("waiting-1");
        QCOMPARE(s.text(reply, "streamStateText"), QStringLiteral("思考中"));
        QVERIFY(findItem(reply, "thinkingBubble")->isVisible());
        QTRY_VERIFY(std::abs(s.distanceToBottom()) < 2);
        s.save("messages-thinking-" + theme);

        // Deltas: one row changes, nothing resets, the view stays at the bottom.
        QAbstractItemModel* model = s.store.messageModel();
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
        QQuickItem* older = s.message("m49");
        const qreal olderHeight = older->height();
        for (int i = 0; i < 120; ++i) {
            s.store.appendStreamChunk("waiting-1", i % 15 == 14 ? QStringLiteral("\n\n") : QStringLiteral("一页摘要的内容，"));
            if (i % 10 == 0) QTest::qWait(5);
        }
        QTRY_VERIFY(std::abs(s.distanceToBottom()) < 2);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserts.count(), 0);
        for (const QList<QVariant>& change : changes) {
            QCOMPARE(change.at(0).toModelIndex().row(), 50 + 1);
            QCOMPARE(change.at(2).value<QList<int>>(), QList<int>{MessageListModel::ContentRole});
        }
        QCOMPARE(older->height(), olderHeight);
        QCOMPARE(s.text(reply, "streamStateText"), QStringLiteral("生成中"));
        QVERIFY(!findItem(reply, "thinkingBubble")->isVisible());
        QVERIFY(findItem(reply, "streamCaret")->isVisible());
        s.save("messages-streaming-" + theme);

        // Scrolled up, the view no longer follows and stays where the user put it.
        // Wheel scrolling is velocity based, so a loaded machine scrolls less per notch: enough
        // notches to leave the follow zone for certain.
        s.wheel(8);
        QTRY_VERIFY(!s.list->property("moving").toBool());
        QVERIFY(!s.list->property("following").toBool());
        const qreal contentY = s.list->property("contentY").toReal();
        for (int i = 0; i < 40; ++i) s.store.appendStreamChunk("waiting-1", QStringLiteral("更多内容，"));
        QTest::qWait(50);
        QCOMPARE(s.list->property("contentY").toReal(), contentY);

        // Scrolling back near the bottom follows again.
        for (int i = 0; i < 10 && !s.list->property("following").toBool(); ++i) {
            s.wheel(-10);
            QTRY_VERIFY(!s.list->property("moving").toBool());
        }
        QTRY_VERIFY(s.list->property("following").toBool());
        s.store.appendStreamChunk("waiting-1", QStringLiteral("\n最后一段。"));
        QTRY_VERIFY(std::abs(s.distanceToBottom()) < 2);

        // Finished: the caret and the state go.
        s.store.updateMessage("waiting-1", [](ChatMessage& m) { m.isStreaming = false; },
                              {MessageListModel::IsStreamingRole});
        QTRY_VERIFY(!findItem(reply, "streamCaret")->isVisible());
        QCOMPARE(s.text(reply, "streamStateText"), QString());
    }

    // A row above the last one grows (a picture loads in the previous message) while the view
    // follows: the view stays at the bottom.
    void earlierRowGrowingKeepsTheBottom() {
        Scene s(QStringLiteral("light"));
        QVERIFY(s.open(12, false));
        QTRY_VERIFY(s.message("m11"));
        QTRY_VERIFY(std::abs(s.distanceToBottom()) < 2);
        QQuickItem* earlier = s.message("m10");
        QVERIFY(earlier);
        const qreal before = earlier->height();
        s.store.updateMessage("m10", [](ChatMessage& m) {
            for (int i = 0; i < 12; ++i) m.content += QStringLiteral("\n\n补充的一段说明，让这条消息明显变高。");
        }, {MessageListModel::ContentRole});
        QTRY_VERIFY(earlier->height() > before + 100);
        QTRY_VERIFY(std::abs(s.distanceToBottom()) < 2);
    }

    void olderPageKeepsTheFirstVisibleMessage() {
        Scene s(QStringLiteral("light"));
        QVERIFY(s.open(50, true));
        QTRY_VERIFY(s.message("m49"));
        // Near the top: exactly one older page is asked for.
        s.wheel(200);
        s.distanceToBottom();
        QTRY_COMPARE(s.service.count("/api/conversations/c1/messages?limit=50&before=m0"), 1);
        QVERIFY(s.list->findChild<QQuickItem*>("olderSpinner")->isVisible());
        s.wheel(2);
        QCOMPARE(s.service.count("/api/conversations/c1/messages"), 1);

        QQuickItem* first = nullptr;
        for (int i = 0; i < 50 && !first; ++i) {
            QQuickItem* item = s.message("m" + QString::number(i));
            if (item && item->y() + item->height() > s.list->property("contentY").toReal()) first = item;
        }
        QVERIFY(first);
        const QString firstId = first->objectName();
        const qreal before = first->mapToItem(s.list, QPointF()).y();

        QVERIFY(s.service.answer("/api/conversations/c1/messages", page(history("o", 50, kNow - 1e8), true)));
        QTest::qWait(50);
        QQuickItem* again = findItem(s.window->contentItem(), firstId);
        QVERIFY(again);
        QVERIFY2(std::abs(again->mapToItem(s.list, QPointF()).y() - before) <= 1,
                 qPrintable(QStringLiteral("moved from %1 to %2").arg(before).arg(again->mapToItem(s.list, QPointF()).y())));
        QCOMPARE(s.store.messageModel()->rowCount(), 100);
        QVERIFY(!s.list->property("following").toBool());
        QTRY_VERIFY(!s.list->findChild<QQuickItem*>("olderSpinner")->isVisible());
        s.save("messages-paged");

        // A page that lands while the wheel still turns asks for no second one in the same
        // movement; the next approach to the top asks again.
        const int asked = s.service.count("/api/conversations/c1/messages");
        s.list->setProperty("contentY", s.list->property("originY").toReal());
        QTest::qWait(50);
        QCOMPARE(s.service.count("/api/conversations/c1/messages"), asked + 1);
        QVERIFY(s.service.answer("/api/conversations/c1/messages", page(history("p", 50, kNow - 2e8), true)));
        s.list->setProperty("pagingArmed", false);  // as if the movement that asked still ran
        s.list->setProperty("contentY", s.list->property("originY").toReal());
        QTest::qWait(100);
        QCOMPARE(s.service.count("/api/conversations/c1/messages"), 0);
        s.wheel(-3);
        s.wheel(400);
        QTRY_COMPARE(s.service.count("/api/conversations/c1/messages"), 1);
    }

    // Delivered pictures sit in fixed grid tiles: shown whole (fitted, never cropped), and small
    // ones at their own size rather than blown up to the tile.
    void deliveredPicturesFitTheirTiles_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSizeF>("painted");
        // Tiles are 200 × 225.
        QTest::addRow("small") << QSize(60, 40) << QSizeF(60, 40);
        QTest::addRow("wide") << QSize(1200, 300) << QSizeF(200, 50);
        QTest::addRow("tall") << QSize(450, 1800) << QSizeF(56.25, 225);
    }
    void deliveredPicturesFitTheirTiles() {
        QFETCH(QSize, picture);
        QFETCH(QSizeF, painted);
        QImage image(picture, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        image.save(&buffer, "PNG");
        Scene s(QStringLiteral("light"));
        QQuickWindow* window = loadScene(s.engine, QStringLiteral(R"(
            import QtQuick
            import Lumova.Chat
            Window {
                width: 300; height: 300; visible: true
                MediaTile { kind: "image"; cover: true; tileWidth: 200; source: "%1" }
            })").arg(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64())));
        QVERIFY(window);
        QQuickItem* tileImage = findItem(window->contentItem(), QStringLiteral("tileImage"));
        QVERIFY(tileImage);
        QTRY_COMPARE(tileImage->property("status").toInt(), 1);  // Image.Ready
        QCOMPARE(tileImage->parentItem()->size(), QSizeF(200, 225));
        const qreal scale = tileImage->scale();
        QCOMPARE(tileImage->property("paintedWidth").toReal() * scale, painted.width());
        QCOMPARE(tileImage->property("paintedHeight").toReal() * scale, painted.height());
    }

    // Narrow and wide windows, for looking at.
    void widths_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<int>("width");
        for (const char* theme : {"light", "dark"})
            for (int width : {1000, 700, 400}) QTest::addRow("%s-%d", theme, width) << theme << width;
    }
    void widths() {
        QFETCH(QString, theme);
        QFETCH(int, width);
        Scene s(theme);
        QVERIFY(s.open(12, false, width - 260 > 360 ? width - 260 : width, 680));
        QTRY_VERIFY(s.message("m11"));
        QQuickItem* bubble = findItem(s.message("m10"), "bubble");
        QVERIFY(bubble->width() <= s.list->width() * 0.8 + 1);
        s.save(QStringLiteral("messages-%1-%2").arg(theme).arg(width));
    }
};

QTEST_MAIN(TestMessageList)
#include "tst_messagelist.moc"
