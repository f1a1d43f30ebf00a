// Streaming throughput: "text_delta" frames of 8 characters dispatched into one streaming message
// of the current conversation, with the message model attached to a listener as a view would be.
// Reports the time per frame and checks that it does not grow with the message's length.
#include "BenchMemory.h"
#include "chat/conversations/ConversationStore.h"
#include "chat/turn/FrameDispatcher.h"
#include "chat/messages/MessageListModel.h"
#include "core/Clock.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <benchmark/benchmark.h>

using namespace lumova;

namespace {


// A store whose service answers nothing (the conversation is local).
ServiceRequest silentService() {
    return [](const QString&, const QString&, const QJsonValue&, QObject*,
              std::function<void(JsonResult)>) {};
}

QJsonObject delta(const QString& text) {
    return QJsonObject{{"type", "message_update"},
                       {"assistantMessageEvent",
                        QJsonObject{{"type", "text_delta"}, {"delta", text}}}};
}

// range(0) frames per iteration, appended to one message that keeps growing across iterations.
void BM_TextDeltas(benchmark::State& state) {
    SystemClock clock;
    ConversationStore store(silentService(), nullptr, nullptr, &clock);
    const QString conv = store.createConversation();
    ChatMessage reply = ConversationStore::placeholder(QStringLiteral("waiting-1"), conv, clock.nowMs());
    store.addMessage(reply);
    store.streaming().set(conv, reply.id);
    FrameDispatcher dispatcher({&store, &clock, nullptr, {}, {}, {}});
    long changes = 0;
    QObject::connect(store.messageModel(), &QAbstractItemModel::dataChanged, [&changes] { ++changes; });
    const QJsonObject frame = delta(QStringLiteral("数据分析abcd"));
    const long before = rssKiB();
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i) dispatcher.handleFrame(frame, conv);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["dataChanged_per_frame"] = double(changes) / double(state.iterations() * state.range(0));
    state.counters["message_MiB"] =
        double(store.message(reply.id)->content.size()) * 2 / (1024.0 * 1024.0);
    state.counters["rss_growth_MiB"] = double(rssKiB() - before) / 1024.0;
}
BENCHMARK(BM_TextDeltas)->Arg(100'000)->Iterations(10)->Unit(benchmark::kMillisecond);

// Memory of one conversation holding 10,000 messages.
void BM_Conversation10000(benchmark::State& state) {
    SystemClock clock;
    for (auto _ : state) {
        const long before = rssKiB();
        ConversationStore store(silentService(), nullptr, nullptr, &clock);
        const QString conv = store.createConversation();
        for (int i = 0; i < state.range(0); ++i) {
            ChatMessage m;
            m.id = QStringLiteral("m_%1").arg(i);
            m.conversationId = conv;
            m.role = i % 2 ? QStringLiteral("assistant") : QStringLiteral("user");
            m.content = i % 2 ? QStringLiteral("好的，以下是第 %1 段的要点：\n1. 背景\n2. 结论\n3. 下一步").arg(i)
                              : QStringLiteral("请帮我把第 %1 段整理成要点。").arg(i);
            m.status = QStringLiteral("delivered");
            m.timestamp = 1'700'000'000'000 + i;
            store.addMessage(std::move(m));
        }
        state.counters["rss_growth_MiB"] = double(rssKiB() - before) / 1024.0;
        benchmark::DoNotOptimize(store.messageModel()->rowCount());
    }
}
BENCHMARK(BM_Conversation10000)->Arg(10'000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
