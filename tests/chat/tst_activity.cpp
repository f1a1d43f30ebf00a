/*
 * Tests for the activity formatting helpers that turn agent step events into display text. Tool
 * output is rewritten into short messages, internal paths and identifiers are masked, event
 * contents are summarised and cut to 300 characters, failures are detected, and elapsed times and
 * token counts are rendered. The last slot drives ProcessEventModel through setEvents, checking
 * that it inserts only appended rows and resets on a shorter list, with QAbstractItemModelTester
 * watching the model's consistency throughout.
 */
#include "chat/activity/ActivityFormat.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

using namespace lumova;
using namespace lumova::activity;

namespace {
// Parses a JSON literal written in the test data into an array or an object. Q_ASSERT catches a
// malformed literal only in builds where assertions are enabled.
QJsonValue json(const char* text) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text));
    Q_ASSERT(!doc.isNull());
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}
// Builds one step event in the {type, content} shape that ProcessEventModel reads.
QJsonObject stepEvent(const QString& type, const QJsonValue& content) {
    return {{"type", type}, {"content", content}};
}
}  // namespace

class TestActivity : public QObject {
    Q_OBJECT
private slots:
    void prettify_data();
    void prettify();
    void absentGroupIsEmpty();
    void redact_data();
    void redact();
    void summarize_data();
    void summarize();
    void summarizeHugeAndDeepInput();
    void errorContent_data();
    void errorContent();
    void elapsed_data();
    void elapsed();
    void header_data();
    void header();
    void compactTexts();
    void eventModelSummarisesOnlyNewRows();
};

// Each recognised "Successfully …" line is shortened to a verb and the last path component, and
// any byte count is carried over.
void TestActivity::prettify_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("wrote bytes to") << "Successfully wrote 1200 bytes to /Users/a/out/report.md"
                                    << "已写入文件 report.md（1200 字节）";
    QTest::newRow("wrote to (bytes)") << "Successfully wrote to /tmp/x/a.txt (12 bytes)"
                                      << "已写入文件 a.txt（12 字节）";
    QTest::newRow("wrote to") << "Successfully wrote to notes.md" << "已写入文件 notes.md";
    // A trailing slash is dropped before the last component is taken, so "/w/out/" gives "out".
    QTest::newRow("created directory, trailing slash") << "Successfully created directory /w/out/"
                                                       << "已创建目录 out";
    QTest::newRow("created") << "Successfully created /w/a/b.csv" << "已创建 b.csv";
    QTest::newRow("applied edit") << "Successfully applied edit to /w/main.py" << "已编辑文件 main.py";
    QTest::newRow("edited") << "Successfully edited src/app.js" << "已编辑文件 app.js";
    QTest::newRow("deleted") << "Successfully deleted /w/old.log" << "已删除 old.log";
    QTest::newRow("read") << "Successfully read /w/data.json" << "已读取 data.json";
    QTest::newRow("loaded") << "Successfully loaded config" << "已读取 config";
    QTest::newRow("uploaded") << "Successfully uploaded /w/r.pdf" << "已发送 r.pdf";
    QTest::newRow("sent") << "Successfully sent report.docx" << "已发送 report.docx";
    QTest::newRow("no file modified") << "No file modified" << "无文件修改";
    QTest::newRow("no files modified") << "No files modified" << "无文件修改";
    QTest::newRow("does not exist") << "File /w/in/a b.txt does not exist" << "文件不存在：a b.txt";
    QTest::newRow("error") << "Error: timeout" << "出错：timeout";
    // When the path is only "/", there is no component after the last slash, and the whole group
    // is kept.
    QTest::newRow("root path keeps the group") << "Successfully created /" << "已创建 /";
    // The first matching rule wins: "wrote to … (n bytes)" before the plain "wrote to".
    QTest::newRow("order") << "Successfully wrote to a (b) (3 bytes)" << "已写入文件 a (b)（3 字节）";
    // Any line break in the text, whether LF, CR, U+2028 or even one trailing newline, leaves the
    // text exactly as given.
    QTest::newRow("two lines") << "Successfully wrote to /a/b.md\nsecond line"
                               << "Successfully wrote to /a/b.md\nsecond line";
    QTest::newRow("trailing newline") << "Error: boom\n" << "Error: boom\n";
    QTest::newRow("carriage return") << "Error: a\rb" << "Error: a\rb";
    QTest::newRow("line separator") << QString("Error: a") + QChar(0x2028) + "b"
                                    << QString("Error: a") + QChar(0x2028) + "b";
    // Rules match only from the start of the text, so an "Error:" later in the line is not
    // rewritten.
    QTest::newRow("not anchored") << "Note: Error: x" << "Note: Error: x";
    QTest::newRow("unknown") << "Done." << "Done.";
    QTest::newRow("empty") << "" << "";
}

void TestActivity::prettify() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(prettifyToolOutput(in), out);
}

void TestActivity::absentGroupIsEmpty() {
    // Groups 1 and 2 are optional and do not take part in matching "ac". Only group 3 captures
    // "c".
    const QRegularExpression re(QStringLiteral("^a(b)?(/x/)?(c)$"));
    const QRegularExpressionMatch m = re.match(QStringLiteral("ac"));
    QVERIFY(m.hasMatch());
    // Both the $n form and the {{p:n}} form expand an unmatched group to an empty string rather
    // than leaving the token, giving "[||c]".
    QCOMPARE(expandReplacement(QStringLiteral("[$1|{{p:2}}|$3]"), m), QStringLiteral("[||c]"));
}

void TestActivity::redact_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    const QString uuid = QStringLiteral("3f2a9c1e-7b4d-4e8a-9f01-23456789abcd");
    // A line that looks like a long directory listing is replaced whole by a placeholder, and the
    // following line survives.
    QTest::newRow("listing line") << "-rw-r--r--  1 agent staff  1204 Mar 3 10:12 report.md\nnext"
                                  << "[文件信息已隐藏]\nnext";
    QTest::newRow("listing with attributes") << "drwxr-xr-x@ 5 root wheel 160 Jan 1 x"
                                             << "[文件信息已隐藏]";
    QTest::newRow("path") << "见 /home/u/x.txt 文件" << "见 [内部路径] 文件";
    // A masked path ends at a quote, a bracket, full-width punctuation or an ideographic space, so
    // the surrounding characters stay in place.
    QTest::newRow("path stops at quote and bracket") << "open(\"/tmp/a/b\") [/var/log]"
                                                      << "open(\"[内部路径]\") [[内部路径]]";
    QTest::newRow("path stops at chinese marks") << "写到/data/out/r.md，然后" << "写到[内部路径]，然后";
    QTest::newRow("path stops at a wide space")
        << QString("/opt/x") + QChar(0x3000) + "y" << QString("[内部路径]") + QChar(0x3000) + "y";
    // Only some roots count as internal: /usr/bin/env and a bare /Users are left alone.
    QTest::newRow("not an internal root") << "/usr/bin/env and /Users" << "/usr/bin/env and /Users";
    QTest::newRow("uuid") << "session " + uuid << "session [会话标识]";
    // UUIDs are masked regardless of letter case.
    QTest::newRow("uuid upper case") << uuid.toUpper() << "[会话标识]";
    QTest::newRow("reasoning") << "先读 /home/u/x.txt，会话 " + uuid + " 继续"
                               << "先读 [内部路径]，会话 [会话标识] 继续";
    QTest::newRow("unchanged") << "nothing to hide here" << "nothing to hide here";
}

void TestActivity::redact() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(redactDisplayText(in), out);
}

void TestActivity::summarize_data() {
    QTest::addColumn<QJsonValue>("content");
    QTest::addColumn<QString>("out");
    const QString long1(200, u'a'), long2(200, u'b');
    QTest::newRow("null") << QJsonValue() << "";
    QTest::newRow("empty text") << QJsonValue("") << "";
    QTest::newRow("text") << QJsonValue("执行命令") << "执行命令";
    QTest::newRow("text rewritten") << QJsonValue("Successfully wrote 1200 bytes to /Users/a/out/report.md")
                                    << "已写入文件 report.md（1200 字节）";
    QTest::newRow("number") << QJsonValue(42) << "42";
    // For objects the members are tried in a fixed order: tool_name wins over name and result, and
    // an empty string member is skipped in favour of the next one.
    QTest::newRow("tool_name first") << json(R"({"result":"r","name":"n","tool_name":"bash"})") << "bash";
    QTest::newRow("empty member skipped") << json(R"({"tool_name":"","status":"ok"})") << "ok";
    QTest::newRow("number member") << json(R"({"status":200})") << "200";
    // A result holding a content list keeps only the text items and joins them with one space. The
    // image item is dropped.
    QTest::newRow("result with text items")
        << json(R"({"result":{"content":[{"type":"text","text":"甲"},{"type":"image"},{"type":"text","text":"乙"}]}})")
        << "甲 乙";
    // An object with none of the known members is shown as its compact JSON text.
    QTest::newRow("no known member: JSON text") << json(R"({"x":1})") << R"({"x":1})";
    QTest::newRow("list of text items") << json(R"([{"type":"text","text":"a"},{"type":"text","text":"b"}])")
                                        << "a b";
    QTest::newRow("text member") << json(R"({"text":"Error: disk full"})") << "出错：disk full";
    // The string form of JSON is parsed too. Its two 200-character texts join to 401 characters
    // and are cut at 300: long1, a space and 99 'b's.
    QTest::newRow("JSON text with two text items cut at 300")
        << QJsonValue(QString::fromUtf8(QJsonDocument(QJsonObject{{"content", QJsonArray{
                          QJsonObject{{"type", "text"}, {"text", long1}},
                          QJsonObject{{"type", "text"}, {"text", long2}}}}}).toJson()))
        << (long1 + u' ' + long2).left(300);
    QTest::newRow("JSON text with a text member") << QJsonValue(R"(  {"text": "hi"})") << "hi";
    QTest::newRow("JSON text of another shape stays") << QJsonValue(R"({"ok":true})") << R"({"ok":true})";
    QTest::newRow("broken JSON stays") << QJsonValue("{not json") << "{not json";
    // The cut comes before masking. 290 'x's plus " /home/u/secret.txt" is 309 characters; cutting
    // at 300 leaves "/home/u/s", which is still masked as a path.
    QTest::newRow("redacted after the cut")
        << QJsonValue(QString(290, u'x') + " /home/u/secret.txt") << QString(290, u'x') + " [内部路径]";
    // The emoji takes two UTF-16 units at positions 299 and 300, so a cut at 300 would split the
    // pair. The whole character is dropped, leaving 299 'x's.
    QTest::newRow("no half surrogate at the cut")
        << QJsonValue(QString(299, u'x') + QString::fromUtf8("😀tail")) << QString(299, u'x');
}

void TestActivity::summarize() {
    QFETCH(QJsonValue, content);
    QFETCH(QString, out);
    QCOMPARE(summarizeEvent(content), out);
}

void TestActivity::summarizeHugeAndDeepInput() {
    // A 5 MB tool result, as a text and as a JSON text with text items: the first 300 characters.
    const QString big = QStringLiteral("Error: ") + QString(5 * 1024 * 1024, u'z');
    // The rewrite happens before the cut: "Error: " becomes a three-character prefix, and 300 − 3
    // leaves 297 'z's.
    QCOMPARE(summarizeEvent(big), QStringLiteral("出错：") + QString(297, u'z'));
    const QByteArray bigJson = QJsonDocument(QJsonObject{{"content", QJsonArray{QJsonObject{
                                                 {"type", "text"}, {"text", QString(5'000'000, u'q')}}}}})
                                   .toJson(QJsonDocument::Compact);
    // A 5 MB text item inside a JSON string and a 5 MB result member both come out as exactly 300
    // characters.
    QCOMPARE(summarizeEvent(QJsonValue(QString::fromUtf8(bigJson))), QString(300, u'q'));
    QCOMPARE(summarizeEvent(QJsonObject{{"result", QString(5'000'000, u'r')}}), QString(300, u'r'));

    // Nesting far beyond what a parser takes: shown as the text it is.
    const QString deep = QString(200'000, u'[') + QString(200'000, u']');
    // Nesting too deep to parse is handled as plain text: it is cut to 300 '[' and is not counted
    // as an error.
    QCOMPARE(summarizeEvent(deep), QString(300, u'['));
    QVERIFY(!isErrorContent(deep));
    // Deep but readable: a list without text items gives the empty text.
    const QString readable = QString(500, u'[') + QString(500, u']');
    // 500 levels still parse, and a list with no text items summarises to the empty string.
    QCOMPARE(summarizeEvent(readable), QString());
}

void TestActivity::errorContent_data() {
    QTest::addColumn<QJsonValue>("content");
    QTest::addColumn<bool>("failed");
    QTest::newRow("plain") << QJsonValue("已读取 a.md") << false;
    // Detection ignores case and looks at keys and nested values as well as plain text.
    QTest::newRow("error in text") << QJsonValue("Error: x") << true;
    QTest::newRow("upper case") << QJsonValue("TASK FAILED") << true;
    QTest::newRow("exception in a key") << json(R"({"exception":null})") << true;
    QTest::newRow("in a nested value") << json(R"({"result":{"status":"Failure"}})") << true;
    // The JSON text counts: a form feed before "ail" is written as "\f".
    QTest::newRow("escape completes the word") << QJsonValue("\x0c" "ail") << true;
    QTest::newRow("hex escape completes the word") << json(R"({"k":"\u001err"})") << false;
    QTest::newRow("hex escape of a key") << json(R"({"\u001error":1})") << true;
    // Serialisation puts quotes between a key and its value, so {"err":"or"} never reads error.
    QTest::newRow("no word across members") << json(R"({"err":"or"})") << false;
    QTest::newRow("null") << QJsonValue() << false;
}

void TestActivity::errorContent() {
    QFETCH(QJsonValue, content);
    QFETCH(bool, failed);
    QCOMPARE(isErrorContent(content), failed);
}

void TestActivity::elapsed_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("out");
    // Under a minute the seconds are floored with a floor of 1, so 0 and 0.4 give 1 and 59.9 gives
    // 59.
    QTest::newRow("0") << 0.0 << "1 秒";
    QTest::newRow("fraction") << 0.4 << "1 秒";
    QTest::newRow("59.9") << 59.9 << "59 秒";
    QTest::newRow("60") << 60.0 << "1 分钟";
    QTest::newRow("120") << 120.0 << "2 分钟";
    // Whole minutes drop the seconds, other values show both, and minutes never roll into hours:
    // 3601 gives 60 minutes and 1 second.
    QTest::newRow("125") << 125.0 << "2 分 5 秒";
    QTest::newRow("3601") << 3601.0 << "60 分 1 秒";
}

void TestActivity::elapsed() {
    QFETCH(double, seconds);
    QFETCH(QString, out);
    QCOMPARE(formatElapsed(seconds), out);
}

void TestActivity::header_data() {
    QTest::addColumn<QString>("tool");
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<double>("limit");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("timing");
    // The status reads as long-running once any time has elapsed. The timing line names the tool
    // if one is given, and shows the limit in minutes when the limit is above 0.
    QTest::newRow("125 s of 600") << "bash" << 125.0 << 600.0 << "长时间执行中"
                                  << "· bash 已运行 2 分 5 秒（超时上限 10 分钟）";
    QTest::newRow("120 s, no name") << "" << 120.0 << 600.0 << "长时间执行中"
                                    << "· 已运行 2 分钟（超时上限 10 分钟）";
    QTest::newRow("no limit") << "web_search" << 7.0 << 0.0 << "长时间执行中" << "· web_search 已运行 7 秒";
    // The limit is rounded to whole minutes: 90 s is 1.5 and shows as 2.
    QTest::newRow("limit rounds") << "bash" << 30.0 << 90.0 << "长时间执行中"
                                  << "· bash 已运行 30 秒（超时上限 2 分钟）";
    // With nothing elapsed the status is the plain running text and the timing line is empty.
    QTest::newRow("nothing has run") << "bash" << 0.0 << 600.0 << "执行中" << "";
}

void TestActivity::header() {
    QFETCH(QString, tool);
    QFETCH(double, elapsed);
    QFETCH(double, limit);
    QFETCH(QString, status);
    QFETCH(QString, timing);
    QCOMPARE(processStatusText(elapsed), status);
    QCOMPARE(processTimingText(tool, elapsed, limit), timing);
    // The same line as the section shows it.
    QCOMPARE(ActivityFormat(nullptr).processTimingText(tool, elapsed, limit), timing);
}

void TestActivity::compactTexts() {
    // Token counts are shown in thousands, rounded to the nearest: 12 600 gives 13K and 12 400
    // gives 12K. A negative count shows 0K.
    QCOMPARE(compactButtonText(12'600), QStringLiteral("⚡ 压缩上下文（约 13K tokens）"));
    QCOMPARE(compactTooltip(12'400), QStringLiteral("当前上下文约 12K tokens，压缩后可释放窗口空间"));
    QCOMPARE(compactButtonText(-1), QStringLiteral("⚡ 压缩上下文（约 0K tokens）"));
    // Zero steps gives an empty string, so the header shows no step count.
    QCOMPARE(processStepsText(0), QString());
    QCOMPARE(processStepsText(3), QStringLiteral("· 3 步"));
}

void TestActivity::eventModelSummarisesOnlyNewRows() {
    ProcessEventModel model;
    // The tester checks every signal and index the model emits, and reports a violation as a test
    // failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    QJsonArray events{stepEvent("tool_call", "执行命令")};
    model.setEvents(events);
    events.append(stepEvent("tool_result", QJsonObject{{"result", "Error: boom"}}));
    events.append(stepEvent("custom", "x"));
    // The first call fills an empty model (one insertion). This call appends two rows in a second
    // insertion, and the repeat emits nothing, which gives 2 insertions and no reset.
    model.setEvents(events);
    model.setEvents(events);  // the same list again changes nothing
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(model.rowCount(), 3);

    auto at = [&](int row, int role) { return model.data(model.index(row, 0), role); };
    // Row colour and icon follow the event type. A result whose content is an error turns red and
    // sets FailedRole. An unknown type such as custom gets an empty colour.
    QCOMPARE(at(0, ProcessEventModel::ColorRole).toString(), QStringLiteral("#8b5cf6"));
    QCOMPARE(at(0, ProcessEventModel::IconRole).toString(), QStringLiteral("wrench"));
    QCOMPARE(at(1, ProcessEventModel::TextRole).toString(), QStringLiteral("出错：boom"));
    QCOMPARE(at(1, ProcessEventModel::ColorRole).toString(), QStringLiteral("#ef4444"));
    QVERIFY(at(1, ProcessEventModel::FailedRole).toBool());
    QCOMPARE(at(2, ProcessEventModel::ColorRole).toString(), QString());  // the muted colour

    // Another message's shorter list starts over.
    model.setEvents(QJsonArray{stepEvent("memory_event", "记录记忆")});
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(at(0, ProcessEventModel::ColorRole).toString(), QStringLiteral("#06b6d4"));
}

QTEST_GUILESS_MAIN(TestActivity)
#include "tst_activity.moc"
