// Streaming Markdown replies into the real views, software rendering, simulated time.
//
//   a) a 200 KB reply with 10 code blocks and 3 charts in 10-character deltas into one
//      MarkdownView: the parse-and-layout cost of the whole stream against laying out the final
//      text once, and the frame times while it streams;
//   b) the whole message list of a conversation with 2,000 older messages while a 100 KB reply
//      streams at 200 deltas/s: frame times and resident memory;
//   c) opening a conversation of 2,000 messages: time from the history's reply to the first frame
//      of its last page, then scrolling through all of it to the top, 120 px a frame.
//
// Time is simulated: deltas arrive at 200 per second and a frame is drawn every 1/60 s; the parse
// throttle runs on the same simulated clock. A frame's time is the wall time the GUI thread spends
// on it: applying the deltas that arrived, the events they cause (re-parses, delegate updates)
// and drawing the frame (grabWindow: polish, sync, software render). A frame time under 16.7 ms
// means the real program keeps up at 60 Hz.
//
// Usage: bench_markdown_stream [a|b|c|all] [--frames-dir DIR]
#include "../chat/BenchMemory.h"
#include "FakeClock.h"
#include "chat/conversations/ConversationStore.h"
#include "chat/messages/MessageFormat.h"
#include "chat/markdown/MessageMarkdown.h"
#include "chat/conversations/SidebarState.h"
#include "core/AuthStorage.h"
#include "core/AuthStore.h"
#include "core/KeyValueStore.h"
#include "core/SecretStore.h"
#include "core/SystemAppearance.h"
#include "settings/ThemeStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cstdio>

Q_IMPORT_QML_PLUGIN(Lumova_CorePlugin)
Q_IMPORT_QML_PLUGIN(Lumova_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_ChartsPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_ChatPlugin)

using namespace lumova;
using lumova::test::FakeClock;

namespace {

constexpr double kDeltasPerSecond = 200;
constexpr double kFrameMs = 1000.0 / 60;
constexpr int kDelta = 10;

QString chart(int i) {
    static const char* types[] = {"bar", "line", "pie"};
    const QString type = QLatin1String(types[i % 3]);
    if (type == QLatin1String("pie"))
        return QStringLiteral("```echarts\n{\n  \"title\": { \"text\": \"来源占比\" },\n  \"legend\": { \"bottom\": 0 },\n"
                              "  \"series\": [{ \"type\": \"pie\", \"radius\": [\"40%\", \"70%\"],\n"
                              "    \"data\": [{ \"value\": 42, \"name\": \"搜索\" }, { \"value\": 27, \"name\": \"社交\" },\n"
                              "             { \"value\": 18, \"name\": \"广告\" }, { \"value\": 13, \"name\": \"推荐\" }] }]\n}\n```\n\n");
    return QStringLiteral("```echarts\n{\n  \"title\": { \"text\": \"季度数据 %1\" },\n  \"legend\": { \"data\": [\"2023\", \"2024\"] },\n"
                          "  \"xAxis\": { \"type\": \"category\", \"data\": [\"Q1\", \"Q2\", \"Q3\", \"Q4\"] },\n"
                          "  \"yAxis\": { \"type\": \"value\", \"name\": \"万元\" },\n"
                          "  \"series\": [{ \"name\": \"2023\", \"type\": \"%2\", \"data\": [320, 410, 180, 95] },\n"
                          "             { \"name\": \"2024\", \"type\": \"%2\", \"data\": [452, 398, 206, 231] }]\n}\n```\n\n")
        .arg(i)
        .arg(type);
}

QString codeBlock(int i) {
    static const char* langs[] = {"python", "sql", "typescript", "bash", "cpp"};
    QString code = QStringLiteral("```%1\n").arg(QLatin1String(langs[i % 5]));
    for (int line = 0; line < 30; ++line)
        code += QStringLiteral("value_%1 = compute(rows[%1], factor=%2)  # 第 %1 行的说明\n").arg(line).arg(i);
    return code + QStringLiteral("```\n\n");
}

// A long answer as agents write it: headings, paragraphs, lists, tables, code and charts.
QString reply(qsizetype targetBytes, int codeBlocks, int charts) {
    QString md = QStringLiteral("# 分析报告\n\n");
    int section = 0, code = 0, chartCount = 0;
    while (md.toUtf8().size() < targetBytes) {
        md += QStringLiteral("## 第 %1 节\n\n").arg(++section);
        md += QStringLiteral("这一节讨论第 %1 个问题。The revenue grew by **%2%** compared with last year, "
                             "while costs stayed *flat*; 详细数据见下表和图表，`metric_%1` 是主要指标。"
                             "我们还对比了不同渠道、不同地区和不同用户群体的表现，结论基本一致。\n\n")
                  .arg(section)
                  .arg(section * 3 % 40);
        md += QStringLiteral("- 要点一：线上渠道增长最快\n  - 直播贡献了主要增量\n  - 商城稳定\n- 要点二：门店下滑\n\n");
        if (section % 4 == 0)
            md += QStringLiteral("| 渠道 | 2023 | 2024 | 变化 |\n|---|---:|---:|---:|\n| 线上 | 320 | 452 | +41%% |\n"
                                 "| 门店 | 410 | 398 | -3%% |\n| 分销 | 180 | 206 | +14%% |\n\n");
        if (section % 3 == 0 && code < codeBlocks) md += codeBlock(code++);
        if (section % 7 == 0 && chartCount < charts) md += chart(chartCount++);
    }
    while (code < codeBlocks) md += codeBlock(code++);
    while (chartCount < charts) md += chart(chartCount++);
    return md;
}

struct Stats {
    QList<double> frames;
    double percentile(double p) const {
        if (frames.isEmpty()) return 0;
        QList<double> s = frames;
        std::sort(s.begin(), s.end());
        return s[std::min<qsizetype>(s.size() - 1, qsizetype(p * double(s.size())))];
    }
    // The median of the first or last tenth of the frames.
    double tenth(bool last) const {
        const qsizetype n = std::max<qsizetype>(1, frames.size() / 10);
        Stats part;
        part.frames = last ? frames.mid(frames.size() - n) : frames.mid(0, n);
        return part.percentile(0.5);
    }
    double max() const { return frames.isEmpty() ? 0 : *std::max_element(frames.begin(), frames.end()); }
    double mean() const {
        double t = 0;
        for (double f : frames) t += f;
        return frames.isEmpty() ? 0 : t / double(frames.size());
    }
};

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// What the application's event loop does between frames. processEvents() alone never runs
// deferred deletions, so items a view destroyed (delegates of blocks merged into a run, rows of an
// older page) would pile up for the whole benchmark and count as the views' memory.
void pump() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A QQuickView with an inline QML scene, not shown: frames are drawn by grabWindow.
bool load(QQuickView& view, const QString& qml, QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("Scene.qml"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(qml.toUtf8());
    f.close();
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl::fromLocalFile(path));
    for (const QQmlError& e : view.errors()) std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
    return view.status() == QQuickView::Ready;
}

QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

// Stores the views read (theme, session), as the composition root makes them.
struct Stores {
    FakeClock clock{1772870400000};
    KeyValueStore kv{QString()};
    MemorySecretStore secrets;
    AuthStore auth{AuthStorage(&kv, QString()), &secrets, &clock};
    FixedAppearance appearance{false};
    ThemeStore themes{&kv, &appearance};
    QList<std::function<void(JsonResult)>> pending;
    ServiceRequest service() {
        return [this](const QString&, const QString&, const QJsonValue&, QObject*,
                      std::function<void(JsonResult)> done) { pending.append(std::move(done)); };
    }
    ConversationStore store{service(), &auth, &kv, &clock};
    SidebarState sidebar{service(), &auth, &kv, &clock};
    MessageFormat format{&clock};
    Stores() {
        themes.setTheme(QStringLiteral("light"));
        auth.setLogin("token", QJsonObject{{"id", "u1"}, {"name", "林小满"}}, QJsonArray{QJsonObject{{"id", "w1"}}});
        auth.selectWorkspace("w1");
        MessageMarkdown::setDefaultClock(&clock);
    }
};

// Streams `text` in kDelta-character pieces at kDeltasPerSecond, drawing a frame every kFrameMs
// of simulated time; `apply` hands the accumulated text (or the new piece) to the view.
Stats stream(QQuickView& view, FakeClock& clock, const QString& text,
             const std::function<void(qsizetype end)>& apply, double* busyMs) {
    Stats stats;
    const double deltaMs = 1000.0 / kDeltasPerSecond;
    double now = 0, nextDelta = 0;
    qsizetype at = 0;
    QElapsedTimer total;
    total.start();
    double busy = 0;
    const qint64 base = clock.nowMs();
    while (at < text.size()) {
        now += kFrameMs;
        QElapsedTimer t;
        t.start();
        while (nextDelta <= now && at < text.size()) {
            at = std::min(text.size(), at + kDelta);
            apply(at);
            nextDelta += deltaMs;
        }
        clock.advance(base + qint64(now) - clock.nowMs());
        pump();
        const double work = ms(t);
        view.grabWindow();
        stats.frames << ms(t);
        busy += work;
    }
    if (busyMs) *busyMs = busy;
    return stats;
}

void benchA(const QString& framesDir) {
    Stores s;
    const QString text = reply(200 * 1024, 10, 3);
    const QString qml = QStringLiteral(
        "import QtQuick\nimport Lumova.Ui\nimport Lumova.Chat\n"
        "Rectangle { width: 680; height: 680; color: Theme.bg\n"
        "  Flickable { anchors.fill: parent; contentHeight: md.height; contentY: Math.max(0, md.height - height)\n"
        "    MarkdownView { id: md; objectName: \"md\"; x: 20; width: 640; maxWidth: 640 } } }\n");

    // Laying out the final text once (finished message: one whole parse), best of 3.
    double once = 1e9, onceFrame = 0;
    for (int run = 0; run < 3; ++run) {
        QTemporaryDir dir;
        QQuickView view;
        if (!load(view, qml, dir)) std::exit(2);
        QQuickItem* md = findItem(view.rootObject(), QStringLiteral("md"));
        QElapsedTimer t;
        t.start();
        md->setProperty("text", text);
        md->property("model").value<MessageMarkdown*>()->flush();  // long texts parse on a worker
        pump();
        const double layout = ms(t);
        view.grabWindow();
        if (layout < once) { once = layout; onceFrame = ms(t); }
    }

    // The model alone (no view): parsing the stream against parsing the final text once.
    double parseOnce = 0, parseStream = 0;
    {
        MessageMarkdown alone;
        alone.setClock(&s.clock);
        QElapsedTimer t;
        t.start();
        alone.setText(text);
        alone.flush();
        parseOnce = ms(t);
    }
    {
        MessageMarkdown alone;
        alone.setClock(&s.clock);
        alone.setStreaming(true);
        QElapsedTimer t;
        t.start();
        QString acc;
        for (qsizetype at = 0; at < text.size(); at += kDelta) {
            acc = text.left(at + kDelta);
            alone.setText(acc);
            s.clock.advance(5);  // 200 deltas a second
        }
        alone.setStreaming(false);
        alone.flush();
        parseStream = ms(t);
    }

    // The same text streamed.
    QTemporaryDir dir;
    QQuickView view;
    if (!load(view, qml, dir)) std::exit(2);
    QQuickItem* md = findItem(view.rootObject(), QStringLiteral("md"));
    md->setProperty("streaming", true);
    auto* model = md->property("model").value<MessageMarkdown*>();
    double busy = 0;
    const Stats frames = stream(view, s.clock, text, [&](qsizetype end) { md->setProperty("text", text.left(end)); }, &busy);
    QElapsedTimer t;
    t.start();
    md->setProperty("streaming", false);  // the final whole parse
    if (model) model->flush();
    pump();
    busy += ms(t);
    if (!framesDir.isEmpty()) view.grabWindow().save(framesDir + QStringLiteral("/bench-a-end.png"));

    std::printf("a) 200 KB reply (%lld chars, %d blocks, %d parses), 10-char deltas at %.0f/s, software rendering\n",
                qlonglong(text.size()), model ? model->count() : -1, model ? model->parseCount() : -1, kDeltasPerSecond);
    std::printf("   model alone: parse once %.1f ms, whole stream %.1f ms = %.2f x\n", parseOnce, parseStream,
                parseStream / parseOnce);
    std::printf("   final text laid out once:      %8.1f ms (with its first frame %.1f ms)\n", once, onceFrame);
    std::printf("   whole stream, parse + layout:  %8.1f ms  = %.2f x once (target <= 3x)\n", busy, busy / once);
    std::printf("   frames: %lld, p50 %.2f ms, p95 %.2f ms (target <= 16 ms), max %.2f ms; median of the first tenth %.2f ms, of the last %.2f ms\n",
                qlonglong(frames.frames.size()), frames.percentile(0.5), frames.percentile(0.95), frames.max(),
                frames.tenth(false), frames.tenth(true));
}

QJsonArray history(int n, qint64 startTs) {
    QJsonArray out;
    for (int i = 0; i < n; ++i) {
        const bool user = i % 2 == 0;
        QString text = user ? QStringLiteral("第 %1 个问题：这份季度报告的重点是什么？").arg(i)
                            : QStringLiteral("## 第 %1 条回复\n\n报告主要有三部分：**收入结构**的变化、成本控制的效果以及下一季度的计划。\n\n"
                                             "- 收入增长 12%%\n- 成本持平\n\n```python\nprint(%1)\n```\n").arg(i);
        out.append(QJsonObject{{"id", QStringLiteral("m%1").arg(i)}, {"role", user ? "user" : "assistant"},
                               {"timestamp", double(startTs + i * 60000)}, {"content", text}});
    }
    return out;
}

// The whole message list in a window, as the chat page shows it.
const char* const kListScene =
    "import QtQuick\nimport Lumova.Ui\nimport Lumova.Chat\n"
    "Rectangle { width: 1000; height: 680; color: Theme.bg\n"
    "  MessageList { anchors.fill: parent } }\n";

// Loads the conversation list: one conversation of `messages` messages, which becomes the current
// one; its history is the next pending request.
void listOneConversation(Stores& s, int messages) {
    s.store.loadConversations();
    const qint64 now = s.clock.nowMs();
    s.pending.takeFirst()(QJsonValue(QJsonObject{{"conversations", QJsonArray{QJsonObject{
        {"id", "c1"}, {"title", "季度报告"}, {"createdAt", double(now - 1e8)}, {"updatedAt", double(now)},
        {"messageCount", messages}}}}}));
}

void benchB(const QString& framesDir) {
    const long rssStart = rssKiB();
    Stores s;
    QTemporaryDir dir;
    QQuickView view;
    if (!load(view, QString::fromLatin1(kListScene), dir)) std::exit(2);
    const qint64 now = s.clock.nowMs();
    const int older = 2000;
    listOneConversation(s, older);
    pump();
    while (!s.pending.isEmpty())
        s.pending.takeFirst()(QJsonValue(QJsonObject{{"messages", history(older, now - older * 60000)}, {"hasMore", false}}));
    pump();
    view.grabWindow();
    const long rssLoaded = rssKiB();

    ChatMessage mine;
    mine.id = "u-new";
    mine.role = "user";
    mine.content = "请把全年的数据整理成一份详细报告";
    mine.timestamp = now;
    s.store.addMessage(mine);
    s.store.addMessage(ConversationStore::placeholder("waiting-1", "c1", now));
    s.store.streaming().set("c1", "waiting-1");
    const QString text = reply(100 * 1024, 5, 2);
    qsizetype sent = 0;
    const Stats frames = stream(view, s.clock, text, [&](qsizetype end) {
        s.store.appendStreamChunk("waiting-1", text.mid(sent, end - sent));
        sent = end;
    }, nullptr);
    if (!framesDir.isEmpty()) view.grabWindow().save(framesDir + QStringLiteral("/bench-b-end.png"));
    const long rssEnd = rssKiB();
    view.engine()->collectGarbage();
    pump();
#ifdef __GLIBC__
    malloc_trim(0);  // what is still in use, without the allocator's free pages
#endif
    const long rssAfterGc = rssKiB();
    std::printf("b) message list, %d older messages loaded, 100 KB reply (%lld chars) at %.0f deltas/s of %d chars\n",
                older, qlonglong(text.size()), kDeltasPerSecond, kDelta);
    std::printf("   frames: %lld, p50 %.2f ms, p95 %.2f ms (target <= 16 ms), max %.2f ms; median of the first tenth %.2f ms, of the last %.2f ms\n",
                qlonglong(frames.frames.size()), frames.percentile(0.5), frames.percentile(0.95), frames.max(),
                frames.tenth(false), frames.tenth(true));
    std::printf("   resident memory: %.1f MiB at start, %.1f MiB with the list loaded, %.1f MiB after the reply (target <= 120 MiB)\n",
                rssStart / 1024.0, rssLoaded / 1024.0, rssEnd / 1024.0);
    std::printf("   after a QML garbage collection and returning free heap pages: %.1f MiB\n", rssAfterGc / 1024.0);
}

void benchC(const QString& framesDir) {
    Stores s;
    QTemporaryDir dir;
    QQuickView view;
    if (!load(view, QString::fromLatin1(kListScene), dir)) std::exit(2);
    view.grabWindow();  // the empty page is on screen before the conversation opens
    auto* list = findItem(view.rootObject(), QStringLiteral("messageList"));
    if (!list) std::exit(2);
    const qint64 now = s.clock.nowMs();
    const int n = 2000;
    listOneConversation(s, n);
    pump();
    const QJsonValue reply(QJsonObject{{"messages", history(n, now - n * 60000)}, {"hasMore", false}});
    auto atEnd = [&] { return list->property("distanceToBottom").toDouble() < 1.0; };

    // The history's reply to the first frame that shows the last page.
    QElapsedTimer t;
    t.start();
    while (!s.pending.isEmpty()) s.pending.takeFirst()(reply);
    int opening = 0;
    do {
        pump();
        view.grabWindow();
        ++opening;
    } while (!atEnd() && opening < 20);
    const double open = ms(t);
    const bool settled = atEnd();
    if (!framesDir.isEmpty()) view.grabWindow().save(framesDir + QStringLiteral("/bench-c-open.png"));

    // Scrolling to the top, 120 px a frame, each frame drawn.
    Stats frames;
    const long rssBefore = rssKiB();
    for (int i = 0; i < 50000 && !list->property("atYBeginning").toBool(); ++i) {
        QElapsedTimer f;
        f.start();
        const double top = list->property("originY").toDouble() - list->property("topMargin").toDouble();
        list->setProperty("contentY", std::max(top, list->property("contentY").toDouble() - 120));
        pump();
        view.grabWindow();
        frames.frames << ms(f);
    }
    if (!framesDir.isEmpty()) view.grabWindow().save(framesDir + QStringLiteral("/bench-c-top.png"));
    std::printf("c) opening a conversation of %d messages in the message list (1000 x 680)\n", n);
    std::printf("   history reply to the first frame of the last page: %.1f ms over %d frame(s)%s (target <= 100 ms)\n",
                open, opening, settled ? "" : " (NOT at the end)");
    std::printf("   scrolling to the top, 120 px a frame: %lld frames, p50 %.2f ms, p95 %.2f ms (target <= 16 ms), max %.2f ms\n",
                qlonglong(frames.frames.size()), frames.percentile(0.5), frames.percentile(0.95), frames.max());
    std::printf("   resident memory: %.1f MiB at the end, %.1f MiB at the top\n", rssBefore / 1024.0, rssKiB() / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const QString which = args.value(1, QStringLiteral("all"));
    const qsizetype fd = args.indexOf(QStringLiteral("--frames-dir"));
    const QString framesDir = fd > 0 ? args.value(fd + 1) : QString();
    if (which == QLatin1String("a") || which == QLatin1String("all")) benchA(framesDir);
    if (which == QLatin1String("b") || which == QLatin1String("all")) benchB(framesDir);
    if (which == QLatin1String("c") || which == QLatin1String("all")) benchC(framesDir);
    return 0;
}
