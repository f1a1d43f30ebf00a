/*
 * Plays a scripted agent for each realtime session: an inbound frame starts, answers, aborts or
 * compacts a turn. Each turn is a list of paced steps. The steps come from a script posted through
 * the control routes or from a scenario chosen by keywords in the user's text. Playing a step
 * sends its frame to the session and mirrors it into the reply that is stored in the
 * ConversationBook when the turn finishes. Question steps and local-file steps pause the turn
 * until an answer, a local_read_response or a timeout appends or inserts the rest. Every Turn
 * timer calls back with the session id, never with the Turn pointer, so a turn that has already
 * ended is simply not found.
 */
#include "AgentScript.h"

#include "ConversationBook.h"
#include "Router.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTimer>

#include <optional>

namespace lumova::service {

namespace {

// Each file frame restarts this quiet period. Frames that arrive less than 80 ms apart join one
// turn, and that turn starts 80 ms after the last of them.
constexpr int kFileGatherMs = 80;      // "file" frames of one message arrive together
// The most frames the control route accepts for one posted script.
constexpr int kMaxScriptFrames = 5000;
// Time-out for a question that is meant to expire. Like every question time-out it is not
// multiplied by the speed factor, so it fires after about 2 s at any speed.
constexpr int kExpireAfterSec = 2;
// User text is cut to this length. Agent content and thinking only stop growing once they reach
// it, so a stored field can pass it by one delta: 199,998 chars plus a 400-char piece gives
// 200,398.
constexpr int kMaxStoredChars = 200'000;
// Not multiplied by the speed factor, so a local read waits five minutes even at speed 0.
constexpr int kLocalWaitSec = 300;  // how long the agent waits for the user's permission to read

// Every literal in this file goes through here, so non-ASCII text is read as UTF-8.
QString s(const char* text) {
    return QString::fromUtf8(text);
}

// Puts the type first and then inserts the members in order. A later member with the same key
// overwrites an earlier one, and a member named "type" would replace the type.
QJsonObject typed(const char* type, std::initializer_list<QPair<QString, QJsonValue>> members = {}) {
    QJsonObject o{{s("type"), s(type)}};
    for (const auto& [key, value] : members) o.insert(key, value);
    return o;
}

// Plain substring test without case, true on the first hit. "errors" matches "error" and "locally"
// matches "local"; an empty word list gives false.
bool mentions(const QString& text, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (text.contains(s(w), Qt::CaseInsensitive)) return true;
    return false;
}

QJsonArray todos(std::initializer_list<QPair<const char*, const char*>> items) {
    QJsonArray list;
    for (const auto& [content, status] : items)
        list.append(QJsonObject{{s("content"), s(content)}, {s("status"), s(status)}});
    return list;
}

// Local time to the minute, for the report header.
QString nowStamp() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The files the scripted agent delivers: small, generated, real formats.
QByteArray markdownReport(const QString& topic) {
    // The topic goes in verbatim, so Markdown in the user's text becomes part of the report. The
    // UTF-8 byte count of the result is what the write tool reports.
    QString md = s("# 调研报告\n\n生成时间：") + nowStamp() + s("\n\n## 主题\n\n") + topic +
                 s("\n\n## 要点\n\n1. 检索了 3 个公开来源，交叉核对了关键数据。\n"
                   "2. 子任务汇总了各来源的结论。\n3. 建议下一步按优先级推进。\n\n"
                   "| 来源 | 结论 | 可信度 |\n|---|---|---|\n| 行业报告 | 增长稳定 | 高 |\n"
                   "| 新闻资讯 | 热度上升 | 中 |\n| 社区讨论 | 需求明确 | 中 |\n");
    return md.toUtf8();
}

// Fixed content that ignores the topic; chosen when the user's text mentions files.
QByteArray csvReport() {
    return s("月份,访问量,转化率\n2024-01,12000,3.2%\n2024-02,13850,3.5%\n2024-03,15210,3.9%\n"
             "2024-04,16003,4.1%\n")
        .toUtf8();
}

// Charts as agents write them: ECharts option documents in ```echarts fences.
QString barChartFence() {
    // Each fence opens with an ```echarts line and ends with the closing fence and a newline, so
    // callers can append prose directly after it.
    return s("```echarts\n"
             "{\n"
             "  \"title\": { \"text\": \"各渠道季度销售额（万元）\" },\n"
             "  \"tooltip\": { \"trigger\": \"axis\" },\n"
             "  \"legend\": { \"data\": [\"2023 年\", \"2024 年\"] },\n"
             "  \"xAxis\": { \"type\": \"category\", \"data\": [\"线上商城\", \"门店\", \"分销\", \"直播\"] },\n"
             "  \"yAxis\": { \"type\": \"value\", \"name\": \"万元\" },\n"
             "  \"series\": [\n"
             "    { \"name\": \"2023 年\", \"type\": \"bar\", \"data\": [320, 410, 180, 95] },\n"
             "    { \"name\": \"2024 年\", \"type\": \"bar\", \"data\": [452, 398, 206, 231] }\n"
             "  ]\n"
             "}\n"
             "```\n");
}

// Two smooth line series over the same six month categories.
QString lineChartFence() {
    return s("```echarts\n"
             "{\n"
             "  \"title\": { \"text\": \"月活跃用户趋势\" },\n"
             "  \"tooltip\": { \"trigger\": \"axis\" },\n"
             "  \"legend\": { \"data\": [\"月活跃用户\", \"付费用户\"] },\n"
             "  \"xAxis\": { \"type\": \"category\", \"boundaryGap\": false,\n"
             "             \"data\": [\"1月\", \"2月\", \"3月\", \"4月\", \"5月\", \"6月\"] },\n"
             "  \"yAxis\": { \"type\": \"value\", \"name\": \"万人\" },\n"
             "  \"series\": [\n"
             "    { \"name\": \"月活跃用户\", \"type\": \"line\", \"smooth\": true, \"data\": [12.0, 13.9, 15.2, 16.0, 17.8, 19.4] },\n"
             "    { \"name\": \"付费用户\", \"type\": \"line\", \"smooth\": true, \"data\": [1.1, 1.3, 1.6, 1.7, 2.1, 2.4] }\n"
             "  ]\n"
             "}\n"
             "```\n");
}

// The four slice values add up to 100, so the tooltip's percentage matches the raw values.
QString pieChartFence() {
    return s("```echarts\n"
             "{\n"
             "  \"title\": { \"text\": \"用户来源占比\", \"left\": \"center\" },\n"
             "  \"tooltip\": { \"trigger\": \"item\", \"formatter\": \"{b}: {d}%\" },\n"
             "  \"legend\": { \"orient\": \"horizontal\", \"bottom\": 0 },\n"
             "  \"series\": [\n"
             "    {\n"
             "      \"name\": \"来源\",\n"
             "      \"type\": \"pie\",\n"
             "      \"radius\": [\"40%\", \"70%\"],\n"
             "      \"data\": [\n"
             "        { \"value\": 42, \"name\": \"自然搜索\" },\n"
             "        { \"value\": 27, \"name\": \"社交媒体\" },\n"
             "        { \"value\": 18, \"name\": \"广告投放\" },\n"
             "        { \"value\": 13, \"name\": \"老用户推荐\" }\n"
             "      ]\n"
             "    }\n"
             "  ]\n"
             "}\n"
             "```\n");
}

// The chart-heavy answer's other forms: [category, value] pairs with marks, dates on a time axis,
// a log axis, a dataset table, stacks and two y axes.
QString pairChartFence() {
    // The x axis lists no categories; they come from the first element of each [category, value]
    // pair. The series also carries an average mark line and a max mark point.
    return s("```echarts\n"
             "{\n"
             "  \"title\": { \"text\": \"年度订单量（万单）\" },\n"
             "  \"tooltip\": { \"trigger\": \"axis\" },\n"
             "  \"xAxis\": { \"type\": \"category\" },\n"
             "  \"yAxis\": { \"type\": \"value\" },\n"
             "  \"series\": [{\n"
             "    \"name\": \"订单量\", \"type\": \"bar\", \"barMaxWidth\": 48,\n"
             "    \"data\": [[\"2020\", 86], [\"2021\", 120], [\"2022\", 150], [\"2023\", 138], [\"2024\", 196]],\n"
             "    \"markLine\": { \"data\": [{ \"type\": \"average\", \"name\": \"平均\" }] },\n"
             "    \"markPoint\": { \"data\": [{ \"type\": \"max\", \"name\": \"最高\" }] }\n"
             "  }]\n"
             "}\n"
             "```\n");
}

// Dates sit on a time axis and are unevenly spaced, so the points keep their real gaps.
QString timeChartFence() {
    return s("```echarts\n"
             "{\n"
             "  \"title\": { \"text\": \"日活跃用户（3 月）\" },\n"
             "  \"tooltip\": { \"trigger\": \"axis\" },\n"
             "  \"xAxis\": { \"type\": \"time\" },\n"
             "  \"yAxis\": { \"type\": \"value\", \"name\": \"万人\" },\n"
             "  \"series\": [{\n"
             "    \"name\": \"日活跃用户\", \"type\": \"line\", \"showSymbol\": false, \"areaStyle\": {},\n"
             "    \"data\": [[\"2024-03-01\", 8.2], [\"2024-03-04\", 9.1], [\"2024-03-08\", 8.7], [\"2024-03-11\", 10.4],\n"
             "             [\"2024-03-15\", 11.0], [\"2024-03-18\", 10.2], [\"2024-03-22\", 12.6], [\"2024-03-25\", 13.1],\n"
             "             [\"2024-03-29\", 12.4], [\"2024-04-01\", 14.0]]\n"
             "  }]\n"
             "}\n"
             "```\n");
}

// The values run from 15 to 520000, which a log y axis keeps readable on one chart.
QString logChartFence() {
    return s("```echarts\n"
             "{\n"
             "  \"title\": { \"text\": \"各产品线请求量（对数坐标）\" },\n"
             "  \"tooltip\": { \"trigger\": \"axis\" },\n"
             "  \"legend\": { \"data\": [\"搜索\", \"推荐\"] },\n"
             "  \"xAxis\": { \"type\": \"category\", \"data\": [\"1月\", \"2月\", \"3月\", \"4月\", \"5月\", \"6月\"] },\n"
             "  \"yAxis\": { \"type\": \"log\", \"name\": \"次/日\" },\n"
             "  \"series\": [\n"
             "    { \"name\": \"搜索\", \"type\": \"line\", \"data\": [120, 860, 4300, 21000, 98000, 520000] },\n"
             "    { \"name\": \"推荐\", \"type\": \"line\", \"data\": [15, 40, 310, 1200, 9800, 33000] }\n"
             "  ]\n"
             "}\n"
             "```\n");
}

// The first dataset row holds the headers. The two bar series carry no data of their own and take
// the two value columns in order.
QString datasetChartFence() {
    return s("```echarts\n"
             "{\n"
             "  \"title\": { \"text\": \"各城市门店营收（万元）\" },\n"
             "  \"tooltip\": { \"trigger\": \"axis\" },\n"
             "  \"legend\": {},\n"
             "  \"dataset\": { \"source\": [\n"
             "    [\"城市\", \"2023 年\", \"2024 年\"],\n"
             "    [\"上海\", 820, 930], [\"北京\", 760, 880], [\"深圳\", 640, 790], [\"杭州\", 420, 560]\n"
             "  ] },\n"
             "  \"xAxis\": { \"type\": \"category\" },\n"
             "  \"yAxis\": {},\n"
             "  \"series\": [{ \"type\": \"bar\" }, { \"type\": \"bar\" }]\n"
             "}\n"
             "```\n");
}

// Horizontal stacked bars with a value x axis and a category y axis. The third series writes its
// points as [value, category] pairs while the others use plain arrays.
QString stackedChartFence() {
    return s("```echarts\n"
             "{\n"
             "  \"title\": { \"text\": \"渠道构成（堆叠，万元）\" },\n"
             "  \"tooltip\": { \"trigger\": \"axis\" },\n"
             "  \"legend\": { \"data\": [\"线上\", \"门店\", \"分销\"] },\n"
             "  \"xAxis\": { \"type\": \"value\" },\n"
             "  \"yAxis\": { \"type\": \"category\", \"data\": [\"一季度\", \"二季度\", \"三季度\", \"四季度\"] },\n"
             "  \"series\": [\n"
             "    { \"name\": \"线上\", \"type\": \"bar\", \"stack\": \"总量\", \"data\": [320, 302, 341, 374] },\n"
             "    { \"name\": \"门店\", \"type\": \"bar\", \"stack\": \"总量\", \"data\": [120, 132, 101, 134] },\n"
             "    { \"name\": \"分销\", \"type\": \"bar\", \"stack\": \"总量\", \"data\": [[220, \"一季度\"], [182, \"二季度\"], [191, \"三季度\"], [234, \"四季度\"]] }\n"
             "  ]\n"
             "}\n"
             "```\n");
}

// The line series uses yAxisIndex 1, so it is drawn against the second, percent-formatted axis.
QString twoAxisChartFence() {
    return s("```echarts\n"
             "{\n"
             "  \"title\": { \"text\": \"销售额与毛利率\" },\n"
             "  \"tooltip\": { \"trigger\": \"axis\" },\n"
             "  \"legend\": { \"data\": [\"销售额\", \"毛利率\"] },\n"
             "  \"xAxis\": { \"type\": \"category\", \"data\": [\"1月\", \"2月\", \"3月\", \"4月\", \"5月\", \"6月\"] },\n"
             "  \"yAxis\": [\n"
             "    { \"type\": \"value\", \"name\": \"万元\" },\n"
             "    { \"type\": \"value\", \"name\": \"毛利率 %\", \"axisLabel\": { \"formatter\": \"{value}%\" } }\n"
             "  ],\n"
             "  \"series\": [\n"
             "    { \"name\": \"销售额\", \"type\": \"bar\", \"data\": [320, 332, 301, 334, 390, 430] },\n"
             "    { \"name\": \"毛利率\", \"type\": \"line\", \"yAxisIndex\": 1, \"smooth\": true, \"data\": [18.2, 19.5, 17.8, 21.0, 22.4, 23.1] }\n"
             "  ]\n"
             "}\n"
             "```\n");
}

// The default turn's answer: a research summary with lists, a table, code in several languages,
// three charts, a picture served by the service and a settings link.
QString researchAnswer(const QString& topic, const QString& filename, const QString& baseUrl) {
    return s("## 调研结果\n\n已完成「") + topic + s("」的调研，报告「") + filename +
           s("」已生成并保存到下载文件夹。\n\n"
             "### 关键发现\n\n"
             "1. **市场规模稳步增长**\n"
             "   - 2024 年整体规模同比增长 *18.6%*\n"
             "   - 线上渠道贡献了超过一半的增量\n"
             "2. **用户结构变化**\n"
             "   - 付费用户占比从 9% 提升到 12%\n"
             "   - 新用户主要来自自然搜索和社交媒体\n"
             "3. **风险提示**\n"
             "   - 门店渠道连续两个季度下滑\n"
             "   - ~~价格战~~ 促销力度仍需观察\n\n"
             "| 来源 | 可信度 | 要点 |\n|---|:---:|---|\n"
             "| 行业报告 | 高 | 市场规模与增速 |\n| 公开数据 | 中 | 区域分布 |\n| 媒体报道 | 中 | 近期动态 |\n\n"
             "### 数据图表\n\n各渠道的销售额对比：\n\n") +
           barChartFence() + s("\n月活跃用户与付费用户的走势：\n\n") + lineChartFence() +
           s("\n用户来源构成：\n\n") + pieChartFence() +
           s("\n下面是数据看板的截图：\n\n![销售看板截图](") + baseUrl +
           s("/static/demo-chart.png)\n\n"
             "### 复算方法\n\n需要复算时，可以用下面的脚本读取报告里的数据：\n\n"
             "```python\nimport csv\n\n"
             "with open(\"数据报表.csv\", encoding=\"utf-8\") as f:\n    rows = list(csv.DictReader(f))\n"
             "print(f\"共 {len(rows)} 行\")\n```\n\n"
             "数据库里的原始订单可以这样汇总：\n\n"
             "```sql\nSELECT channel,\n       DATE_TRUNC('quarter', paid_at) AS quarter,\n"
             "       SUM(amount) / 10000.0 AS revenue_wan\nFROM orders\nWHERE paid_at >= '2023-01-01'\n"
             "GROUP BY channel, quarter\nORDER BY quarter, channel;\n```\n\n"
             "前端看板里的增长率计算：\n\n"
             "```typescript\ninterface Point { month: string; users: number }\n\n"
             "export function growthRate(points: Point[]): number[] {\n"
             "  return points.slice(1).map((p, i) => (p.users - points[i].users) / points[i].users);\n}\n```\n\n"
             "定时导出报表：\n\n"
             "```bash\n# 每天 8 点导出前一天的数据\n0 8 * * * /opt/report/export.sh --date \"$(date -d yesterday +%F)\" >> /var/log/report.log 2>&1\n```\n\n"
             "> 报告默认保存到下载文件夹，保存位置可以在设置里修改。\n\n"
             "[打开设置](lmv://settings/general)\n\n如需调整报告的结构或深度，告诉我即可。");
}

// The chart scenario's answer: nine charts in the forms agents write (lone values, pairs, dates, a log
// axis, a dataset, stacks, two y axes), with short explanations, a picture and a settings link.
QString chartAnswer(const QString& baseUrl) {
    // The nine fences appear in the order their headings are numbered. Lines in the bulleted
    // summary at the top name the first three charts.
    return s("## 数据可视化\n\n根据你提供的数据，我整理了九张图表：\n\n"
             "- **柱状图**：对比各渠道的季度销售额\n"
             "- **折线图**：展示月活跃用户的走势\n"
             "  - 实线为月活跃用户\n  - 另一条为付费用户\n"
             "- **饼图**：展示用户来源构成\n"
             "- 另有年度订单、日活跃用户、请求量、城市营收、渠道构成以及销售额与毛利率六张图\n\n"
             "### 1. 渠道销售额\n\n") +
           barChartFence() + s("\n直播渠道增长最快，同比增长 **143%**。\n\n### 2. 用户趋势\n\n") +
           lineChartFence() + s("\n### 3. 用户来源\n\n") + pieChartFence() +
           s("\n### 4. 年度订单量\n\n数据按 [年份, 订单量] 成对给出，虚线为平均值：\n\n") + pairChartFence() +
           s("\n### 5. 日活跃用户\n\n按日期排列在时间轴上：\n\n") + timeChartFence() +
           s("\n### 6. 请求量\n\n两条产品线相差几个数量级，用对数坐标：\n\n") + logChartFence() +
           s("\n### 7. 城市营收\n\n数据来自一张表（dataset）：\n\n") + datasetChartFence() +
           s("\n### 8. 渠道构成\n\n") + stackedChartFence() +
           s("\n### 9. 销售额与毛利率\n\n左轴为销售额，右轴为毛利率：\n\n") + twoAxisChartFence() +
           s("\n| 指标 | 数值 | 环比 |\n|---|---:|---:|\n| 月活跃用户 | 19.4 万 | +9.0% |\n"
             "| 付费用户 | 2.4 万 | +14.3% |\n| 付费率 | 12.4% | +0.6 pct |\n\n"
             "同样的图也可以用 Python 生成：\n\n"
             "```python\nimport matplotlib.pyplot as plt\n\n"
             "channels = [\"线上商城\", \"门店\", \"分销\", \"直播\"]\nplt.bar(channels, [452, 398, 206, 231])\n"
             "plt.savefig(\"channels.png\", dpi=150)\n```\n\n"
             "看板导出的静态图：\n\n![渠道销售额](") + baseUrl +
           s("/static/demo-chart.png)\n\n图表的配色跟随外观设置：\n\n[打开设置](lmv://settings/general)\n");
}

}  // namespace

// The state of the one running turn per session. Steps are played in order, starting at next,
// until finish deletes the turn.
struct AgentScript::Turn {
    QString sessionId;
    QList<Step> steps;
    // The index of the step to play next; stateJson reports it as "step".
    int next = 0;
    // Created by schedule on first use and owned by this turn.
    QTimer* timer = nullptr;     // pacing
    // Shared by question steps and local-read steps; onAskTimeout tells the two apart by localId.
    QTimer* askTimer = nullptr;  // question time-out
    // While true, schedule and playNext do nothing; only an answer, a local response or a time-out
    // clears it.
    bool waiting = false;
    // Kept so that a time-out without expiry can pick the first option.
    QStringList options;
    // Taken from the question frame; it is also echoed in the ask_auto_selected frame.
    double askTimeoutSec = 0;
    // When set, a time-out ends the turn with ask_expired instead of choosing an answer.
    bool expire = false;
    // The agent's message as it will be stored.
    QString content;
    // Holds the thinking_delta text, capped like content.
    QString thinking;
    // Tool calls, results and progress text, in the order send saw them.
    QJsonArray events;
    // Downloads delivered during the turn, each with its base64 data.
    QJsonArray files;
    // Set by an error frame; finish then stores no assistant message.
    bool failed = false;
    // The local-files turn: the request waiting for the client's answer, and what came back.
    QString localId;
    // Kind of the pending request, "list" or "read"; it chooses the follow-up branch.
    QString localKind;
    // The path of the last request played: the directory first, then the chosen file.
    QString localPath;
    // The successful listing response, kept so that the final answer can show the directory
    // entries.
    QJsonObject localList;

    // A turn may end inside one of its own timers' timeouts.
    ~Turn() {
        // deleteLater rather than delete, because finish can run inside one of these timers' own
        // timeout slot. The timers have no parent, so this is what frees them.
        if (timer) timer->deleteLater();
        if (askTimer) askTimer->deleteLater();
    }
};

// Keeps references to the realtime server and the book, so both must outlive this object.
AgentScript::AgentScript(RealtimeServer& realtime, ConversationBook& book, QObject* parent)
    : QObject(parent), m_realtime(realtime), m_book(book) {}

// Turns free their timers in their own destructor. Pending file timers have no owner and are
// deleted here directly.
AgentScript::~AgentScript() {
    qDeleteAll(m_turns);
    for (const PendingFiles& p : std::as_const(m_pendingFiles)) delete p.timer;
}

// The factor multiplies every step delay. A 60 ms step waits 30 ms at 0.5 and goes out on the next
// event-loop pass at 0. Values above 100 are cut to 100.
void AgentScript::setSpeed(double factor) {
    m_speed = qBound(0.0, factor, 100.0);
}

// Replaces any script already queued. The next startTurn plays it, and clears it unless repeat is
// set.
void AgentScript::setNextScript(const QJsonArray& frames, bool repeat) {
    m_nextScript = frames;
    m_hasNextScript = true;
    m_repeatScript = repeat;
}

// One entry per running turn: session, waiting flag, next step index and step count.
QJsonObject AgentScript::stateJson() const {
    QJsonArray running;
    for (auto it = m_turns.cbegin(); it != m_turns.cend(); ++it)
        running.append(QJsonObject{{s("sessionId"), it.key()},
                                   {s("waitingForAnswer"), it.value()->waiting},
                                   {s("step"), it.value()->next},
                                   {s("steps"), int(it.value()->steps.size())}});
    // "scripted" reports only whether a script is queued for the next turn.
    return {{s("speed"), m_speed}, {s("scripted"), m_hasNextScript}, {s("turns"), running}};
}

// Marks every running turn inactive before deleting it. Deleting skips finish, so these turns send
// no agent_end and store no reply. Speed goes back to 1.
void AgentScript::reset() {
    // Goes first, because the keys are gone once the turns are cleared.
    for (const QString& id : m_turns.keys()) m_book.setTurnActive(id, false);
    qDeleteAll(m_turns);
    m_turns.clear();
    for (const PendingFiles& p : std::as_const(m_pendingFiles)) delete p.timer;
    m_pendingFiles.clear();
    m_hasNextScript = false;
    m_repeatScript = false;
    m_nextScript = {};
    m_speed = 1.0;
}

// ---- inbound -----------------------------------------------------------------------------------

void AgentScript::handleFrame(RealtimeServer::Connection& conn, const QJsonObject& frame) {
    const QString sessionId = conn.sessionId;
    // Frames from a connection that has no session are ignored.
    if (sessionId.isEmpty()) return;
    const QString type = frame.value(s("type")).toString();
    if (type == QLatin1String("chat")) {
        // A client's message always carries its text; anything else is no message.
        if (!frame.value(s("content")).isString()) return;
        startTurn(sessionId, frame.value(s("content")).toString(), {});
    } else if (type == QLatin1String("file")) {
        // A file frame without a string filename is dropped: no acknowledgement and no restart of
        // the gathering timer.
        if (!frame.value(s("filename")).isString()) return;
        // operator[] creates the session's gathering entry on its first file frame.
        PendingFiles& pending = m_pendingFiles[sessionId];
        const QString name = frame.value(s("filename")).toString();
        const QString mime = frame.value(s("mimeType")).toString();
        QJsonObject attachment{{s("name"), name},
                               {s("type"), mime.startsWith(s("image/")) ? s("image") : s("file")},
                               {s("mimeType"), mime},
                               {s("size"), frame.value(s("size")).toDouble()}};
        // serverPath is copied only when it is a string, so other values never reach the stored
        // message.
        if (frame.value(s("serverPath")).isString())
            attachment.insert(s("serverPath"), frame.value(s("serverPath")));
        pending.attachments.append(attachment);
        // A later description replaces an earlier one, so the last one wins. With none, the text
        // stays empty and the scenario's topic falls back to the file names.
        if (frame.value(s("description")).isString())
            pending.text = frame.value(s("description")).toString();
        // Each file is acknowledged at once, before the turn that uses it starts.
        conn.send(typed("file_received", {{s("filename"), name}}));
        // The timer is made once per gathering and restarted on every frame, which stretches the
        // window.
        if (!pending.timer) {
            pending.timer = new QTimer;
            pending.timer->setSingleShot(true);
            QObject::connect(pending.timer, &QTimer::timeout, this,
                             [this, sessionId] { startPendingFileTurn(sessionId); });
        }
        pending.timer->start(kFileGatherMs);
    } else if (type == QLatin1String("user_answer")) {
        // Reading through QVariant turns a numeric answer into text; an absent answer becomes
        // empty and later the default choice.
        onAnswer(sessionId, frame.value(s("answer")).toVariant().toString(), false);
    } else if (type == QLatin1String("abort")) {
        abort(sessionId);
    } else if (type == QLatin1String("compact_context")) {
        compact(sessionId);
    } else if (type == QLatin1String("local_read_response")) {
        onLocalResponse(sessionId, frame);
    }
}

// Runs from the gathering timer's timeout. It copies the entry before erasing it, and frees the
// timer with deleteLater because the timer is still emitting.
void AgentScript::startPendingFileTurn(const QString& sessionId) {
    const auto it = m_pendingFiles.find(sessionId);
    if (it == m_pendingFiles.end()) return;
    const PendingFiles pending = *it;
    m_pendingFiles.erase(it);
    pending.timer->deleteLater();
    startTurn(sessionId, pending.text, pending.attachments);
}

void AgentScript::startTurn(const QString& sessionId, const QString& text,
                            const QJsonArray& attachments) {
    // A message that arrives while a turn runs ends that turn first.
    if (m_turns.contains(sessionId)) abort(sessionId);

    // A chat message uses contentType "text"; with attachments it is "mixed" if any is an image,
    // otherwise "file".
    QJsonObject user{{s("role"), s("user")}, {s("content"), text.left(kMaxStoredChars)}};
    bool image = false;
    for (const QJsonValue& a : attachments) image = image || a.toObject().value(s("type")) == s("image");
    user.insert(s("contentType"), attachments.isEmpty() ? s("text") : image ? s("mixed") : s("file"));
    if (!attachments.isEmpty()) user.insert(s("attachments"), attachments);
    m_book.appendMessage(sessionId, user);
    m_book.setTurnActive(sessionId, true);

    auto* turn = new Turn;
    turn->sessionId = sessionId;
    // A queued script overrides the keyword scenarios, and a file turn can take it too.
    if (m_hasNextScript) {
        for (const QJsonValue& v : std::as_const(m_nextScript)) {
            // Entries that are not objects are skipped, so the step count can be lower than the
            // posted frame count.
            if (!v.isObject()) continue;
            QJsonObject frame = v.toObject();
            QJsonObject event = frame.value(s("assistantMessageEvent")).toObject();
            // Only text_delta events get the user's text: "You said: {text}" with text "hi" plays
            // as "You said: hi".
            if (event.value(s("type")) == s("text_delta")) {
                event.insert(s("delta"), event.value(s("delta")).toString().replace(s("{text}"), text));
                frame.insert(s("assistantMessageEvent"), event);
            }
            // Script frames are all Send steps 30 ms apart, so a script never waits for an answer.
            // It ends at its agent_end, its error or its last frame.
            turn->steps.append({Step::Send, frame, 30, false});
        }
        if (!m_repeatScript) {
            m_hasNextScript = false;
            m_nextScript = {};
        }
    } else {
        // The keyword scenarios; the local one can also bump the request counter.
        turn->steps = scenario(text, attachments);
    }
    // The old turn, if any, was removed by abort above, so this is the session's only turn.
    m_turns.insert(sessionId, turn);
    schedule(turn);
}

// ---- scenarios ---------------------------------------------------------------------------------

namespace {

// Builds a list of paced steps.
class Steps {
public:
    // The delay is the wait before this frame goes out, not after it; 60 ms unless given.
    void frame(const QJsonObject& f, int delayMs = 60) { out.append({f, delayMs}); }
    // Deltas of 2–6 characters, 20–40 ms apart.
    void deltas(const char* kind, const QString& text) {
        auto* rng = QRandomGenerator::global();
        for (int i = 0; i < text.size();) {
            // bounded(2, 7) draws 2 to 6 and the remainder caps it, so the last piece can be
            // shorter. A 7-char text with a first draw of 6 sends pieces of 6 and 1.
            const int n = qMin(int(text.size()) - i, int(rng->bounded(2, 7)));
            frame(QJsonObject{{s("type"), s("message_update")},
                              {s("assistantMessageEvent"),
                               QJsonObject{{s("type"), s(kind)}, {s("delta"), text.mid(i, n)}}}},
                  int(rng->bounded(20, 41)));
            i += n;
        }
    }
    // Large pieces at a quick pace, for answers of hundreds of kilobytes.
    void sayQuickly(const QString& text, int piece = 400) {
        // A 100,000-char answer becomes 250 frames at 20 ms, about 5 s at speed 1.
        for (qsizetype i = 0; i < text.size(); i += piece)
            frame(QJsonObject{{s("type"), s("message_update")},
                              {s("assistantMessageEvent"),
                               QJsonObject{{s("type"), s("text_delta")}, {s("delta"), text.mid(i, piece)}}}},
                  20);
    }
    void think(const QString& text) { deltas("thinking_delta", text); }
    void say(const QString& text) { deltas("text_delta", text); }
    // The message_start makes send move any earlier text into events, so only the narrated text
    // stays as content.
    void narrate(const QString& text) {
        frame(typed("message_start"), 40);
        say(text);
    }
    void tool(const char* name, const QJsonValue& result, int ticks = 2, const QString& update = {}) {
        // The start waits 120 ms. Then come ticks of progress 400 ms apart with elapsed seconds
        // 1..ticks against a 600 s limit, the optional update text, and the end with the result.
        frame(typed("tool_execution_start", {{s("toolName"), s(name)}}), 120);
        for (int t = 1; t <= ticks; ++t)
            frame(typed("tool_progress", {{s("toolName"), s(name)}, {s("elapsedSec"), t}, {s("limitSec"), 600}}), 400);
        if (!update.isEmpty()) frame(typed("tool_execution_update", {{s("content"), update}}), 150);
        frame(typed("tool_execution_end", {{s("toolName"), s(name)}, {s("result"), result}}), 200);
    }
    void tasks(const QJsonArray& list) { frame(typed("todo_update", {{s("todos"), list}}), 80); }

    // Frames in play order with their delays; callers copy them into steps and clear it.
    QList<QPair<QJsonObject, int>> out;
};

}  // namespace

// The first matching keyword wins, checked in this order: error or credit, chart, stress, local,
// question, else the research turn. A text naming both "chart" and "error" therefore fails.
QList<AgentScript::Step> AgentScript::scenario(const QString& text, const QJsonArray& attachments) const {
    Steps b;
    // Every scenario opens with agent_start and turn_start.
    b.frame(typed("agent_start"), 150);
    b.frame(typed("turn_start"), 30);
    QStringList names;
    for (const QJsonValue& a : attachments) names << a.toObject().value(s("name")).toString();
    // The trimmed text cut to 40 chars; blank text falls back to the attachment names joined, or
    // to a fixed phrase when there are none.
    const QString topic = text.trimmed().isEmpty() ? (names.isEmpty() ? s("你的问题") : names.join(s("、")))
                                                   : text.trimmed().left(40);
    QList<Step> steps;
    // Turns the builder's frames into Send steps. It has to run before an Ask step is appended, or
    // the question would play before the frames that lead to it.
    auto flush = [&] {
        for (const auto& [frame, delay] : std::as_const(b.out)) steps.append({Step::Send, frame, delay, false});
        b.out.clear();
    };

    if (mentions(text, {"错误", "error", "积分", "credit"})) {
        // The credit words are checked again to choose the error: credit words give 452, the rest
        // 504.
        const bool credits = mentions(text, {"积分", "credit"});
        b.think(s("先理解一下需求，再调用模型生成答案。"));
        b.narrate(s("正在处理，请稍候"));
        // playNext finishes the turn at this error frame, and failed keeps the assistant message
        // out of the book.
        b.frame(typed("error", {{s("code"), credits ? 452 : 504},
                                {s("message"), credits ? s("积分余额不足，无法继续使用智能体对话")
                                                       : s("模型响应超时，本次任务已自动终止")}}),
                600);
        flush();
        return steps;
    }

    if (mentions(text, {"图表", "chart"})) {
        b.think(s("用户想看图表。先整理数据，再给出柱状图、折线图和饼图。"));
        b.tasks(todos({{"整理数据", "in_progress"}, {"生成图表", "pending"}}));
        b.tool("read", s("读取了 4 个渠道、6 个月的数据"), 1);
        b.tasks(todos({{"整理数据", "completed"}, {"生成图表", "in_progress"}}));
        b.frame(typed("message_start"), 40);
        // The whole nine-chart answer is streamed in 2–6 char deltas, so this turn is long at
        // speed 1.
        b.say(chartAnswer(m_baseUrl));
        b.tasks(todos({{"整理数据", "completed"}, {"生成图表", "completed"}}));
        b.frame(typed("turn_end"), 30);
        b.frame(typed("agent_end"), 60);
        flush();
        return steps;
    }

    if (mentions(text, {"压力", "stress"})) {
        // Agent output at its worst for a Markdown parser: deep nesting, a table row of 40,000
        // cells, a long unbroken line, a chart option pretty-printed over many lines.
        b.frame(typed("message_start"), 40);
        QString answer = s("压力测试：以下内容专门用来检查界面在极端输出下是否保持流畅。\n\n");
        // 40,000 '>' followed by 40,000 '[' on one line gives the deep nesting.
        answer += QString(40000, u'>') + QString(40000, u'[') + s("\n\n");
        // One table row made of 40,000 "x|" cells.
        answer += s("| 列 | 值 |\n|---|---|\n") + QString(s("x|")).repeated(40000) + s("\n\n");
        answer += s("一行很长的文字：") + QString(s("数据")).repeated(20000) + s("\n\n");
        answer += s("```echarts\n{\n  \"title\": {\"text\": \"压力测试\"},\n  \"xAxis\": {\"type\": \"category\", \"data\": [");
        // 200 category names joined by commas on one line.
        for (int i = 0; i < 200; ++i) answer += (i ? s(", ") : QString()) + s("\"第%1项\"").arg(i);
        answer += s("]},\n  \"yAxis\": {},\n  \"series\": [\n    {\"type\": \"bar\", \"data\": [");
        // 200 bar values, one per line; (i * 37) % 101 keeps each in 0..100, e.g. i = 3 gives 111
        // % 101 = 10.
        for (int i = 0; i < 200; ++i) answer += (i ? s(",\n      ") : QString()) + QString::number((i * 37) % 101);
        answer += s("]}\n  ]\n}\n```\n\n测试完成。");
        // Sent in 400-char pieces, since 2–6 char deltas would make this answer take far too long.
        b.sayQuickly(answer);
        b.frame(typed("turn_end"), 30);
        b.frame(typed("agent_end"), 60);
        flush();
        return steps;
    }

    // Returns at once; the rest of that turn is built from the client's local_read_response.
    if (mentions(text, {"本地", "local"})) return localScenario();

    if (mentions(text, {"问题", "question"})) {
        // With an expire word the question waits 2 s and then ends the turn; otherwise it waits
        // 120 s and then takes the first option.
        const bool expire = mentions(text, {"过期", "expire"});
        b.think(s("这个任务有几种做法，先问一下用户更倾向哪一种。"));
        b.narrate(s("在开始之前，我想先确认一下你的偏好。"));
        flush();
        const QJsonArray options{s("简洁版（一页纸）"), s("详细版（含数据表）"), s("先给大纲")};
        steps.append({Step::Ask,
                      typed("tool_execution_start",
                            {{s("toolName"), s("ask_user")},
                             {s("question"), s("你希望报告做成哪种形式？")},
                             {s("options"), options},
                             {s("timeoutSec"), expire ? kExpireAfterSec : 120}}),
                      200, expire});
        // The Ask is the last step, so onAnswer appends continuation() after it.
        return steps;  // the rest follows the answer
    }

    b.think(s("用户想了解「") + topic + s("」。我需要先检索资料，再整理成报告，最后交付文件。"));
    b.tasks(todos({{"检索相关资料", "in_progress"}, {"整理要点", "pending"}, {"生成报告文件", "pending"}}));
    // Said only when files came with the message.
    if (!names.isEmpty()) b.say(s("已收到文件：") + names.join(s("、")) + s("。"));
    // One question before the work starts; the turn goes on once it is answered.
    b.narrate(s("开始之前，先确认一下报告的篇幅。"));
    flush();
    // A mid-turn question: onAnswer inserts the matching tool_execution_end before the steps below
    // and resumes them.
    steps.append({Step::Ask,
                  typed("tool_execution_start",
                        {{s("toolName"), s("ask_user")},
                         {s("question"), s("报告需要写到多详细？")},
                         {s("options"), QJsonArray{s("完整报告"), s("只要要点")}},
                         {s("timeoutSec"), 120}}),
                  200, false});
    b.narrate(s("我先搜索一下相关资料。"));
    b.tool("web_search",
           QJsonObject{{s("content"), QJsonArray{QJsonObject{{s("type"), s("text")},
                                                              {s("text"), s("找到 3 条相关结果：行业报告、新闻资讯、社区讨论")}}}}},
           3, s("正在检索：") + topic);
    b.tasks(todos({{"检索相关资料", "completed"}, {"整理要点", "in_progress"}, {"生成报告文件", "pending"}}));
    b.frame(typed("subtask", {{s("id"), s("sub-1")}, {s("phase"), s("start")}, {s("description"), s("汇总各来源的结论")}}), 100);
    b.frame(typed("subtask", {{s("id"), s("sub-1")}, {s("phase"), s("progress")}, {s("tool"), s("read")}, {s("detail"), s("读取检索结果")}}), 500);
    b.frame(typed("subtask", {{s("id"), s("sub-1")}, {s("phase"), s("end")}, {s("ok"), true}, {s("summary"), s("已汇总 3 个来源")}}), 500);
    // Context words switch the reported token count to 182400 with suggestCompact on, instead of
    // 12840.
    const bool nearLimit = mentions(text, {"上下文", "context"});
    b.frame(typed("context_status", {{s("tokens"), nearLimit ? 182400 : 12840},
                                     {s("suggestCompact"), nearLimit},
                                     {s("compacting"), false}}), 60);
    b.tasks(todos({{"检索相关资料", "completed"}, {"整理要点", "completed"}, {"生成报告文件", "in_progress"}}));
    b.narrate(s("要点已整理好，接下来写入报告文件。"));
    // File words choose the CSV report and its name and MIME type; otherwise the Markdown report
    // on the topic is used.
    const bool csv = mentions(text, {"文件", "file"});
    const QByteArray bytes = csv ? csvReport() : markdownReport(topic);
    const QString filename = csv ? s("数据报表.csv") : s("调研报告.md");
    // The result reports the real UTF-8 size of the generated bytes.
    b.tool("write", s("Successfully wrote %1 bytes to /data/workspace/out/%2").arg(bytes.size()).arg(filename), 1);
    // Base64 is ASCII, so the Latin-1 conversion keeps it intact; send also stores this frame
    // under files.
    b.frame(typed("file_download", {{s("filename"), filename},
                                    {s("mimeType"), csv ? s("text/csv") : s("text/markdown")},
                                    {s("content"), QString::fromLatin1(bytes.toBase64())},
                                    {s("saveTo"), s("downloads")}}), 150);
    b.tasks(todos({{"检索相关资料", "completed"}, {"整理要点", "completed"}, {"生成报告文件", "completed"}}));
    // This message_start moves all earlier narration into events, so the stored content is only
    // the research answer.
    b.frame(typed("message_start"), 40);
    b.say(researchAnswer(topic, filename, m_baseUrl));
    b.frame(typed("turn_end"), 30);
    b.frame(typed("agent_end"), 60);
    flush();
    return steps;
}

// The tail after an end-of-turn question. It opens with the ask_user result and ends with
// agent_end but has no turn_end.
QList<AgentScript::Step> AgentScript::continuation(const QString& answer) const {
    Steps b;
    b.frame(typed("tool_execution_end", {{s("toolName"), s("ask_user")}, {s("result"), s("用户选择：") + answer}}), 100);
    b.frame(typed("message_start"), 40);
    b.think(s("用户选择了「") + answer + s("」，按这个方向继续。"));
    b.tasks(todos({{"确认报告形式", "completed"}, {"撰写报告", "in_progress"}}));
    b.say(s("好的，按「") + answer + s("」来做。报告的大纲如下：\n\n1. 背景\n2. 关键数据\n3. 建议"));
    b.tasks(todos({{"确认报告形式", "completed"}, {"撰写报告", "completed"}}));
    b.frame(typed("agent_end"), 60);
    QList<Step> steps;
    for (const auto& [frame, delay] : std::as_const(b.out)) steps.append({Step::Send, frame, delay, false});
    return steps;
}

// ---- playing -----------------------------------------------------------------------------------

void AgentScript::schedule(Turn* turn) {
    // Nothing is scheduled while the turn waits or once every step is played.
    if (turn->waiting || turn->next >= turn->steps.size()) return;
    if (!turn->timer) {
        turn->timer = new QTimer;
        turn->timer->setSingleShot(true);
        const QString id = turn->sessionId;
        // Captures the session id, not the turn, so a timeout after the turn ended finds nothing
        // in playNext.
        QObject::connect(turn->timer, &QTimer::timeout, this, [this, id] { playNext(id); });
    }
    // Delay times speed, cut to whole milliseconds: 30 ms at 0.5 gives 15.
    turn->timer->start(int(turn->steps[turn->next].delayMs * m_speed));
}

void AgentScript::send(Turn* turn, const QJsonObject& frame) {
    // Every frame goes to the session first; the rest only updates what finish will store.
    m_realtime.sendToSession(turn->sessionId, frame);
    // What the stored message will hold, as a client would have built it.
    const QString type = frame.value(s("type")).toString();
    if (type == QLatin1String("message_update")) {
        const QJsonObject ev = frame.value(s("assistantMessageEvent")).toObject();
        const QString delta = ev.value(s("delta")).toString();
        // Text counts only below the cap, and a delta of another event type is ignored.
        if (ev.value(s("type")) == s("text_delta") && turn->content.size() < kMaxStoredChars)
            turn->content += delta;
        else if (ev.value(s("type")) == s("thinking_delta") && turn->thinking.size() < kMaxStoredChars)
            turn->thinking += delta;
    } else if (type == QLatin1String("message_start")) {
        // Content said before a new message starts is kept as a tool_progress event unless blank,
        // then cleared.
        if (!turn->content.trimmed().isEmpty())
            turn->events.append(QJsonObject{{s("type"), s("tool_progress")}, {s("content"), turn->content}});
        turn->content.clear();
    } else if (type == QLatin1String("tool_execution_start")) {
        turn->events.append(QJsonObject{{s("type"), s("tool_call")},
                                        {s("content"), QJsonObject{{s("tool_name"), frame.value(s("toolName"))}}}});
    } else if (type == QLatin1String("tool_execution_update")) {
        turn->events.append(QJsonObject{{s("type"), s("tool_progress")}, {s("content"), frame.value(s("content"))}});
    } else if (type == QLatin1String("tool_execution_end")) {
        turn->events.append(QJsonObject{{s("type"), s("tool_result")}, {s("content"), frame.value(s("result"))}});
    } else if (type == QLatin1String("todo_update")) {
        m_book.setTodos(turn->sessionId, frame.value(s("todos")));
    } else if (type == QLatin1String("file_download")) {
        // The base64 content is stored as data, next to its name and MIME type.
        turn->files.append(QJsonObject{{s("filename"), frame.value(s("filename"))},
                                       {s("mimeType"), frame.value(s("mimeType"))},
                                       {s("data"), frame.value(s("content"))}});
    } else if (type == QLatin1String("error")) {
        turn->failed = true;
    }
}

void AgentScript::playNext(const QString& sessionId) {
    Turn* turn = m_turns.value(sessionId);
    if (!turn || turn->waiting || turn->next >= turn->steps.size()) return;
    // next moves on before sending, so the step is not replayed when the turn resumes.
    const Step step = turn->steps[turn->next++];
    send(turn, step.frame);
    const QString type = step.frame.value(s("type")).toString();
    // The request frame has been sent; the turn now waits for the response whose id matches.
    if (step.kind == Step::LocalRead) {
        turn->waiting = true;
        turn->localId = step.frame.value(s("id")).toString();
        turn->localKind = step.frame.value(s("kind")).toString();
        turn->localPath = step.frame.value(s("path")).toString();
        if (!turn->askTimer) {
            turn->askTimer = new QTimer;
            turn->askTimer->setSingleShot(true);
            QObject::connect(turn->askTimer, &QTimer::timeout, this, [this, sessionId] { onAskTimeout(sessionId); });
        }
        // 300 s, not multiplied by speed.
        turn->askTimer->start(kLocalWaitSec * 1000);
        return;
    }
    if (step.kind == Step::Ask) {
        turn->waiting = true;
        turn->expire = step.expire;
        turn->options.clear();
        for (const QJsonValue& o : step.frame.value(s("options")).toArray()) turn->options << o.toString();
        // 120 s when the frame has no number, e.g. for timeoutSec 2 the timer gets 2000 ms.
        turn->askTimeoutSec = step.frame.value(s("timeoutSec")).toDouble(120);
        if (!turn->askTimer) {
            turn->askTimer = new QTimer;
            turn->askTimer->setSingleShot(true);
            QObject::connect(turn->askTimer, &QTimer::timeout, this, [this, sessionId] { onAskTimeout(sessionId); });
        }
        turn->askTimer->start(int(turn->askTimeoutSec * 1000));
        return;
    }
    // agent_end or error ends the turn even if steps remain after it.
    if (type == QLatin1String("agent_end") || type == QLatin1String("error")) return finish(sessionId);
    // A script without agent_end ends after its last frame.
    if (turn->next >= turn->steps.size()) return finish(sessionId);  // a script without an end
    schedule(turn);
}

void AgentScript::onAnswer(const QString& sessionId, const QString& answer, bool automatic) {
    Turn* turn = m_turns.value(sessionId);
    // Ignored when no question is waiting, and while a local read waits, so a user_answer cannot
    // stand in for a local response.
    if (!turn || !turn->waiting || !turn->localId.isEmpty()) return;
    turn->waiting = false;
    if (turn->askTimer) turn->askTimer->stop();
    if (automatic)
        send(turn, typed("ask_auto_selected", {{s("answer"), answer}, {s("timeoutSec"), turn->askTimeoutSec}}));
    // An empty answer, including a time-out with no options, is recorded as the default choice.
    const QString chosen = answer.isEmpty() ? s("默认方案") : answer;
    // Steps left means the question came mid-turn: only the result frame is inserted before them.
    // Otherwise the whole continuation is appended.
    if (turn->next < turn->steps.size()) {
        // The question came in the middle of a turn: its rest follows the answer.
        turn->steps.insert(turn->next,
                           {Step::Send,
                            typed("tool_execution_end", {{s("toolName"), s("ask_user")},
                                                         {s("result"), s("用户选择：") + chosen}}),
                            100, false});
    } else {
        turn->steps.append(continuation(chosen));
    }
    schedule(turn);
}

// A time-out that fires after an answer finds waiting false and does nothing.
void AgentScript::onAskTimeout(const QString& sessionId) {
    Turn* turn = m_turns.value(sessionId);
    if (!turn || !turn->waiting) return;
    if (!turn->localId.isEmpty()) return onLocalTimeout(sessionId);
    // Takes the first option, or empty when the question listed none.
    if (!turn->expire) return onAnswer(sessionId, turn->options.value(0), true);
    turn->waiting = false;
    // Both frames go out at once, not paced, and the turn finishes with what it said so far.
    send(turn, typed("ask_expired"));
    send(turn, typed("agent_end"));
    finish(sessionId);
}

void AgentScript::finish(const QString& sessionId) {
    // The turn leaves the map first, so a second call for the same session finds nothing.
    Turn* turn = m_turns.take(sessionId);
    if (!turn) return;
    // A failed turn leaves only the user's message; a stopped one keeps what was said so far.
    if (!turn->failed) {
        QJsonObject reply{{s("role"), s("assistant")},
                          {s("content"), turn->content},
                          {s("contentType"), s("text")}};
        if (!turn->thinking.isEmpty()) reply.insert(s("thinking"), turn->thinking);
        if (!turn->events.isEmpty()) reply.insert(s("events"), turn->events);
        if (!turn->files.isEmpty()) reply.insert(s("files"), turn->files);
        m_book.appendMessage(sessionId, reply);
    }
    m_book.setTurnActive(sessionId, false);
    // Its destructor schedules the timers for deletion, so calling finish from their timeout is
    // allowed.
    delete turn;
}

// Ends a running turn at once, keeping what it said so far; without a turn nothing is sent.
void AgentScript::abort(const QString& sessionId) {
    Turn* turn = m_turns.value(sessionId);
    if (!turn) return;
    if (turn->timer) turn->timer->stop();
    if (turn->askTimer) turn->askTimer->stop();
    // Sent directly, not through the steps, so the client sees the end right away.
    send(turn, typed("agent_end"));
    finish(sessionId);
}

// Needs no running turn. It reports compacting, then after 800 ms times speed reports the
// compaction and a lower token count.
void AgentScript::compact(const QString& sessionId) {
    m_realtime.sendToSession(sessionId, typed("context_status", {{s("tokens"), 182400},
                                                                 {s("suggestCompact"), false},
                                                                 {s("compacting"), true}}));
    // This delay, unlike the question timers, follows the speed factor.
    QTimer::singleShot(int(800 * m_speed), this, [this, sessionId] {
        m_realtime.sendToSession(sessionId, typed("context_compacted", {{s("ok"), true}, {s("source"), s("manual")}}));
        m_realtime.sendToSession(sessionId, typed("context_status", {{s("tokens"), 9600},
                                                                     {s("suggestCompact"), false},
                                                                     {s("compacting"), false}}));
    });
}

// ---- the local-files turn ----------------------------------------------------------------------

namespace {

// Caps only the log line for local responses.
constexpr int kLocalLogChars = 200;    // content shown in the log
// Caps the file text quoted in the final answer.
constexpr int kLocalQuoteChars = 600;  // file text quoted in the answer

const char* const kLocalTool = "request_local_file";

// Matches the name's ending against the listed suffixes, case-insensitively; a name without a
// suffix counts as not text.
bool textLike(const QString& name) {
    static const QStringList kinds = {".txt", ".md", ".markdown", ".json", ".csv", ".log", ".xml", ".html",
                                      ".yaml", ".yml", ".toml", ".ini", ".conf", ".sh", ".py", ".js",
                                      ".ts", ".c", ".h", ".cpp", ".sql", ".env"};
    for (const QString& k : kinds)
        if (name.endsWith(k, Qt::CaseInsensitive)) return true;
    return false;
}

// The response as one log line: content cut to 200 characters, a listing as its size and first
// names.
QString localLogLine(const QJsonObject& frame) {
    // Only the logged copy is shortened; the response itself is used in full.
    QJsonObject shown = frame;
    const QString content = frame.value(s("content")).toString();
    if (content.size() > kLocalLogChars) shown.insert(s("content"), content.left(kLocalLogChars) + s("…"));
    const QJsonArray list = frame.value(s("list")).toArray();
    if (list.size() > 5) {
        QJsonArray first;
        // The copy keeps 5 entries, then a marker with the full count: 12 entries log as 5 plus a
        // marker showing 12.
        for (int i = 0; i < 5; ++i) first.append(list[i]);
        first.append(s("…(%1 项)").arg(list.size()));
        shown.insert(s("list"), first);
    }
    return QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact));
}

QString entryLine(const QJsonObject& e) {
    const QString name = e.value(s("name")).toString();
    // Entries whose type is the listing's directory label get a trailing slash and a label.
    if (e.value(s("type")).toString() == s("目录")) return s("- %1/（目录）").arg(name);
    // The size is read as a double and cut to a whole byte count; an entry without a size shows
    // its name only.
    if (e.contains(s("size"))) return s("- %1（%2 字节）").arg(name).arg(qint64(e.value(s("size")).toDouble()));
    return s("- %1").arg(name);
}

QString joinPath(const QString& dir, const QString& name) {
    // Adds "/" only when the directory does not already end in a slash or backslash: "/home/u" and
    // "a.txt" give "/home/u/a.txt".
    return dir.endsWith(u'/') || dir.endsWith(u'\\') ? dir + name : dir + u'/' + name;
}

}  // namespace

// Builds the first half of the local turn: narration, a tool start and a list request for the demo
// directory. It is const but still bumps the mutable request counter, so every request id is new.
QList<AgentScript::Step> AgentScript::localScenario() const {
    Steps b;
    b.frame(typed("agent_start"), 150);
    b.frame(typed("turn_start"), 30);
    b.think(s("用户想让我看看本机上的文件。先列出目录，再挑一个文本文件读一读，两步都需要用户授权。"));
    b.tasks(todos({{"列出本机目录", "in_progress"}, {"读取一个文件", "pending"}}));
    b.narrate(s("我先看看「%1」里有什么。").arg(m_localDemoDir));
    b.frame(typed("tool_execution_start", {{s("toolName"), s(kLocalTool)}}), 120);
    QList<Step> steps;
    for (const auto& [frame, delay] : std::as_const(b.out)) steps.append({Step::Send, frame, delay, false});
    // The listing request pauses the turn until the client answers with the same id.
    steps.append({Step::LocalRead,
                  typed("local_read_request", {{s("id"), s("lr-%1").arg(++m_localSeq)},
                                               {s("path"), m_localDemoDir},
                                               {s("kind"), s("list")}}),
                  120, false});
    return steps;
}

void AgentScript::onLocalResponse(const QString& sessionId, const QJsonObject& frame) {
    // Every response is logged, even one that matches no pending request.
    qInfo().noquote() << "[local-file] local_read_response" << localLogLine(frame);
    Turn* turn = m_turns.value(sessionId);
    const QString id = frame.value(s("id")).toString();
    // Only the response to the current pending request resumes the turn; stale or unknown ids are
    // dropped.
    if (!turn || !turn->waiting || turn->localId.isEmpty() || turn->localId != id) return;
    turn->waiting = false;
    if (turn->askTimer) turn->askTimer->stop();
    // The kind is copied first, since clearing localId ends the wait for this request.
    const QString kind = turn->localKind;
    turn->localId.clear();
    // Appended rather than inserted: the LocalRead was the last step, so the follow-up follows it.
    turn->steps.append(localFollowUp(turn, kind, frame));
    schedule(turn);
}

// Turns a local response into the next steps: either a read request for a picked file or the final
// answer. It updates turn->localList and the request counter.
QList<AgentScript::Step> AgentScript::localFollowUp(Turn* turn, const QString& kind,
                                                    const QJsonObject& response) const {
    Steps b;
    QList<Step> steps;
    const bool ok = response.value(s("ok")).toBool();
    const QString error = response.value(s("error")).toString();
    // Queues the closing message frames only; it hides the member finish, so the turn ends later
    // when playNext reaches agent_end.
    auto finish = [&](const QString& answer) {
        b.frame(typed("message_start"), 40);
        b.say(answer);
        b.frame(typed("turn_end"), 30);
        b.frame(typed("agent_end"), 60);
    };
    if (kind == QLatin1String("list")) {
        const QJsonArray list = response.value(s("list")).toArray();
        b.frame(typed("tool_execution_end",
                      {{s("toolName"), s(kLocalTool)},
                       {s("result"), ok ? s("列出了 %1 项").arg(list.size()) : s("读取失败：") + error}}),
                200);
        // A failed listing ends the turn with the client's error text and stores no listing.
        if (!ok) {
            b.tasks(todos({{"列出本机目录", "failed"}, {"读取一个文件", "pending"}}));
            finish(s("没能列出本机目录「%1」：%2").arg(turn->localPath, error));
        } else {
            turn->localList = response;
            QString pick;
            // Directories are skipped; the first text-like file wins, else the first file of any
            // kind. For [b.bin, notes.txt] the pick is first b.bin, then notes.txt.
            for (const QJsonValue& v : list) {
                const QJsonObject e = v.toObject();
                if (e.value(s("type")).toString() != s("文件")) continue;
                const QString name = e.value(s("name")).toString();
                if (textLike(name)) {
                    pick = name;
                    break;
                }
                if (pick.isEmpty()) pick = name;
            }
            // The read task shows failed when the listing has no file at all.
            b.tasks(todos({{"列出本机目录", "completed"}, {"读取一个文件", pick.isEmpty() ? "failed" : "in_progress"}}));
            if (pick.isEmpty()) {
                finish(s("「%1」里共有 %2 项，没有可以读取的文件。").arg(turn->localPath).arg(list.size()));
            } else {
                b.narrate(s("目录里有 %1 项，我再读一下其中的「%2」。").arg(list.size()).arg(pick));
                b.frame(typed("tool_execution_start", {{s("toolName"), s(kLocalTool)}}), 120);
                // Moves the queued frames into steps before the read request, so they play ahead
                // of it.
                for (const auto& [frame, delay] : std::as_const(b.out)) steps.append({Step::Send, frame, delay, false});
                b.out.clear();
                // At this point localPath is still the directory just listed, so the read path is
                // that directory plus the picked name.
                steps.append({Step::LocalRead,
                              typed("local_read_request", {{s("id"), s("lr-%1").arg(++m_localSeq)},
                                                           {s("path"), joinPath(turn->localPath, pick)},
                                                           {s("kind"), s("read")}}),
                              120, false});
                // Returns early, so the shared flush below does not copy the frames a second time.
                return steps;
            }
        }
    } else {
        // The read branch: localPath is now the file path, and a url in the response means an
        // uploaded picture.
        const QString content = response.value(s("content")).toString();
        const QString url = response.value(s("url")).toString();
        b.frame(typed("tool_execution_end",
                      {{s("toolName"), s(kLocalTool)},
                       {s("result"), ok ? (url.isEmpty() ? s("读取了 %1 个字符").arg(content.size()) : s("图片已上传：") + url)
                                        : s("读取失败：") + error}}),
                200);
        b.tasks(todos({{"列出本机目录", "completed"}, {"读取一个文件", ok ? "completed" : "failed"}}));
        // The listing saved by the list branch; it is empty if the turn never listed.
        const QJsonArray list = turn->localList.value(s("list")).toArray();
        QString answer = s("## 本机文件\n\n目录「%1」共列出 %2 项").arg(m_localDemoDir).arg(list.size());
        answer += list.isEmpty() ? s("。\n\n") : s("，前几项是：\n\n");
        // Shows at most the first 10 entries, while the count covers all of them.
        for (int i = 0; i < list.size() && i < 10; ++i) answer += entryLine(list[i].toObject()) + u'\n';
        answer += s("\n文件「%1」").arg(turn->localPath);
        if (!ok) {
            answer += s("没能读取：") + error;
        } else if (!url.isEmpty()) {
            answer += s("是一张图片，已上传：") + url;
        } else {
            QString quoted = content.left(kLocalQuoteChars);
            // Any triple backtick in the file text becomes ''', so the quote cannot close its own
            // fence early.
            quoted.replace(s("```"), s("'''"));
            answer += s("的开头如下：\n\n```\n") + quoted +
                      (content.size() > kLocalQuoteChars ? s("\n…") : QString()) + s("\n```");
        }
        finish(answer);
    }
    // Copies whatever was queued in the failure and read paths into the returned steps.
    for (const auto& [frame, delay] : std::as_const(b.out)) steps.append({Step::Send, frame, delay, false});
    return steps;
}

// All frames go out at once rather than paced, and then the turn ends.
void AgentScript::onLocalTimeout(const QString& sessionId) {
    Turn* turn = m_turns.value(sessionId);
    if (!turn) return;
    turn->waiting = false;
    turn->localId.clear();
    send(turn, typed("tool_execution_end", {{s("toolName"), s(kLocalTool)}, {s("result"), s("等待授权超时")}}));
    // This message_start moves the narration into events, so the stored content is only the
    // time-out sentence.
    send(turn, typed("message_start"));
    send(turn, typed("message_update",
                     {{s("assistantMessageEvent"),
                       QJsonObject{{s("type"), s("text_delta")}, {s("delta"), s("没有等到读取本机文件的授权，先到这里。")}}}}));
    send(turn, typed("agent_end"));
    finish(sessionId);
}

// ---- control -----------------------------------------------------------------------------------

void addAgentControlRoutes(Router& router, RealtimeServer& realtime, AgentScript& agent) {
    // The routes capture plain pointers, so realtime and agent must outlive the router's handlers.
    RealtimeServer* rt = &realtime;
    AgentScript* ag = &agent;
    // Runs fn through rt->runOnThread and keeps its result in a shared slot. When runOnThread
    // returns false or fn left no result, the call fails with 503; otherwise the result is the 200
    // reply.
    auto run = [rt](Call& call, std::function<QJsonObject()> fn) {
        auto result = std::make_shared<std::optional<QJsonObject>>();
        if (!rt->runOnThread([fn, result] { *result = fn(); }) || !result->has_value())
            return call.fail(503, s("agent busy"));
        call.reply(200, **result);
    };
    router.add("POST", "/control/agent/script", Access::Control, [=](Call& call) {
        const QJsonObject body = call.json();
        const QJsonArray frames = body.value(s("frames")).toArray();
        const bool repeat = body.value(s("repeat")).toBool();
        // Checked before any agent call: frames must be an array of at most 5000 entries.
        if (!body.value(s("frames")).isArray() || frames.size() > kMaxScriptFrames)
            return call.fail(400, s("script needs frames: a list of at most 5000 frames"));
        run(call, [=] {
            ag->setNextScript(frames, repeat);
            return QJsonObject{{s("ok"), true}, {s("count"), int(frames.size())}};
        });
    });
    router.add("POST", "/control/agent/speed", Access::Control, [=](Call& call) {
        const QJsonValue factor = call.json().value(s("factor"));
        // Rejects a missing, non-number or negative factor; setSpeed cuts values above 100.
        if (!factor.isDouble() || factor.toDouble() < 0)
            return call.fail(400, s("speed needs a factor >= 0"));
        run(call, [=] {
            ag->setSpeed(factor.toDouble());
            // The reply reads the speed back, so 250 is answered as 100.
            return QJsonObject{{s("ok"), true}, {s("factor"), ag->speed()}};
        });
    });
    // The state is read through run like the other routes, so it is built by the same runOnThread
    // call.
    router.add("GET", "/control/agent/state", Access::Control,
               [=](Call& call) { run(call, [=] { return ag->stateJson(); }); });
    // Clears turns, pending files and the queued script and sets speed to 1, without telling the
    // connected clients.
    router.add("POST", "/control/agent/reset", Access::Control, [=](Call& call) {
        run(call, [=] {
            ag->reset();
            return QJsonObject{{s("ok"), true}};
        });
    });
}

}  // namespace lumova::service
