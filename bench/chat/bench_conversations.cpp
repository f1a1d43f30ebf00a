// Loading and ordering 5,000 conversations, and adding a 50-message page above a 10,000-message
// history, through the real store and its models. The service is a function that answers at once
// with prepared JSON, so only the client's work is measured.
#include "BenchMemory.h"
#include "chat/conversations/ConversationStore.h"
#include "core/Clock.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

using namespace lumova;

namespace {


// Builds n conversation records from a fixed seed (42), so every run gets the same list, with
// updatedAt values scattered rather than already in order.
QJsonArray conversationRecords(int n) {
    QRandomGenerator rng(42);
    QJsonArray out;
    for (int i = 0; i < n; ++i) {
        // updatedAt is in milliseconds: a random whole second below 10,000,000 is multiplied by
        // 1000 and added to the base, e.g. 1234 gives 1,700,001,234,000.
        const qint64 updated = 1'700'000'000'000 + qint64(rng.bounded(10'000'000)) * 1000;
        // bounded(20) == 0 holds for about one record in twenty, so about 250 of 5,000 are pinned;
        // only those get a pinnedAt, the rest a null.
        const bool pinned = rng.bounded(20) == 0;
        // The id is i in hex padded to 8 digits, e.g. i = 255 gives "c_000000ff". createdAt is one
        // hour (3,600,000 ms) before updatedAt, and messageCount cycles through 1 to 40.
        out.append(QJsonObject{{"id", QStringLiteral("c_%1").arg(i, 8, 16, QLatin1Char('0'))},
                               {"title", QStringLiteral("第 %1 个对话：季度销售数据分析").arg(i)},
                               {"createdAt", double(updated - 3'600'000)},
                               {"updatedAt", double(updated)},
                               {"messageCount", 1 + i % 40},
                               {"pinned", pinned},
                               {"pinnedAt", pinned ? QJsonValue(double(updated)) : QJsonValue()},
                               {"todos", QJsonValue()},
                               {"subtasks", QJsonValue()}});
    }
    return out;
}

// Messages numbered [from, to), oldest first, alternating user and assistant.
QJsonArray messages(int from, int to) {
    QJsonArray out;
    for (int i = from; i < to; ++i) {
        // Even indexes are user messages. Ids and timestamps both rise with i, e.g. i = 999,990
        // gives id "m_1999990" and a timestamp 999,990 s after the base.
        const bool user = i % 2 == 0;
        out.append(QJsonObject{{"id", QStringLiteral("m_%1").arg(i + 1'000'000)},
                               {"role", user ? "user" : "assistant"},
                               {"content", user ? QStringLiteral("请帮我把第 %1 段整理成要点。").arg(i)
                                                : QStringLiteral("好的，以下是第 %1 段的要点：\n1. 背景\n2. 结论\n3. 下一步").arg(i)},
                               {"timestamp", double(1'700'000'000'000 + qint64(i) * 1000)}});
    }
    return out;
}

// Answers every call at once: the list, the newest history page, older pages from a counter.
struct InstantService {
    QJsonArray list;
    int historySize = 0;
    // It starts at 1,000,000 - historySize when the newest page is served, and each older page
    // moves it down by 50.
    int oldest = 0;  // index of the oldest message handed out so far

    // The returned function captures this, so the service must outlive every store given it. done
    // runs inside the call itself, before the request returns.
    ServiceRequest request() {
        return [this](const QString&, const QString& path, const QJsonValue&, QObject*,
                      std::function<void(JsonResult)> done) {
            if (path.startsWith(QLatin1String("/api/conversations?")) || path == QLatin1String("/api/conversations")) {
                done(QJsonValue(QJsonObject{{"conversations", list}}));
            } else if (path.contains(QLatin1String("before="))) {
                // An older page is the 50 messages just below the oldest handed out. With
                // historySize 10,000 the newest page is [990,000, 1,000,000) and the first older
                // page is [989,950, 990,000). hasMore stays true.
                const int from = oldest - 50;
                oldest = from;
                done(QJsonValue(QJsonObject{{"messages", messages(from, from + 50)}, {"hasMore", true}}));
            } else {
                // Any other path counts as the newest history page and resets the counter.
                oldest = 1'000'000 - historySize;
                done(QJsonValue(QJsonObject{{"messages", messages(oldest, 1'000'000)}, {"hasMore", true}}));
            }
        };
    }
};

// A fresh store is built and loaded in each iteration. rssKiB reports the current size, not the
// peak, so the highest value seen after any iteration is kept.
void BM_LoadAndOrder5000(benchmark::State& state) {
    SystemClock clock;
    InstantService service;
    service.list = conversationRecords(int(state.range(0)));
    const long before = rssKiB();
    long after = 0;
    for (auto _ : state) {
        ConversationStore store(service.request(), nullptr, nullptr, &clock);
        store.loadConversations();
        benchmark::DoNotOptimize(store.conversations().size());
        after = std::max(after, rssKiB());
    }
    state.counters["rss_growth_KiB"] = double(after - before);
}
BENCHMARK(BM_LoadAndOrder5000)->Arg(5000)->Unit(benchmark::kMillisecond);

// Only loadOlderMessages is timed. Building the store, the first load and the teardown run with
// the timer paused.
void BM_OlderPageOn10000(benchmark::State& state) {
    SystemClock clock;
    InstantService service;
    service.list = QJsonArray{QJsonObject{{"id", "c_long"}, {"title", "长对话"}, {"updatedAt", 1.0}, {"messageCount", 20000}}};
    service.historySize = int(state.range(0));
    long resets = 0, growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<ConversationStore>(service.request(), nullptr, nullptr, &clock);
        // growth covers only the first load, so it is the memory of the history. It keeps the last
        // iteration's value.
        const long before = rssKiB();
        store->loadConversations();  // makes "c_long" current and loads its 10,000 messages
        growth = rssKiB() - before;
        // Connected after the first load, so only resets from the older page onward are counted.
        // The counter totals them over all iterations.
        QObject::connect(store->messageModel(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
        state.ResumeTiming();
        store->loadOlderMessages(QStringLiteral("c_long"));
        benchmark::DoNotOptimize(store->messageModel()->rowCount());
        state.PauseTiming();
        // One page must add exactly 50 rows, e.g. 10,000 + 50 = 10,050; otherwise the run is
        // marked failed.
        if (store->messageModel()->rowCount() != service.historySize + 50) state.SkipWithError("page not added");
        store.reset();
        state.ResumeTiming();
    }
    state.counters["model_resets"] = double(resets);
    state.counters["history_rss_KiB"] = double(growth);
}
BENCHMARK(BM_OlderPageOn10000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
