// The user's notifications: credit events, system announcements, updates and the odd record of a
// type the client does not know, each user with the same demo set.
#include "NotificationRoutes.h"

#include "Router.h"
#include "ServiceState.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

namespace lumova::service {

namespace {

// Records per page. A page that fills up still reports hasMore when further records follow it.
constexpr int kPageSize = 20;
// Limit on the raw ids array in mark-read. It is checked before non-string entries are dropped, so
// 1001 numbers are refused too.
constexpr int kMaxIds = 1000;

// Short helper turning UTF-8 literals into QString, used for every JSON key and message in this
// file.
QString s(const char* text) {
    return QString::fromUtf8(text);
}

struct Notification {
    QString id;
    QString type;
    std::optional<QString> title;  // one demo record has none
    QString content;
    qint64 createdAt = 0;  // ms since the epoch
    bool read = false;

    // createdAt goes out as UTC ISO text with milliseconds, a form parseCursor accepts back as a
    // cursor. The title member is added only when set, so an untitled record has no title key
    // rather than a null.
    QJsonObject toJson() const {
        QJsonObject o{{s("id"), id},
                      {s("type"), type},
                      {s("content"), content},
                      {s("read"), read},
                      {s("createdAt"), QDateTime::fromMSecsSinceEpoch(createdAt, Qt::UTC)
                                           .toString(Qt::ISODateWithMs)}};
        if (title) o.insert(s("title"), *title);
        return o;
    }
};

// Compile-time description of one demo record; seededLocked turns each entry into a Notification.
struct Seed {
    int minutesAgo;  // equal values share a createdAt
    const char* type;
    const char* title;  // nullptr: no title member
    const char* content;
    bool read;
};

// Newest first. Records 20 and 21 share a time and sit on either side of the first page boundary;
// 40 and 41 share one too.
const Seed kSeed[] = {
    {6, "credits", "积分到账提醒", "您的账户已到账 500 积分（月度订阅赠送），当前余额 1,000 积分。", false},
    {35, "system", "新功能上线：会议纪要自动归档",
     "会议结束后，纪要会自动保存到知识库的“会议纪要”文件夹。使用说明：https://help.lumova.example/meeting/minutes，欢迎体验。", false},
    {80, "credits", "积分消耗提醒", "今日已消耗 128 积分，主要用于“竞品调研报告”任务（深度搜索 23 次）。", false},
    {150, "update", "Lumova 1.4.7 已发布",
     "新版本修复了大文件预览卡顿的问题，并优化了暗色主题下的对比度。\n更新日志：https://lumova.example/changelog#1.4.7\n重启应用即可完成更新。", false},
    {240, "system", "服务维护通知",
     "我们将于本周六 02:00–04:00 进行数据库升级，期间对话可能短暂中断。\n详情见公告（https://status.lumova.example/maintenance/0615）。给您带来不便，敬请谅解。", false},
    {300, "campaign", "邀请好友得积分",
     "每成功邀请一位好友注册，双方各得 200 积分。活动页：https://lumova.example/invite?from=app", false},
    {420, "credits", "积分余额不足提醒", "您的积分余额低于 100，为避免任务中断，请联系管理员充值。", true},
    {600, "system", nullptr, "您的工作空间“市场研究组”新增了 2 位成员：陈思远、王可欣。", false},
    {720, "system", "安全提醒", "检测到您的账号在新设备（macOS · 上海）登录。如非本人操作，请立即修改密码。", true},
    {900, "credits", "积分到账提醒", "管理员为您充值 2,000 积分，备注：二季度项目预算。", true},
    {1000, "system", "链接测试：请勿点击可疑链接",
     "有用户反馈收到形如 javascript:alert(document.cookie) 的“领奖链接”，请勿点击。官方活动仅通过 https://lumova.example/events 发布。", false},
    {1200, "update", "Lumova 1.4.6 已发布", "新增“我的作品”页面，可集中查看智能体生成的报告、图表和文件。", true},
    {1380, "credits", "积分消耗提醒", "昨日共消耗 356 积分：对话 41 次，文件解析 12 次，图片生成 3 次。", true},
    {1500, "system", "知识库容量提醒", "知识库已使用 4.2 GB / 5 GB，建议清理不再需要的文件。", true},
    {1680, "survey", "用户体验调研", "花 3 分钟告诉我们您的使用感受：https://survey.lumova.example/q/2024-q2，完成后赠送 50 积分。", true},
    {1860, "credits", "积分到账提醒", "“邀请好友”活动奖励 200 积分已到账。", true},
    {2000, "system", "意见反馈已处理", "", true},
    {2200, "system", "模型升级通知", "默认模型已升级，长文档理解和表格分析更准确，响应速度提升约 30%。", true},
    {2400, "credits", "积分消耗提醒", "定时任务“每日行业早报”本周共消耗 210 积分。", true},
    {2600, "system", "定时任务执行失败", "定时任务“竞品价格监控”因目标网站无法访问而失败，已自动重试 3 次。", false},
    {2600, "credits", "积分到账提醒", "签到奖励：连续 7 天使用 Lumova，获得 70 积分。", true},
    {2900, "update", "Lumova 1.4.5 已发布", "支持直接预览 PPTX 与 Keynote 导出的 PDF；修复了若干已知问题。", true},
    {3100, "system", "连接器授权即将过期", "您绑定的内容平台账号授权将在 3 天后过期，请在“连接器”中重新授权。", true},
    {3400, "credits", "积分消耗提醒", "任务“2024 年跨境电商趋势报告”消耗 96 积分。", true},
    {3700, "system", "新功能上线：技能库", "现在可以把常用的提示词和流程保存为技能，一键复用。了解更多：https://help.lumova.example/skills。", true},
    {4000, "notice", "团队公告", "春节期间（2 月 9 日至 2 月 17 日）客服响应时间调整为每天 10:00–18:00。", true},
    {4300, "credits", "积分到账提醒", "月度订阅赠送 500 积分已到账。", true},
    {4600, "system", "服务恢复通知", "今日 14:20 起的部分对话超时问题已修复，受影响的任务积分已退回。", true},
    {5000, "update", "Lumova 1.4.4 已发布", "新增会议录音实时转写，支持中英文混合识别。", true},
    {5400, "credits", "积分消耗提醒", "本月累计消耗 1,824 积分，较上月增长 12%。", true},
    {5800, "system", "隐私政策更新", "我们更新了隐私政策，主要涉及数据保存期限的说明。全文：https://lumova.example/privacy【2024 年 5 月版】", true},
    {6200, "credits", "积分退还通知", "任务“光伏产业链成本拆解”因服务异常中断，已退还 45 积分。", true},
    {6600, "system", "账号安全建议", "建议开启两步验证，进一步保护您的账号安全。", true},
    {7000, "update", "Lumova 1.4.3 已发布", "优化了 Windows 与 macOS 下的启动速度，首次打开时间缩短约 40%。", true},
    {7500, "credits", "积分到账提醒", "管理员为您充值 1,000 积分。", true},
    {8000, "system", "工作空间变更", "您已被设为工作空间“产品设计”的管理员。", true},
    {8500, "credits", "积分消耗提醒", "任务“AI 办公软件定价对比”消耗 64 积分。", true},
    {9000, "update", "Lumova 1.4.2 已发布", "文件预览支持 HEIC 图片与 TIFF 多页文档。", true},
    {9500, "system", "欢迎使用 Lumova", "感谢注册！新手指南：https://help.lumova.example/start，祝您使用愉快。", true},
    {10000, "credits", "新用户积分", "注册赠送 1,000 积分已到账，有效期 90 天。", true},
    {10000, "system", "邮箱验证", "请在 7 天内完成邮箱验证，以便接收账单与安全通知。", true},
    {10800, "update", "Lumova 1.4.1 已发布", "首个公开版本，欢迎反馈问题与建议。", true},
    {11600, "credits", "积分规则说明", "自 6 月起，图片生成每次消耗 8 积分，语音合成每分钟消耗 2 积分。", true},
    {12400, "system", "服务条款", "使用 Lumova 即表示您同意服务条款：https://lumova.example/terms", true},
    {13200, "update", "Lumova 1.4.0 测试版", "测试版已结束，感谢参与测试的每一位用户。", true},
};

// One user's notifications, newest first (equal times keep their seed order).
class NotificationBook {
public:
    // The base is rounded down to a whole minute: with now = 125,000 ms, m_base = 125,000 - 5,000
    // = 120,000. It is fixed once per book, so every user seeded later gets the same createdAt
    // values.
    explicit NotificationBook(qint64 now) : m_base(now - now % 60000) {}

    // hasMore tells the client whether another request with a cursor can return further records.
    struct Page {
        QJsonArray notifications;
        bool hasMore = false;
    };

    // Skips records newer than `before`, then takes up to kPageSize. The skip stops at createdAt
    // == before, so a record exactly at the cursor comes back again: when page one ends on record
    // 20 and the client passes its time, page two starts with 20 and 21.
    Page page(const QString& userId, std::optional<qint64> before) {
        std::lock_guard lock(m_mutex);
        const QList<Notification>& list = seededLocked(userId);
        Page page;
        int i = 0;
        // Inclusive: the client drops the ones it already has.
        if (before)
            while (i < list.size() && list[i].createdAt > *before) ++i;
        for (; i < list.size() && page.notifications.size() < kPageSize; ++i)
            page.notifications.append(list[i].toJson());
        // False when the loop reached the end of the list. This includes a last page that is
        // exactly full.
        page.hasMore = i < list.size();
        return page;
    }

    // A pinned count wins, even for a user whose list was never seeded. Otherwise the list is
    // seeded if needed and its unread records are counted.
    int unread(const QString& userId) {
        std::lock_guard lock(m_mutex);
        if (m_pinnedCount.contains(userId)) return m_pinnedCount.value(userId);
        const QList<Notification>& list = seededLocked(userId);
        return int(std::count_if(list.begin(), list.end(), [](const Notification& n) { return !n.read; }));
    }

    // Marks the given ids (or all) read; the number changed.
    int markRead(const QString& userId, const QSet<QString>& ids, bool all) {
        std::lock_guard lock(m_mutex);
        // Seeds first so that a user's first mark-read works on the demo set. Without this, the
        // operator[] below would create an empty list.
        seededLocked(userId);
        int changed = 0;
        for (Notification& n : m_lists[userId]) {
            // Read records and ids not in the list are skipped. Unknown or repeated ids therefore
            // change nothing, and the result counts only records that went from unread to read.
            if (n.read || !(all || ids.contains(n.id))) continue;
            n.read = true;
            ++changed;
        }
        // A mark-read ends a count pinned by a test: the real count shows again.
        if (changed > 0) m_pinnedCount.remove(userId);
        return changed;
    }

    // A value pins the count and nullopt removes the pin. A pinned value is not checked against
    // the list.
    void pinCount(const QString& userId, std::optional<int> count) {
        std::lock_guard lock(m_mutex);
        if (count)
            m_pinnedCount.insert(userId, *count);
        else
            m_pinnedCount.remove(userId);
    }

    // The demo set again, as on first use.
    void reset(const QString& userId) {
        std::lock_guard lock(m_mutex);
        // Dropping the list makes the next call reseed it with the seed read flags restored. The
        // pin is removed with it.
        m_lists.remove(userId);
        m_pinnedCount.remove(userId);
    }

private:
    // Needs m_mutex held. Builds the list from kSeed on first use. Ids follow seed order as n_001,
    // n_002 and so on. createdAt is m_base minus minutesAgo minutes, so a 6-minute seed gets
    // m_base - 360,000.
    QList<Notification>& seededLocked(const QString& userId) {
        auto it = m_lists.find(userId);
        if (it != m_lists.end()) return *it;
        QList<Notification> list;
        int n = 0;
        for (const Seed& seed : kSeed) {
            Notification item;
            item.id = QStringLiteral("n_%1").arg(++n, 3, 10, QLatin1Char('0'));
            item.type = s(seed.type);
            if (seed.title) item.title = s(seed.title);
            item.content = s(seed.content);
            item.createdAt = m_base - qint64(seed.minutesAgo) * 60000;
            item.read = seed.read;
            list.append(item);
        }
        // stable_sort keeps seed order among equal times. Records sharing a minute therefore keep
        // one fixed order on every page.
        std::stable_sort(list.begin(), list.end(), [](const Notification& a, const Notification& b) {
            return a.createdAt > b.createdAt;
        });
        // The returned reference points into m_lists. Callers use it only under the lock and
        // before any other insert.
        return *m_lists.insert(userId, list);
    }

    const qint64 m_base;
    // Guards both hashes: route handlers for different requests may call the book from several
    // server threads at once.
    std::mutex m_mutex;
    QHash<QString, QList<Notification>> m_lists;
    // Per-user unread counts set by the control route; unread() returns them instead of counting
    // the list.
    QHash<QString, int> m_pinnedCount;
};

// A cursor as the service hands it out (ISO 8601 text), or milliseconds since the epoch.
std::optional<qint64> parseCursor(const QString& text) {
    // Plain digits are read as milliseconds first, so "1000" means 1000 ms after the epoch.
    // Anything else must parse as ISO 8601 with optional milliseconds, the form toJson writes, or
    // the cursor is refused.
    bool ok = false;
    const qint64 ms = text.toLongLong(&ok);
    if (ok) return ms;
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (at.isValid()) return at.toMSecsSinceEpoch();
    return std::nullopt;
}

}  // namespace

void addNotificationRoutes(Router& router, ServiceState& state) {
    (void)state;
    // One book is shared by all the routes below. The shared_ptr captures keep it alive as long as
    // the handlers.
    auto book = std::make_shared<NotificationBook>(QDateTime::currentMSecsSinceEpoch());

    router.add("GET", "/api/user/notifications", Access::User, [book](Call& call) {
        std::optional<qint64> before;
        const QString cursor = call.query("before");
        // An absent or empty `before` means the first page. A non-empty value that parses as
        // neither form answers 400 instead of falling back to the first page.
        if (!cursor.isEmpty()) {
            before = parseCursor(cursor);
            if (!before) return call.fail(400, s("无效的分页参数"));
        }
        const NotificationBook::Page page = book->page(call.userId, before);
        call.reply(200, QJsonObject{{s("notifications"), page.notifications},
                                    {s("hasMore"), page.hasMore}});
    });

    router.add("GET", "/api/user/notifications/unread-count", Access::User, [book](Call& call) {
        call.reply(200, QJsonObject{{s("count"), book->unread(call.userId)}});
    });

    router.add("POST", "/api/user/notifications/mark-read", Access::User, [book](Call& call) {
        const QJsonObject body = call.json();
        // With all true, markRead ignores the ids. Non-string entries in ids are dropped without
        // error.
        const bool all = body.value(s("all")).toBool();
        QSet<QString> ids;
        const QJsonArray list = body.value(s("ids")).toArray();
        if (list.size() > kMaxIds) return call.fail(400, s("一次最多标记 1000 条通知"));
        for (const QJsonValue& v : list)
            if (v.isString()) ids.insert(v.toString());
        // A request with neither all nor at least one string id is refused.
        if (!all && ids.isEmpty()) return call.fail(400, s("缺少 ids 或 all"));
        // updated is the number of records that actually changed, so repeating the call gives 0.
        call.reply(200, QJsonObject{{s("ok"), true}, {s("updated"), book->markRead(call.userId, ids, all)}});
    });

    // Control: the unread count a test wants to see ({userId?, count}; a null or missing count, or
    // the next mark-read, lets the real count show again). The demo user is the default.
    router.add("POST", "/control/unread-count", Access::Control, [book](Call& call) {
        const QJsonObject body = call.json();
        QString userId = body.value(s("userId")).toString();
        if (userId.isEmpty()) userId = s("u_demo");
        // A numeric count is clamped at 0, so -5 pins 0. Any other JSON type, including null or a
        // missing member, removes the pin.
        const QJsonValue count = body.value(s("count"));
        book->pinCount(userId, count.isDouble() ? std::optional<int>(qMax(0, count.toInt()))
                                                : std::nullopt);
        call.reply(200, QJsonObject{{s("ok"), true}});
    });

    // Control: a user's notifications back to the demo set ({userId?}, the demo user by default).
    router.add("POST", "/control/notifications/reset", Access::Control, [book](Call& call) {
        // A body that is missing or has no userId string resets the demo user.
        QString userId = call.json().value(s("userId")).toString();
        if (userId.isEmpty()) userId = s("u_demo");
        book->reset(userId);
        call.reply(200, QJsonObject{{s("ok"), true}});
    });
}

}  // namespace lumova::service
