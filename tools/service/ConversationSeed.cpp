// The demo account's conversations: pinned and unpinned ones in every workspace, empty sessions
// the client hides, two histories long enough to page, replies split over several assistant
// messages with tool events and delivered files, and user messages with attachments.
#include "ConversationBook.h"

#include "DemoImages.h"
#include "DemoPdf.h"
#include "DemoPictures.h"
#include "MjpegAvi.h"

#include <QHash>
#include <QMutex>
#include <QtEndian>

#include <array>
#include <cmath>

namespace lumova::service {

namespace {

// Timestamps are milliseconds, the same unit as the qint64 now the workspaces receive and as the
// 40'000 step between messages.
constexpr qint64 kMinute = 60'000;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

// Shorthand used for every JSON key and every piece of text in this file, all of which are UTF-8
// literals.
QString s(const char* text) {
    return QString::fromUtf8(text);
}

// A tool event as assistant messages carry it in their events array: a type such as tool_call,
// tool_progress or tool_result, plus its display text.
QJsonObject event(const char* type, const QString& content) {
    return {{s("type"), s(type)}, {s("content"), content}};
}

// Declared ahead because Script::inlineImage encodes a chart, and the demo file generators are
// defined further down.
QByteArray chartPng(const QString& name);

// Builds one conversation message by message, 40 seconds apart.
class Script {
public:
    // The conversation id depends only on serial: 0x5f3a10 plus serial times 7919, written as
    // eight lowercase hex digits. Serial 1 gives c_005f58ff, and each further serial adds 0x1eef.
    // Serials must therefore differ across all workspaces for the ids, and the links built from
    // them, to differ. The start time sets createdAt and updatedAt and also seeds the message
    // clock.
    Script(const QString& userId, const QString& workspaceId, int serial, const char* title,
           qint64 startedAt)
        : m_serial(serial), m_time(startedAt) {
        c.id = QStringLiteral("c_%1").arg(0x5f3a10 + serial * 7919, 8, 16, QLatin1Char('0'));
        c.userId = userId;
        c.workspaceId = workspaceId;
        c.title = s(title);
        c.createdAt = c.updatedAt = startedAt;
    }

    // The pin time is independent of the message clock, so it can fall before or long after the
    // last message.
    Script& pin(qint64 at) {
        c.pinned = true;
        c.pinnedAt = at;
        return *this;
    }

    // Returns a reference into c.messages that stays valid only until the next append. contentType
    // is text without attachments, mixed as soon as any attachment has type image, and file
    // otherwise. A message with two pictures and no text is therefore mixed.
    QJsonObject& user(const QString& text, const QJsonArray& attachments = {}) {
        QJsonObject m = base("user", text);
        bool image = false;
        for (const QJsonValue& a : attachments)
            image = image || a.toObject().value(s("type")).toString() == s("image");
        m.insert(s("contentType"), attachments.isEmpty() ? s("text") : image ? s("mixed") : s("file"));
        if (!attachments.isEmpty()) m.insert(s("attachments"), attachments);
        return push(m);
    }

    // Empty text is still stored as content, while empty events, thinking and files are left out
    // of the JSON. Consecutive calls make consecutive assistant messages, each 40 seconds after
    // the previous one.
    QJsonObject& assistant(const QString& text, const QJsonArray& events = {},
                           const QString& thinking = {}, const QJsonArray& files = {}) {
        QJsonObject m = base("assistant", text);
        m.insert(s("contentType"), s("text"));
        if (!events.isEmpty()) m.insert(s("events"), events);
        if (!thinking.isEmpty()) m.insert(s("thinking"), thinking);
        if (!files.isEmpty()) m.insert(s("files"), files);
        return push(m);
    }

    // An attachment or delivered file whose bytes the service serves under this conversation.
    // A size of 0: the size of the demo bytes.
    QJsonObject attachment(const char* name, const char* type, const char* mime, int size) const {
        // demoFile also reports a MIME type, which is discarded here; the stored type is the one
        // the caller passes.
        QString ignored;
        // A positive size is stored as given. Otherwise the demo bytes are generated now just to
        // be measured: for an .avi this runs the video encoder, and an unknown extension measures
        // 0.
        if (size <= 0) size = int(ConversationBook::demoFile(s(name), &ignored).size());
        return {{s("name"), s(name)}, {s("type"), s(type)}, {s("mimeType"), s(mime)},
                {s("size"), size}, {s("data"), link("attachments", s(name))}};
    }
    QJsonObject file(const char* name, const char* mime) const {
        // No size is included, so nothing is generated at seed time.
        return {{s("filename"), s(name)}, {s("mimeType"), s(mime)}, {s("data"), link("files", s(name))}};
    }
    // A delivered file with its size, as the service reports for larger files.
    QJsonObject sizedFile(const char* name, const char* mime) const {
        QJsonObject f = file(name, mime);
        QString ignored;
        // Unlike attachment, the size always comes from the generated bytes, so it matches what
        // the link serves.
        f.insert(s("size"), int(ConversationBook::demoFile(s(name), &ignored).size()));
        return f;
    }
    // A small picture carried inline as Base64, as clients send pasted images.
    static QJsonObject inlineImage(const char* name) {
        // This is the same chart demoFile serves for a .png of this name. Here its bytes travel
        // inside the message as Base64 instead of as a link, and size counts the PNG bytes, not
        // the Base64 text.
        const QByteArray png = chartPng(s(name));
        return {{s("name"), s(name)}, {s("type"), s("image")}, {s("mimeType"), s("image/png")},
                {s("size"), int(png.size())}, {s("data"), QString::fromLatin1(png.toBase64())}};
    }

    // Returns a copy. updatedAt only moves forward here, so a script with no messages keeps
    // updatedAt equal to createdAt. Callers may still overwrite updatedAt on the copy.
    StoredConversation done() {
        c.updatedAt = std::max(c.updatedAt, m_time);
        return c;
    }

    StoredConversation c;

private:
    // Relative service links; the routes make them absolute with the service's address.
    QString link(const char* kind, const QString& name) const {
        // Produces /api/conversations/<id>/attachments/<name> or
        // /api/conversations/<id>/files/<name>, using the c.id the constructor already set.
        return QStringLiteral("/api/conversations/%1/%2/%3").arg(c.id, QLatin1String(kind), name);
    }
    // The clock advances before stamping, so the first message comes 40 s after the start. The id
    // joins the serial as four hex digits with the message's index as six: the third message of
    // serial 3 is m_0003000002. The index is read before push appends, so ids within a
    // conversation run from 000000.
    QJsonObject base(const char* role, const QString& text) {
        m_time += 40'000;
        return {{s("id"), QStringLiteral("m_%1%2").arg(m_serial, 4, 16, QLatin1Char('0'))
                               .arg(c.messages.size(), 6, 16, QLatin1Char('0'))},
                {s("role"), s(role)},
                {s("content"), text},
                {s("timestamp"), double(m_time)}};
    }
    // Keeps updatedAt on the newest message's timestamp.
    QJsonObject& push(const QJsonObject& m) {
        c.messages.append(m);
        c.updatedAt = m_time;
        return c.messages.last();
    }

    int m_serial;
    // The timestamp of the last message, or the start time before the first one.
    qint64 m_time;
};

// A long history: one question and one answer per day of a plan.
void longPlan(Script& script, int days, const std::array<const char*, 6>& topics,
              const char* subject) {
    // Each day picks its question by day modulo 4 and its topic by day modulo 6, so day 1 uses the
    // second entry of each and day 6 wraps back to the first topic. Every day adds one user
    // message and one assistant message, so 68 days make 136 messages spread over about 91 minutes
    // of the 40-second clock.
    static const std::array<const char*, 4> asks = {
        "第 %1 天的安排是什么？重点放在「%2」。", "请把第 %1 天「%2」的内容细化成清单。",
        "第 %1 天关于「%2」有什么需要提前准备的材料？", "帮我检查一下第 %1 天「%2」的时间分配是否合理。"};
    for (int day = 1; day <= days; ++day) {
        const QString topic = s(topics[size_t(day) % topics.size()]);
        script.user(s(asks[size_t(day) % asks.size()]).arg(day).arg(topic));
        // The question fills %1 with the day and %2 with the topic; here the two-argument arg
        // fills %2 with the topic and %3 with the subject.
        script.assistant(
            s("**第 %1 天 · %2**\n\n1. 上午：%3相关的背景介绍与目标对齐（约 90 分钟）。\n"
              "2. 下午：分组练习，每组产出一页总结。\n3. 傍晚：15 分钟复盘，记录待解决的问题。\n\n"
              "建议提前准备：讲义、案例材料和一份简短的课后测验。")
                .arg(day).arg(topic, s(subject)));
    }
}

// All times are offsets from now. Conversations are appended in the order built, not by serial, so
// serial 8 comes before 6 and 7.
QList<StoredConversation> defaultWorkspace(const QString& user, qint64 now) {
    const QString ws = s("ws_default");
    QList<StoredConversation> out;

    Script mail(user, ws, 1, "帮我写一封客户跟进邮件", now - 30 * kHour);
    // Pinned an hour ago, well after its last message, so pinnedAt is later than updatedAt.
    mail.pin(now - 1 * kHour);
    mail.user(s("帮我写一封跟进邮件给上周拜访过的客户王总，提醒他确认合同细节，语气要礼貌但明确。"));
    mail.assistant(s("好的，下面是一封跟进邮件草稿：\n\n**主题：关于合同细节确认的跟进**\n\n王总您好：\n\n"
                     "感谢您上周抽出时间与我们会面。关于合同中的交付周期与付款节点，我们已按会上讨论的内容"
                     "做了调整，附件是更新后的版本。烦请您在本周五前确认，如有任何疑问，我随时可以电话沟通。\n\n"
                     "祝好！\n林小满"));
    mail.user(s("再短一点，去掉最后一句。"));
    mail.assistant(s("王总您好：\n\n感谢上周的会面。合同中的交付周期与付款节点已按会上讨论调整，"
                     "请您在本周五前确认。\n\n祝好！\n林小满"));
    out.append(mail.done());

    Script weekly(user, ws, 2, "第 23 周产品周报", now - 3 * kDay);
    weekly.pin(now - 3 * kDay + 2 * kHour);
    weekly.user(s("根据下面的要点整理本周周报：\n- 登录页改版上线\n- 修复了 12 个缺陷\n- 下周开始做消息通知"));
    weekly.assistant(s("## 第 23 周产品周报\n\n### 本周完成\n- 登录页改版已上线，转化率待观察一周。\n"
                       "- 修复缺陷 12 个，其中严重级 2 个。\n\n### 下周计划\n- 启动消息通知功能的开发。"));
    out.append(weekly.done());

    Script sales(user, ws, 3, "季度销售数据分析", now - 50 * kMinute);
    // The explicit size is stored as is, while the link still serves the generated demo CSV.
    sales.user(s("这是第二季度的销售明细，帮我分析各区域的增长情况，并画一张趋势图。"),
               {sales.attachment("Q2销售明细.csv", "file", "text/csv", 18432)});
    // One reply that the agent delivered as three consecutive messages.
    sales.assistant(QString(),
                    {event("tool_call", s("读取文件")),
                     event("tool_result", s("已读取 Q2销售明细.csv：共 1,284 行，6 个区域"))},
                    s("先读取表格，确认字段：日期、区域、产品线、销售额。"));
    sales.assistant(s("数据已经汇总，正在生成图表。"),
                    {event("tool_call", s("运行代码")),
                     event("tool_progress", s("按区域和月份透视销售额")),
                     event("tool_result", s("生成 销售趋势图.png 与 Q2销售汇总.csv"))},
                    s("按月汇总后，华东与华南的增速最明显。"));
    // The last message of the split reply carries the delivered files, and both links point under
    // this conversation's id.
    sales.assistant(s("## 第二季度销售分析\n\n- **华东**：环比增长 18.4%，贡献了最大的增量。\n"
                      "- **华南**：环比增长 12.1%，主要来自新品线。\n- **华北**：基本持平（+0.8%）。\n\n"
                      "趋势图与汇总表见附件。"),
                    {event("tool_call", s("交付文件"))}, QString(),
                    {sales.file("销售趋势图.png", "image/png"), sales.file("Q2销售汇总.csv", "text/csv")});
    sales.user(s("华北持平的原因可能是什么？"));
    sales.assistant(s("从明细看，华北 5 月有两家大客户的订单延后到了 7 月，扣除这部分后实际增长约 6%。"
                      "建议在下季度复盘时单独跟踪这两笔订单。"));
    out.append(sales.done());

    Script onboarding(user, ws, 4, "新员工入职培训计划", now - 9 * kDay);
    longPlan(onboarding, 68,
             {"公司文化", "产品知识", "销售流程", "客户沟通", "内部工具", "合规要求"}, "入职培训");
    out.append(onboarding.done());
    // This overwrites the copy's updatedAt, so the conversation looks active four hours ago even
    // though its newest message is about nine days old.
    out.last().updatedAt = now - 4 * kHour;

    // Named by the client from its first message (two pictures, no text).
    Script review(user, ws, 5, "新对话", now - 2 * kDay);
    review.user(QString(), {review.attachment("首页设计稿.png", "image", "image/png", 48213),
                            review.attachment("详情页.png", "image", "image/png", 51730)});
    review.assistant(s("两张设计稿整体风格统一。建议：\n\n1. 首页的主按钮对比度偏低，可以加深一级。\n"
                       "2. 详情页的价格信息层级不够突出，建议放大并与按钮对齐。"));
    // This message is file, not mixed, because none of its own attachments is an image.
    review.user(s("把这些意见整理成评审纪要。"),
                {review.attachment("评审记录.txt", "file", "text/plain", 2048)});
    review.assistant(s("## 设计评审纪要\n\n- 首页：主按钮对比度提升一级。\n- 详情页：价格信息放大并与按钮对齐。\n"
                       "- 下次评审：下周三下午。"));
    out.append(review.done());

    // Every kind of file a message can carry: pictures (one inline), a video, a PDF and archives.
    Script launch(user, ws, 8, "发布会素材整理", now - 20 * kMinute);
    // Sizes of 0 make attachment generate the video and the first photo now to measure them, and
    // the inline photo measures its own PNG.
    launch.user(s("这是发布会的宣传片和两张现场照片，帮我整理一套对外素材。"),
                {launch.attachment("发布会宣传片.avi", "file", "video/x-msvideo", 0),
                 launch.attachment("现场照片1.png", "image", "image/png", 0),
                 Script::inlineImage("现场照片2.png")});
    launch.assistant(s("素材已整理完毕：海报、现场照片、开场动画和剪辑后的短视频可以直接发布，议程与完整素材见下方文件。"),
                     {event("tool_call", s("处理视频")), event("tool_result", s("已剪辑 15 秒短视频")),
                      event("tool_call", s("交付文件"))},
                     QString(),
                     {launch.sizedFile("发布会海报.png", "image/png"),
                      launch.file("现场照片3.heic", "image/heic"),   // encoded on first download (HEVC is slow)
                      launch.sizedFile("舞台全景.tif", "image/tiff"),
                      launch.sizedFile("开场动画.gif", "image/gif"),
                      launch.sizedFile("发布会标识.svg", "image/svg+xml"),
                      launch.sizedFile("发布会短视频.avi", "video/x-msvideo"),
                      launch.sizedFile("发布会配乐.wav", "audio/wav"),
                      launch.sizedFile("发布会议程.pdf", "application/pdf"),
                      launch.sizedFile("合作协议（加密）.pdf", "application/pdf"),
                      launch.sizedFile("对外素材包.zip", "application/zip"),
                      launch.sizedFile("原始素材.7z", "application/x-7z-compressed")});
    out.append(launch.done());

    // Neither blank script gets a message, so done() returns both with empty message lists and
    // updatedAt equal to their start times.
    Script blank(user, ws, 6, "新对话", now - 5 * kMinute);
    out.append(blank.done());
    Script untitled(user, ws, 7, "未命名会话", now - 6 * kDay);
    out.append(untitled.done());
    return out;
}

// Serials 11 to 16 keep these ids apart from the default workspace's 1 to 8 and the design
// workspace's 21 to 24.
QList<StoredConversation> researchWorkspace(const QString& user, qint64 now) {
    const QString ws = s("ws_research");
    QList<StoredConversation> out;

    Script ev(user, ws, 11, "新能源汽车市场竞品调研", now - 4 * kDay);
    ev.pin(now - 2 * kDay);
    ev.c.todos = QJsonArray{
        QJsonObject{{s("content"), s("收集主要品牌销量数据")}, {s("status"), s("completed")}},
        QJsonObject{{s("content"), s("对比价格带与配置")}, {s("status"), s("completed")}},
        QJsonObject{{s("content"), s("整理成调研报告")}, {s("status"), s("completed")}}};
    ev.user(s("帮我做一份国内新能源汽车主要品牌的竞品调研，重点看 20 万元价格带。"));
    // Two assistant messages with no text, only tool events, come before the answer, and the first
    // also carries thinking.
    ev.assistant(QString(),
                 {event("tool_call", s("搜索网页")), event("tool_result", s("找到 18 条相关结果"))},
                 s("先检索近半年的销量与价格数据。"));
    ev.assistant(QString(),
                 {event("tool_call", s("阅读网页")),
                  event("tool_progress", s("正在整理 6 个品牌的配置表")),
                  event("tool_result", s("已提取价格、续航、智驾配置"))});
    ev.assistant(s("## 20 万元价格带竞品概览\n\n| 品牌 | 月销量 | 续航 | 智驾 |\n|---|---|---|---|\n"
                   "| 品牌 A | 3.2 万 | 600 km | 高速领航 |\n| 品牌 B | 2.1 万 | 550 km | 城市领航 |\n"
                   "| 品牌 C | 1.4 万 | 520 km | 基础辅助 |\n\n完整报告见附件。"),
                 {event("tool_call", s("交付文件"))}, QString(),
                 {ev.file("竞品调研报告.md", "text/markdown")});
    out.append(ev.done());

    Script trade(user, ws, 12, "2024 年跨境电商趋势报告", now - 20 * kDay);
    longPlan(trade, 70, {"平台政策", "物流成本", "选品策略", "支付与结算", "海外营销", "合规与税务"},
             "跨境电商");
    out.append(trade.done());
    // Set an hour ago, far later than the newest of its 140 messages, which is about 20 days old.
    out.last().updatedAt = now - 1 * kHour;

    Script interview(user, ws, 13, "用户访谈提纲", now - 2 * kDay);
    interview.user(s("我要访谈 8 位中小企业老板，了解他们怎么用 AI 工具，帮我列一份提纲。"));
    interview.assistant(s("## 访谈提纲\n\n1. 目前团队规模与主要业务？\n2. 最近一次使用 AI 工具是在什么场景？\n"
                          "3. 哪些环节最耗时？\n4. 对数据安全有哪些顾虑？\n5. 愿意为哪类功能付费？"));
    interview.user(s("每个问题后面加一个追问。"));
    interview.assistant(s("好的，已为每个问题补充追问，例如第 2 题追问：“当时为什么选择这个工具？”"));
    interview.user(s("谢谢，先这样。"));
    interview.assistant(s("不客气，访谈顺利！如需整理访谈记录，可以直接把录音转写发给我。"));
    out.append(interview.done());

    Script solar(user, ws, 14, "光伏产业链成本拆解", now - 8 * kDay);
    solar.user(s("拆解一下光伏组件从硅料到组件的成本构成。"));
    solar.assistant(s("按环节看：硅料约占 35%，硅片 15%，电池片 25%，组件封装 25%。近一年硅料价格下降，"
                      "成本重心正在向电池片环节转移。"));
    out.append(solar.done());

    Script pricing(user, ws, 15, "AI 办公软件定价对比", now - 6 * kDay);
    pricing.pin(now - 30 * kMinute);
    pricing.user(s("对比几款 AI 办公软件的定价方式。"));
    pricing.assistant(s("常见有三种：按席位月付、按用量计费、席位加用量的混合模式。面向中小团队时，"
                        "混合模式最容易被接受。"));
    out.append(pricing.done());

    Script blank(user, ws, 16, "新对话", now - 10 * kMinute);
    out.append(blank.done());
    return out;
}

QList<StoredConversation> designWorkspace(const QString& user, qint64 now) {
    const QString ws = s("ws_design");
    QList<StoredConversation> out;

    Script brand(user, ws, 21, "品牌色板与字体规范", now - 12 * kDay);
    brand.pin(now - 12 * kDay);
    brand.user(s("我们的主色是靛蓝，帮我配一套辅助色，并给出中英文字体建议。"));
    brand.assistant(s("辅助色建议：青绿 #14B8A6、琥珀 #F59E0B、玫红 #EC4899。中文用思源黑体，英文用 Inter。"));
    out.append(brand.done());

    Script icons(user, ws, 22, "App 图标的三个方向", now - 3 * kDay);
    icons.user(s("这是三个图标草稿，哪个更适合做应用图标？"),
               {icons.attachment("方向A.png", "image", "image/png", 20480),
                icons.attachment("方向B.png", "image", "image/png", 19876),
                icons.attachment("方向C.png", "image", "image/png", 21002)});
    // An assistant message holding only a tool event sits between the question and the answer.
    icons.assistant(QString(), {event("tool_call", s("分析图片"))});
    icons.assistant(s("方向 B 在小尺寸下辨识度最高，建议选用，并把描边加粗 1 px。附上调整后的示意。"),
                    {}, QString(), {icons.file("方向B-调整.png", "image/png")});
    out.append(icons.done());

    Script copy(user, ws, 23, "落地页文案润色", now - 26 * kHour);
    copy.user(s("润色这句：我们的产品可以帮助你更快的完成工作。"));
    copy.assistant(s("“让每一项工作，都更快完成。”"));
    out.append(copy.done());

    Script blank(user, ws, 24, "新对话", now - 15 * kMinute);
    out.append(blank.done());
    return out;
}

// ---- demo files ------------------------------------------------------------------------------

quint32 crc32(const QByteArray& data) {
    // A table-driven reflected CRC-32, the checksum that ZIP entries and the 7z start header
    // store. The table is built once, on first call. The register starts at all ones and is
    // inverted at the end, so empty input gives 0.
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xffffffffu;
    for (const char b : data) c = table[(c ^ quint8(b)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

// A small bar chart as an RGB PNG, coloured after the file name.
// A two-second Motion-JPEG AVI that players decode, coloured after its name; made once per name.
QByteArray demoVideo(const QString& name) {
    // The mutex guards the cache and stays held while encoding, so two first requests for one name
    // encode it once and the second waits. Entries are never removed, so each distinct name stays
    // in memory.
    static QMutex mutex;
    static QHash<QString, QByteArray> made;
    const QMutexLocker lock(&mutex);
    if (const auto it = made.constFind(name); it != made.constEnd()) return *it;
    // The start hue is the name's hash modulo 360, and the end hue is 70 degrees further round and
    // darker, so one name always gives the same colours.
    const uint seed = qHash(name);
    const QColor from = QColor::fromHsv(int(seed % 360), 190, 235);
    const QColor to = QColor::fromHsv(int((seed % 360 + 70) % 360), 200, 160);
    const QByteArray avi = mjpegavi::write(mjpegavi::demoFrames(QSize(640, 360), 20, from, to), 10, 80);
    made.insert(name, avi);
    return avi;
}

// A few seconds of a soft arpeggio as a mono 16-bit PCM WAV, pitched after its name.
QByteArray demoAudio(const QString& name) {
    // 22050 samples per second for 6 seconds makes 132300 samples, or 264600 bytes of PCM.
    constexpr int rate = 22050;
    constexpr double seconds = 6;
    // The root note is 220 Hz raised by 0 to 6 semitones chosen by the hash, so it lies between
    // 220 Hz and about 311 Hz.
    const double base = 220.0 * std::pow(2.0, double(qHash(name) % 7) / 12);
    static const double steps[] = {1.0, 1.25, 1.5, 2.0, 1.5, 1.25};
    const int samples = int(rate * seconds);
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        // There are four notes per second stepping through the six ratios, so the 6 seconds play
        // the arpeggio four times.
        const int note = int(t * 4) % 6;
        const double inNote = t * 4 - std::floor(t * 4);
        // Each note rises linearly over its first sixtieth, about 4 ms of a 250 ms note, and then
        // decays to e^-3.5 (about 3%) by its end.
        const double envelope = std::exp(-3.5 * inNote) * std::min(1.0, inNote * 60);
        const double f = base * steps[note];
        // A fundamental plus 30% of its octave. The weights sum to 1 and the envelope is at most
        // 1, so each sample stays within ±12000, inside qint16.
        const double v = envelope * (0.7 * std::sin(2 * M_PI * f * t) + 0.3 * std::sin(4 * M_PI * f * t));
        qToLittleEndian<qint16>(qint16(std::lround(v * 12000)), pcm.data() + 2 * i);
    }
    QByteArray wav("RIFF");
    const auto u32 = [&wav](quint32 v) { char b[4]; qToLittleEndian(v, b); wav.append(b, 4); };
    const auto u16 = [&wav](quint16 v) { char b[2]; qToLittleEndian(v, b); wav.append(b, 2); };
    // The RIFF size counts everything after its own eight bytes: 36 bytes of WAVE tag, fmt chunk
    // and data header, plus the PCM.
    u32(quint32(36 + pcm.size()));
    wav.append("WAVEfmt ");
    // The fmt chunk holds a 16-byte body, PCM format 1, one channel, the sample rate, a byte rate
    // of rate × 2 = 44100, a block align of 2 and 16 bits per sample.
    u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    wav.append("data");
    u32(quint32(pcm.size()));
    return wav + pcm;
}

QByteArray chartPng(const QString& name) {
    constexpr int w = 320, h = 200;
    const uint seed = qHash(name);
    // The bar colour stays bluish, with red 70–129, green 90–129 and blue 220–249, each taken from
    // a different byte of the hash.
    const QRgb bar = qRgb(70 + seed % 60, 90 + (seed >> 8) % 40, 220 + (seed >> 16) % 30);
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Six 46-pixel slots start at x 24, each with a 30-pixel bar and a 16-pixel gap. For x
            // below 24 the truncating division gives column 0, so only the x >= 24 test keeps that
            // margin empty. x 319 reaches column 6, which the column < 6 test excludes.
            const int column = (x - 24) / 46;
            // Each column shifts the hash three bits further and takes it modulo 7, giving heights
            // from 40 to 148 pixels in 18-pixel steps, all standing on the axis at y 180.
            const int barHeight = 40 + int((seed >> (column * 3)) % 7) * 18;
            const bool inBar = x >= 24 && column < 6 && (x - 24) % 46 < 30 && y > h - 20 - barHeight &&
                               y < h - 20;
            const bool axis = y == h - 20 && x > 16 && x < w - 12;
            line[x] = inBar ? bar : axis ? qRgb(120, 120, 130) : qRgb(247, 247, 250);
        }
    }
    return encodePng(image);
}

QByteArray le16(int v) {
    QByteArray b(2, '\0');
    qToLittleEndian(quint16(v), b.data());
    return b;
}
QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// A ZIP archive with one stored (uncompressed) text entry.
QByteArray storedZip(const char* name, const char* text) {
    // The archive is a local header, then a central directory entry, then the end record. Method 0
    // stores the body unchanged, so the compressed and uncompressed sizes are both its length. The
    // central entry repeats the local header's CRC, sizes and time fields, and its local-header
    // offset is 0 because the entry starts the archive.
    const QByteArray fileName(name);
    const QByteArray body(text);
    const quint32 crc = crc32(body);
    QByteArray local = le32(0x04034b50) + le16(10) + le16(0) + le16(0) + le16(0) + le16(0x21) + le32(crc) +
                       le32(quint32(body.size())) + le32(quint32(body.size())) + le16(int(fileName.size())) +
                       le16(0) + fileName + body;
    const QByteArray central = le32(0x02014b50) + le16(20) + le16(10) + le16(0) + le16(0) + le16(0) +
                               le16(0x21) + le32(crc) + le32(quint32(body.size())) +
                               le32(quint32(body.size())) + le16(int(fileName.size())) + le16(0) + le16(0) +
                               le16(0) + le16(0) + le32(0) + le32(0) + fileName;
    // The record counts one entry on this disk and one in total. The central directory starts
    // right after the local entry, at local.size(), and spans central.size() bytes.
    const QByteArray end = le32(0x06054b50) + le16(0) + le16(0) + le16(1) + le16(1) +
                           le32(quint32(central.size())) + le32(quint32(local.size())) + le16(0);
    return local + central + end;
}

// An empty 7z archive: the signature header pointing at no next header.
QByteArray empty7z() {
    const QByteArray startHeader(20, '\0');  // next header offset, size and CRC: all zero
    // Readers check this CRC over the 20 bytes that follow it; with a next-header offset and size
    // of zero, the archive holds nothing.
    return QByteArray("7z\xBC\xAF\x27\x1C\x00\x04", 8) + le32(crc32(startHeader)) + startHeader;
}

}  // namespace

// The three workspaces share one now, so their relative times line up; default comes first, then
// research, then design.
QList<StoredConversation> ConversationBook::demoConversations(const QString& userId, qint64 now) {
    return defaultWorkspace(userId, now) + researchWorkspace(userId, now) +
           designWorkspace(userId, now);
}

// Extensions are matched case-insensitively, but the generators receive the original name, so
// colours and pitch follow its exact spelling. mimeType must point to a QString. It is written on
// a match and left untouched otherwise, in which case the result is empty.
QByteArray ConversationBook::demoFile(const QString& name, QString* mimeType) {
    const QString lower = name.toLower();
    if (lower.endsWith(QLatin1String(".png"))) {
        *mimeType = s("image/png");
        return chartPng(name);
    }
    if (lower.endsWith(QLatin1String(".tif")) || lower.endsWith(QLatin1String(".tiff"))) {
        *mimeType = s("image/tiff");
        return demoTiff(name);
    }
    if (lower.endsWith(QLatin1String(".heic"))) {
        *mimeType = s("image/heic");
        return demoHeic(name);
    }
    if (lower.endsWith(QLatin1String(".gif"))) {
        *mimeType = s("image/gif");
        return demoGif(name);
    }
    if (lower.endsWith(QLatin1String(".svg"))) {
        *mimeType = s("image/svg+xml");
        return demoSvg(name);
    }
    if (lower.endsWith(QLatin1String(".csv"))) {
        *mimeType = s("text/csv; charset=utf-8");
        return s("区域,4月,5月,6月\n华东,1820,2010,2155\n华南,1390,1460,1558\n华北,1210,1180,1220\n"
                 "华中,860,905,948\n西南,640,688,702\n东北,410,402,415\n").toUtf8();
    }
    if (lower.endsWith(QLatin1String(".md"))) {
        *mimeType = s("text/markdown; charset=utf-8");
        return s("# 新能源汽车竞品调研报告\n\n## 一、市场概况\n\n20 万元价格带是竞争最激烈的区间……\n\n"
                 "## 二、主要品牌对比\n\n| 品牌 | 月销量 | 续航 |\n|---|---|---|\n| A | 3.2 万 | 600 km |\n"
                 "| B | 2.1 万 | 550 km |\n\n## 三、结论\n\n智驾配置正在成为决定性因素。\n").toUtf8();
    }
    if (lower.endsWith(QLatin1String(".pdf"))) {
        *mimeType = s("application/pdf");
        // Any PDF name containing 加密 gets the password-protected agreement, and every other PDF
        // name gets the same report.
        return lower.contains(s("加密")) ? demoEncryptedPdf() : demoReportPdf();
    }
    if (lower.endsWith(QLatin1String(".zip"))) {
        *mimeType = s("application/zip");
        // Every .zip name returns the same one-entry archive.
        return storedZip("agenda.txt", "Launch agenda\n14:00 Keynote\n15:00 Demo\n16:00 Q&A\n");
    }
    if (lower.endsWith(QLatin1String(".7z"))) {
        *mimeType = s("application/x-7z-compressed");
        return empty7z();
    }
    if (lower.endsWith(QLatin1String(".avi"))) {
        *mimeType = s("video/x-msvideo");
        // Video bytes come from the per-name cache, so the size measured at seed time and later
        // downloads see identical bytes.
        return demoVideo(name);
    }
    if (lower.endsWith(QLatin1String(".wav"))) {
        *mimeType = s("audio/wav");
        return demoAudio(name);
    }
    if (lower.endsWith(QLatin1String(".mp4"))) {
        // Only the container's first box: enough for a file card, not for playback.
        *mimeType = s("video/mp4");
        // The same 24 bytes are returned whatever the name.
        return QByteArray("\0\0\0\x18" "ftypisom\0\0\x02\0isomiso2", 24);
    }
    if (lower.endsWith(QLatin1String(".txt"))) {
        *mimeType = s("text/plain; charset=utf-8");
        return s("设计评审记录\n1. 首页主按钮对比度偏低\n2. 详情页价格层级不够突出\n").toUtf8();
    }
    return {};
}

}  // namespace lumova::service
