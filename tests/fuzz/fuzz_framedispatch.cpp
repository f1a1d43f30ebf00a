// libFuzzer target: the realtime frame dispatcher over a conversation store. The input is a run of
// frames, one JSON text per line (lines that are no JSON object are skipped), dispatched to one
// conversation with a streaming reply; between frames the fake clock moves on so that tool timers
// and question timeouts fire. Any frame, in any order, must leave the stores consistent.
#include "FakeClock.h"
#include "FuzzSupport.h"
#include "chat/conversations/ConversationStore.h"
#include "chat/turn/FrameDispatcher.h"
#include "core/Toasts.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

using namespace lumova;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char arg0[] = "fuzz";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;

    test::FakeClock clock;
    Toasts toasts(&clock);
    QList<std::function<void(JsonResult)>> pending;
    ConversationStore store(
        [&pending](const QString&, const QString&, const QJsonValue&, QObject*,
                   std::function<void(JsonResult)> done) { pending.append(std::move(done)); },
        nullptr, nullptr, &clock);
    FrameDispatcher::Services services;
    services.store = &store;
    services.clock = &clock;
    services.toasts = &toasts;
    services.send = [](const QJsonObject&, const QString&) {};
    services.broadcast = [](int, const QString&) {};
    services.autoSave = [](const QString&, const QString&, const QString&,
                           std::function<void(const QString&)> done) { done(QString()); };
    FrameDispatcher dispatcher(services);

    store.loadConversations();
    const QJsonObject list{{"conversations", QJsonArray{QJsonObject{
        {"id", "c1"}, {"title", "T"}, {"createdAt", 1.0}, {"updatedAt", 2.0}, {"messageCount", 0}}}}};
    for (auto& done : std::exchange(pending, {})) done(JsonResult(QJsonValue(list)));
    store.setCurrentConversation(QStringLiteral("c1"));
    for (auto& done : std::exchange(pending, {}))
        done(JsonResult(QJsonValue(QJsonObject{{"messages", QJsonArray()}, {"hasMore", false}})));
    ChatMessage waiting = ConversationStore::placeholder("waiting-1", "c1", clock.nowMs());
    waiting.status = "pending";
    store.addMessage(waiting);
    store.streaming().set("c1", "waiting-1");
    store.activeTurns().mark("c1", "ws");

    const QByteArrayView all = lumova::fuzz::bytes(data, size);
    int frames = 0;
    for (qsizetype start = 0; start < all.size() && frames < 256; ++frames) {
        qsizetype end = all.indexOf('\n', start);
        if (end < 0) end = all.size();
        const QJsonDocument doc = QJsonDocument::fromJson(all.sliced(start, end - start).toByteArray());
        start = end + 1;
        if (!doc.isObject()) continue;
        dispatcher.handleFrame(doc.object(), frames % 7 == 6 ? QStringLiteral("c2") : QString());
        clock.advance(1500);
    }
    dispatcher.stopTurn();
    clock.advance(200'000);
    return 0;
}
