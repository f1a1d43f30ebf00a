// The settings dialog's rules that need no service: the password and profile checks, workspace
// names, the usage number formats, the range picker, the heat map, the dashboard read from hostile
// replies, the fallback assembly and the about links.
#include "settings/dialog/AboutController.h"
#include "settings/dialog/AccountController.h"
#include "settings/dialog/UsageStats.h"
#include "settings/dialog/WorkspaceController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QImage>
#include <QFile>
#include <cmath>
#include <limits>

using namespace lumova;
using namespace lumova::usage;

// Every test here calls static functions or free functions in usage directly, with no fixture and
// no services.
class TestSettingsRules : public QObject {
    Q_OBJECT

private slots:
    // The rows fix an order of checks: length comes before the character kinds, and the rules come
    // before the confirmation. Length counts code points, so "aB1😀xyz" is seven characters even
    // though it takes eight UTF-16 units. Any character that is not an ASCII letter or digit
    // counts as special, including the emoji and "é".
    void passwordRules_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("error");
        QTest::newRow("eight lower-case") << "abcdefgh" << "abcdefgh" << "新密码必须包含大写字母";
        QTest::newRow("both cases, no digit") << "abcdEFGH" << "abcdEFGH" << "新密码必须包含数字";
        QTest::newRow("no special") << "abcdEF12" << "abcdEF12" << "新密码必须包含特殊符号";
        QTest::newRow("one punctuation passes") << "abcdEF1!" << "abcdEF1!" << "";
        QTest::newRow("seven of every kind") << "abEF1!x" << "abEF1!x" << "新密码至少8位";
        QTest::newRow("upper only") << "ABCDEFGH" << "ABCDEFGH" << "新密码必须包含小写字母";
        QTest::newRow("length before kinds") << "a" << "a" << "新密码至少8位";
        // Seven characters, one of them outside the BMP: still seven.
        QTest::newRow("emoji counts once") << "aB1😀xyz" << "aB1😀xyz" << "新密码至少8位";
        QTest::newRow("emoji is a special character") << "aB1😀wxyz" << "aB1😀wxyz" << "";
        QTest::newRow("non-ASCII letters are special") << "abcDEF1é" << "abcDEF1é" << "";
        QTest::newRow("confirmation differs") << "abcdEF1!" << "abcdEF1?" << "两次输入的新密码不一致";
        QTest::newRow("rules before confirmation") << "abcdefgh" << "x" << "新密码必须包含大写字母";
        // The string has 1,048,572 'a' plus "B1!", so 1,048,575 characters with every kind
        // present; only the upper length limit can fail.
        const QString huge = QString(1024 * 1024 - 4, u'a') + "B1!";
        QTest::newRow("a megabyte") << huge << huge << "新密码不能超过128位";
    }
    void passwordRules() {
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(QString, error);
        // An empty string means the password and its confirmation pass.
        QCOMPARE(AccountController::passwordError(password, confirm), error);
    }

    // The name is trimmed before checking, must not be empty, may have at most 20 characters, and
    // must not contain line breaks or control characters such as U+202E. Phone and email may be
    // empty. Otherwise the phone must be eleven ASCII digits starting with 1, and the email needs
    // a dot after the domain part and no spaces. Checks run in the order name, phone, email.
    void profileRules_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("error");
        QTest::newRow("valid, contacts empty") << "小满" << "" << "" << "";
        QTest::newRow("trimmed") << "  小满 " << " 13800000000 " << " a@b.cn " << "";
        QTest::newRow("only spaces") << "   " << "" << "" << "昵称不能为空";
        QTest::newRow("ten thousand characters") << QString(10000, u'名') << "" << "" << "昵称不能超过20个字符";
        QTest::newRow("twenty characters") << QString(20, u'名') << "" << "" << "";
        QTest::newRow("line break") << "小\n满" << "" << "" << "昵称不能包含换行或控制字符";
        QTest::newRow("RTL override") << "abc\u202Egpj" << "" << "" << "昵称不能包含换行或控制字符";
        QTest::newRow("ten digits") << "a" << "1380000000" << "" << "手机号格式不正确";
        QTest::newRow("not starting with 1") << "a" << "23800000000" << "" << "手机号格式不正确";
        QTest::newRow("full-width digits") << "a" << "１３８００００００００" << "" << "手机号格式不正确";
        QTest::newRow("email without dot") << "a" << "" << "a@b" << "邮箱格式不正确";
        QTest::newRow("email with space") << "a" << "" << "a b@c.d" << "邮箱格式不正确";
        QTest::newRow("name checked first") << "" << "1" << "x" << "昵称不能为空";
        QTest::newRow("phone before email") << "a" << "1" << "x" << "手机号格式不正确";
    }
    void profileRules() {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(QString, email);
        QFETCH(QString, error);
        QCOMPARE(AccountController::profileError(name, phone, email), error);
    }

    // A name is required after trimming, may have at most 30 characters, and rejects line breaks
    // and control characters. The description only has a 200-character limit, so its line breaks
    // pass.
    void workspaceNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("error");
        QTest::newRow("plain") << "行业研究" << "" << "";
        QTest::newRow("spaces only") << "   " << "" << "工作空间名称必填";
        QTest::newRow("line break") << "a\nb" << "" << "工作空间名称不能包含换行或控制字符";
        QTest::newRow("RTL override") << "a\u202Eb" << "" << "工作空间名称不能包含换行或控制字符";
        QTest::newRow("too long") << QString(31, u'x') << "" << "工作空间名称不能超过30个字符";
        QTest::newRow("long description") << "a" << QString(201, u'x') << "工作空间描述不能超过200个字符";
        QTest::newRow("description keeps lines") << "a" << "第一行\n第二行" << "";
    }
    void workspaceNames() {
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(QString, error);
        QCOMPARE(WorkspaceController::validate(name, description), error);
    }

    // Four cases: a real 64×64 PNG passes, a 6,000,000-byte file is refused on size alone, a PNG
    // whose header claims 30000×30000 is refused on dimensions, and text under a .png name is
    // refused on content.
    void avatarFiles() {
        QTemporaryDir dir;
        // Writes bytes under the temporary folder and returns the full path; the open result is
        // not checked.
        auto write = [&](const QString& name, const QByteArray& bytes) {
            QFile f(dir.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
            return f.fileName();
        };
        QImage small(64, 64, QImage::Format_RGB32);
        small.fill(Qt::red);
        const QString ok = dir.filePath("ok.png");
        QVERIFY(small.save(ok));
        QCOMPARE(AccountController::avatarError(ok), QString());
        // 6 MB: refused by size before anything reads it.
        QCOMPARE(AccountController::avatarError(write("big.png", QByteArray(6 * 1000 * 1000, 'x'))),
                 QString("头像大小不能超过 5MB"));
        // A PNG whose header claims 30000 × 30000 pixels (a decompression bomb).
        QImage tiny(1, 1, QImage::Format_RGB32);
        // A PNG begins with an 8-byte signature, then the IHDR chunk's 4-byte length, its 4-byte
        // type at bytes 12..15, and the big-endian width and height at 16..19 and 20..23.
        const QString bombPath = dir.filePath("bomb.png");
        QVERIFY(tiny.save(bombPath));
        QFile bomb(bombPath);
        QVERIFY(bomb.open(QIODevice::ReadWrite));
        QByteArray bytes = bomb.readAll();
        const QByteArray side = QByteArray::fromHex("00007530");  // 30000
        bytes.replace(16, 4, side);
        bytes.replace(20, 4, side);
        // The IHDR chunk's CRC (type and data, bytes 12..28) stays right, so the header is read.
        quint32 crc = 0xffffffffu;
        for (int i = 12; i < 29; ++i) {
            crc ^= quint8(bytes[i]);
            // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is XORed in only for a set bit.
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        crc ^= 0xffffffffu;
        // PNG stores the CRC big-endian, in bytes 29..32 right after the IHDR data.
        for (int i = 0; i < 4; ++i) bytes[29 + i] = char((crc >> (24 - 8 * i)) & 0xff);
        bomb.seek(0);
        bomb.write(bytes);
        bomb.close();
        QCOMPARE(AccountController::avatarError(bombPath), QString("头像图片尺寸不能超过 4096×4096"));
        QCOMPARE(AccountController::avatarError(write("text.png", "hello, not a picture")),
                 QString("头像仅支持 PNG、JPEG、GIF 或 WebP 图片"));
    }

    // Values are divided by 10,000. Below 100 they keep up to two decimals, with trailing zeros
    // dropped: 12,345 gives 1.2345, shown as "1.23"; 15,000 gives "1.5". At 100 and above they are
    // rounded to whole numbers with comma grouping: 1,234,567 gives "123". 999,949 gives 99.9949,
    // which rounds to 99.99 and so still shows decimals. NaN and amounts too small to show give
    // "0".
    void formatWan_data() {
        QTest::addColumn<double>("tokens");
        QTest::addColumn<QString>("text");
        QTest::newRow("12,345") << 12345.0 << "1.23 万";
        QTest::newRow("1,234,567") << 1234567.0 << "123 万";
        QTest::newRow("zero") << 0.0 << "0 万";
        QTest::newRow("trailing zeros dropped") << 15000.0 << "1.5 万";
        QTest::newRow("whole") << 20000.0 << "2 万";
        QTest::newRow("tiny") << 12.0 << "0 万";
        QTest::newRow("grouped") << 123456789012.0 << "12,345,679 万";
        QTest::newRow("just below 100") << 999949.0 << "99.99 万";
        QTest::newRow("NaN") << std::nan("") << "0 万";
    }
    void formatWan() {
        QFETCH(double, tokens);
        QFETCH(QString, text);
        QCOMPARE(usage::formatWan(tokens), text);
    }

    // formatCostCredits first multiplies the amount by 100; formatCredits uses it as is. After
    // that both format alike: below 1 two decimals, below 100 one decimal, otherwise a grouped
    // whole number. Zero and infinity both print "0". For example, 12.3 becomes 1,230 and prints
    // "1,230", while as credits it prints "12.3".
    void formatCredits_data() {
        QTest::addColumn<double>("cost");
        QTest::addColumn<QString>("fromMoney");
        QTest::addColumn<QString>("asCredits");
        QTest::newRow("0.004") << 0.004 << "0.40 积分" << "0.00 积分";
        QTest::newRow("0.5") << 0.5 << "50.0 积分" << "0.50 积分";
        QTest::newRow("12.3") << 12.3 << "1,230 积分" << "12.3 积分";
        QTest::newRow("zero") << 0.0 << "0 积分" << "0 积分";
        QTest::newRow("thousands") << 12345.678 << "1,234,568 积分" << "12,346 积分";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "0 积分" << "0 积分";
    }
    void formatCredits() {
        QFETCH(double, cost);
        QFETCH(QString, fromMoney);
        QFETCH(QString, asCredits);
        QCOMPARE(usage::formatCostCredits(cost), fromMoney);
        QCOMPARE(usage::formatCredits(cost), asCredits);
    }

    void formatCount() {
        QCOMPARE(usage::formatCount(0), QString("0"));
        QCOMPARE(usage::formatCount(1234567), QString("1,234,567"));
        QCOMPARE(usage::formatCount(999), QString("999"));
    }

    // With nothing chosen, a day becomes the start. With only a start, a later or equal day
    // becomes the end, and an earlier day swaps with the start. With both set, the choice starts
    // over from the new day.
    void rangePicker_data() {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QDate>("newStart");
        QTest::addColumn<QDate>("newEnd");
        const QDate a(2026, 3, 10), b(2026, 3, 20), c(2026, 3, 5);
        QTest::newRow("first choice") << QDate() << QDate() << a << a << QDate();
        QTest::newRow("later day ends") << a << QDate() << b << a << b;
        QTest::newRow("earlier day swaps") << a << QDate() << c << c << a;
        QTest::newRow("same day") << a << QDate() << a << a << a;
        QTest::newRow("both set: starts over") << a << b << c << c << QDate();
    }
    void rangePicker() {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QDate, day);
        QFETCH(QDate, newStart);
        QFETCH(QDate, newEnd);
        const Range r = usage::chooseDay({start, end}, day);
        QCOMPARE(r.start, newStart);
        QCOMPARE(r.end, newEnd);
    }

    void heatMapShape() {
        // 2026-12-13 is a Sunday, so the map ends on the last day of a whole week.
        const QDate today(2026, 12, 13);  // a Sunday
        const HeatMap empty = usage::heatMap({}, today);
        // 365 days back to a Monday: whole weeks, the first column starting on Monday.
        QCOMPARE(empty.cells.first().date.dayOfWeek(), 1);
        QVERIFY(empty.cells.first().date <= today.addDays(-364));
        QCOMPARE(empty.cells.size(), empty.columns * 7);
        // today − 364 is Sunday 2025-12-14; the Monday on or before it is 2025-12-08, and from
        // there through 2026-12-13 is 371 days, or 53 columns.
        QCOMPARE(empty.columns, 53);
        QVERIFY(std::all_of(empty.cells.cbegin(), empty.cells.cend(), [](const HeatCell& c) { return c.level == -1; }));
        QCOMPARE(empty.monthLabels.first(), (QPair<int, QString>(0, "12月")));
        // The first column is December 2025, so the labels run from December 2025 through December
        // 2026: 13 months.
        QCOMPARE(empty.monthLabels.size(), 13);

        // A Wednesday today: the rest of its week is future and not drawn.
        const HeatMap mid = usage::heatMap({}, QDate(2026, 12, 9));
        QVERIFY(mid.cells.last().future);
        QVERIFY(!mid.cells[mid.cells.size() - 5].future);

        // The first entry is 400 days back, outside the map, so it must not set the maximum; if it
        // did, every other level would be 0. The levels below follow min(3, floor(tokens / 1000 ×
        // 4)).
        const QVector<Day> days{{today.addDays(-400), 999999, 0, 1},  // outside the map
                                {today.addDays(-10), 100, 0, 1},
                                {today.addDays(-3), 500, 0, 2},
                                {today.addDays(-2), 1000, 0, 3},
                                {today, 249, 0, 9}};
        const HeatMap map = usage::heatMap(days, today);
        // Cells are consecutive days from the first one, so a date's index is its distance in days
        // from that first cell.
        auto cell = [&](const QDate& d) { return map.cells[int(map.cells.first().date.daysTo(d))]; };
        QCOMPARE(cell(today.addDays(-2)).level, 3);   // the maximum: min(3, 4)
        QCOMPARE(cell(today.addDays(-3)).level, 2);   // 0.5 × 4
        QCOMPARE(cell(today).level, 0);               // 0.249 × 4
        QCOMPARE(cell(today.addDays(-10)).level, 0);
        // A day with no entry has level -1, which is kept apart from a used day at level 0.
        QCOMPARE(cell(today.addDays(-1)).level, -1);
        QCOMPARE(usage::heatTooltip(cell(today.addDays(-2))), QString("12月11日：1,000 token（3 次）"));
        QCOMPARE(usage::heatTooltip(cell(today.addDays(-1))), QString("12月12日：无使用"));
    }

    // Hostile replies: negative and non-finite numbers count as zero, bad dates are skipped,
    // repeated dates are summed, and 100,000 days are capped.
    void dashboardFromHostileReply() {
        QJsonArray activity;
        for (int i = 0; i < 100000; ++i)
            activity.append(QJsonObject{{"date", QDate(1800, 1, 1).addDays(i).toString(Qt::ISODate)},
                                        {"totalTokens", 10}, {"count", 1}});
        activity.append(QJsonObject{{"date", "2026-02-30"}, {"totalTokens", 5}});
        activity.append(QJsonObject{{"date", "<script>"}, {"totalTokens", 5}});
        const QJsonObject reply{
            {"today", QJsonObject{{"totalTokens", -5}, {"costTotal", "NaN"}, {"count", 3}}},
            {"cumulative", QJsonObject{{"totalTokens", "1e400"}}},
            {"activity", activity},
            {"trend", QJsonArray{QJsonObject{{"date", "2026-01-01"}, {"model", "m\u202Ex"}, {"provider", "llm"},
                                             {"totalTokens", -1}}}},
            {"byCategory", "not a list"}};
        // The 100,000 dated entries are cut to kMaxDays and come out sorted; the 2026-02-30 and
        // "<script>" entries are skipped. Negative, "NaN" and "1e400" token and cost values read
        // as 0, while the plain count survives. The U+202E in the model name is removed, and a
        // byCategory that is not an array gives an empty list.
        const Dashboard d = usage::parseDashboard(reply);
        QCOMPARE(d.today.totalTokens, 0.0);
        QCOMPARE(d.today.costTotal, 0.0);
        QCOMPARE(d.today.count, 3.0);
        QCOMPARE(d.cumulative.totalTokens, 0.0);
        QCOMPARE(d.activity.size(), qsizetype(usage::kMaxDays));
        QVERIFY(std::is_sorted(d.activity.cbegin(), d.activity.cend(),
                               [](const Day& a, const Day& b) { return a.date < b.date; }));
        QCOMPARE(d.trend.first().model, QString("mx"));
        QCOMPARE(d.trend.first().totalTokens, 0.0);
        QVERIFY(d.byCategory.isEmpty());

        // Duplicate dates are summed and the days sorted, so 2026-01-01 comes first and 2026-01-02
        // holds 3 + 4 = 7.
        const QVector<Day> merged = usage::parseDays(QJsonArray{
            QJsonObject{{"date", "2026-01-02"}, {"totalTokens", 3}},
            QJsonObject{{"date", "2026-01-01"}, {"totalTokens", 1}},
            QJsonObject{{"date", "2026-01-02"}, {"totalTokens", 4}}});
        QCOMPARE(merged.size(), 2);
        QCOMPARE(merged[1].totalTokens, 7.0);
    }

    void fallbackAssembly() {
        const QJsonObject today{{"totals", QJsonObject{{"totalTokens", 10}, {"count", 1}}}};
        const QJsonObject base{
            {"totals", QJsonObject{{"totalTokens", 500}, {"costTotal", 2.5}}},
            {"daily", QJsonArray{QJsonObject{{"date", "2026-01-01"}, {"totalTokens", 500}}}},
            {"byModel", QJsonArray{QJsonObject{{"model", "lumo"}, {"totalTokens", 500}, {"costTotal", 0.12345}, {"count", 4}},
                                   QJsonObject{{"model", "web_search"}, {"totalTokens", 0}, {"costTotal", 0.3}, {"count", 30}},
                                   QJsonObject{{"totalTokens", 0}, {"costTotal", 0}}}}};
        // Without a start, today comes from today.totals, the cumulative figures from base.totals
        // and the activity from base.daily, and the trend stays empty. Each byModel entry becomes
        // a category. A model with tokens is "llm", a zero-token model with a cost is "tool", and
        // an entry without a model is "unknown" under "llm".
        const Dashboard d = usage::assembleFallback(today, {}, base, false);
        QCOMPARE(d.today.totalTokens, 10.0);
        QCOMPARE(d.cumulative.totalTokens, 500.0);
        QCOMPARE(d.activity.size(), 1);
        QVERIFY(d.trend.isEmpty());
        QCOMPARE(d.byCategory.size(), 3);
        QCOMPARE(d.byCategory[0].provider, QString("llm"));
        // Credits are the cost × 100 rounded to one decimal: 0.12345 × 1000 = 123.45, which rounds
        // to 123, then divided by 10 gives 12.3.
        QCOMPARE(d.byCategory[0].costCredits, 12.3);  // round(123.45) / 10
        QCOMPARE(d.byCategory[1].provider, QString("tool"));
        QCOMPARE(d.byCategory[2].model, QString("unknown"));
        QCOMPARE(d.byCategory[2].provider, QString("llm"));

        // With a start, the period's own reply is the source.
        const QJsonObject period{{"totals", QJsonObject{{"totalTokens", 7}}}};
        // With a start, the period reply's totals (7) replace the base totals (500) as the
        // cumulative source.
        QCOMPARE(usage::assembleFallback(today, period, base, true).cumulative.totalTokens, 7.0);

        // A zero-token model with a cost is a tool row with "—" under Token.
        const QVector<BreakdownRow> rows = usage::breakdown(d.byCategory);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].kind, QString("tool"));  // 30 credits before 12.3
        QCOMPARE(rows[0].label, QString("web_search"));
        QCOMPARE(rows[1].label, QString("对话/任务"));
    }

    void breakdownRows() {
        // Judged by the sums asserted below, the fields are provider, model, tokens, then a fourth
        // value, credits and count.
        const QVector<Category> cats{{"llm", "a", 100, 1, 100, 2}, {"meeting", "", 0, 3, 300, 1},
                                     {"llm", "b", 50, 0.5, 50, 1}, {"tool", "search", 0, 0.1, 10, 5}};
        const QVector<BreakdownRow> rows = usage::breakdown(cats);
        // The two llm entries merge into one row: credits 100 + 50, count 2 + 1, tokens 100 + 50.
        // With the meeting row at 300 and the tool row at 10, the order by credits gives meeting,
        // llm, tool.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].label, QString("会议转录"));
        QCOMPARE(rows[1].label, QString("对话/任务"));
        QCOMPARE(rows[1].costCredits, 150.0);
        QCOMPARE(rows[1].count, 3.0);
        QCOMPARE(rows[1].totalTokens, 150.0);
        QCOMPARE(rows[2].label, QString("search"));
    }

    void trendLines() {
        const QDate today(2026, 12, 13);
        QVector<TrendEntry> trend;
        // Eight llm models share yesterday, with (m + 1) × 10,000 tokens each, so m7 is the
        // largest.
        for (int m = 0; m < 8; ++m)
            trend.append({today.addDays(-1), QString("m%1").arg(m), "llm", double((m + 1) * 10000)});
        trend.append({today, "search", "tool", 1e9});          // tools are left out
        trend.append({today.addDays(-30), "m0", "llm", 1e9});  // outside seven days
        // Tool entries are left out, and so is m0's entry from 30 days back, which would otherwise
        // make m0 the largest. The six largest models become series, largest first, and the rest
        // are merged into the last series.
        const QJsonObject option = usage::trendOption(trend, today, 7);
        const QJsonArray series = option.value("series").toArray();
        QCOMPARE(series.size(), 7);  // six models and "其他"
        QCOMPARE(series.first().toObject().value("name").toString(), QString("m7"));
        QCOMPARE(series.last().toObject().value("name").toString(), QString("其他"));
        // m0 + m1 on the day before today, in 万.
        QCOMPARE(series.last().toObject().value("data").toArray().at(5).toDouble(), 3.0);
        // The first label is today − 6, written as month/day without padding.
        QCOMPARE(option.value("xAxis").toObject().value("data").toArray().first().toString(), QString("12/7"));
        QCOMPARE(series.first().toObject().value("symbolSize").toInt(), 5);
        const QJsonObject month = usage::trendOption(trend, today, 30);
        // Over 30 days the point symbols are hidden; the 7-day chart shows them at size 5.
        QCOMPARE(month.value("series").toArray().first().toObject().value("showSymbol").toBool(true), false);
        // Input made only of tool entries gives an empty option object rather than a chart with no
        // series.
        QVERIFY(usage::trendOption({{today, "search", "tool", 1}}, today, 7).isEmpty());
    }

    void weeklyAndCumulative() {
        QVector<Day> days;
        // Seventy days of 10,000 tokens each, starting on Monday 2026-01-05, fill exactly ten
        // Monday-based weeks.
        for (int i = 0; i < 70; ++i) days.append({QDate(2026, 1, 5).addDays(i), 10000, 0, 1});  // from a Monday
        const QJsonObject weekly = usage::weeklyOption(days);
        const QJsonArray bars = weekly.value("series").toArray().first().toObject().value("data").toArray();
        QCOMPARE(bars.size(), 10);
        // Each week holds 7 × 10,000 = 70,000 tokens, which is 7 in units of 10,000; the second
        // bar's label is the next Monday, 1/12.
        QCOMPARE(bars.first().toDouble(), 7.0);
        QCOMPARE(weekly.value("xAxis").toObject().value("data").toArray().at(1).toString(), QString("1/12"));
        QCOMPARE(weekly.value("xAxis").toObject().value("axisLabel").toObject().value("interval").toInt(), 1);
        const QJsonObject cumulative = usage::cumulativeOption(days);
        const QJsonArray line = cumulative.value("series").toArray().first().toObject().value("data").toArray();
        // The running total reaches 70 × 10,000 = 700,000, which is 70 in units of 10,000, and the
        // cumulative labels are zero-padded as MM/dd.
        QCOMPARE(line.last().toDouble(), 70.0);
        QCOMPARE(cumulative.value("xAxis").toObject().value("data").toArray().first().toString(), QString("01/05"));
        QCOMPARE(cumulative.value("xAxis").toObject().value("axisLabel").toObject().value("interval").toInt(), 8);
    }

    void aboutLinks_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("service list, by sort")
            << QByteArray("[{\"id\":2,\"label\":\"B\",\"url\":\"https://x.example/b\",\"sort\":2},"
                "{\"id\":1,\"label\":\"A\",\"url\":\"http://x.example/a\",\"sort\":1}]")
            << QStringList{"A", "B"};
        // Only absolute http and https links are kept, sorted by their sort field. javascript:,
        // file: and relative URLs are dropped.
        QTest::newRow("javascript and relative refused")
            << QByteArray("[{\"label\":\"evil\",\"url\":\"javascript:alert(1)\"},{\"label\":\"rel\",\"url\":\"/docs\"},"
                "{\"label\":\"file\",\"url\":\"file:///etc/passwd\"},{\"label\":\"ok\",\"url\":\"https://x.example/\"}]")
            << QStringList{"ok"};
        QTest::newRow("empty list") << QByteArray("[]") << QStringList{};
        QTest::newRow("not a list") << QByteArray("{\"links\":[]}") << QStringList{};
        // Labels are trimmed, the U+202E override and line break between a and b leave a single
        // space, and a link with an empty label is dropped.
        QTest::newRow("labels cleaned") << QByteArray("[{\"label\":\"  a\\u202e\\nb  \",\"url\":\"https://x.example/\"},"
                "{\"label\":\"\",\"url\":\"https://x.example/\"}]")
                                        << QStringList{"a b"};
    }
    void aboutLinks() {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, labels);
        const QJsonDocument doc = QJsonDocument::fromJson(reply);
        // The reply is wrapped whether it is an array or an object, so parseLinks itself sees the
        // non-array case and returns nothing.
        const QJsonValue value = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        QStringList got;
        for (const auto& link : AboutController::parseLinks(value)) got << link.label;
        QCOMPARE(got, labels);
    }

    void builtInLinks() {
        // The base ends in a slash, yet the expected URLs have no double slash after the host.
        const auto links = AboutController::builtInLinks("https://svc.example/");
        QCOMPARE(links.size(), 7);
        QCOMPARE(links.first().url, QString("https://svc.example/docs/changelog"));
        QCOMPARE(links[3].label, QString("获取最新客户端"));
        QCOMPARE(links[3].url, QString("https://svc.example/download"));
    }
};

// Only pure functions are tested, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestSettingsRules)
#include "tst_settings_rules.moc"
