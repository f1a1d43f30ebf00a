/*
 * Drives NotificationCenter against a running ServiceProcess and checks the centre's state after
 * each step, then checks the free helpers badgeText, formatTime, parseTime, linkSegments and
 * styledText on fixed inputs. initTestCase starts the service once and keeps a demo token. init
 * resets the service and its notification data before every test, so every test starts from the
 * same demo set, with 9 unread on the first page. Each test builds a Client, which signs in and
 * constructs a centre whose link opener records addresses instead of opening them. markReadBodies
 * and listQueries read the service's request log, and tests compare their sizes as totals for the
 * whole test.
 */
#include "ClientFixture.h"
#include "ServiceProcess.h"
#include "chat/notices/NotificationCenter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using namespace lumova;
using namespace lumova::notifications;
using lumova::test::ServiceClientBase;
using lumova::test::ServiceProcess;

// Lets QList<LinkSegment> serve as a QTest data column, which links_data needs for its segments
// column and QFETCH needs to read it back.
Q_DECLARE_METATYPE(QList<LinkSegment>)

namespace {

// Builds the expected result for text with no link: one segment holding the whole text, with an
// empty target.
QList<LinkSegment> plain(const QString& text) {
    return {{text, {}}};
}

}  // namespace

// The notification centre against lumova-service's demo notifications (45, pages of 20, two
// pairs sharing a time, one without title, one without content, types the client does not know),
// and its rules on their own: link detection, styled text, time text.
class TestNotifications : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceProcess> m_service;
    // The session token from signInDemo, shared by all tests: each Client signs in with it, and
    // serviceUnread sends it on the direct service call.
    QString m_token;

    // Wraps one signed-in client and the notification centre under test, with helpers that wait on
    // the centre's loading flags and read its category badges and visible rows.
    struct Client : ServiceClientBase {
        std::unique_ptr<NotificationCenter> center;
        QStringList opened;

        Client(const QUrl& base, const QString& token) {
            connectTo(base);
            signIn(token, QJsonObject{{"id", "u_demo"}, {"name", "林小满"}}, QJsonArray{QJsonObject{{"id", "ws_default"}}});
            // The centre gets UTC as its zone, so the time texts compared below do not depend on
            // the machine's zone. Its opener records each address in `opened` and reports success,
            // so link activation can be checked without leaving the test.
            center = std::make_unique<NotificationCenter>(
                requestThrough(api.get()), QTimeZone::utc(),
                [this](const QString& address) { opened << address; return true; });
        }
        bool openAndWait() {
            center->open();
            // Succeeds only if the first page finishes within ten seconds and the centre reports
            // no error; a timeout and a failed load both give false.
            return QTest::qWaitFor([&] { return !center->loading(); }, 10000) && center->error().isEmpty();
        }
        bool more() {
            center->loadMore();
            // Unlike openAndWait, this ignores error(), because a failed later page is expected to
            // leave the error empty. When loadMore starts nothing, loadingMore is already false
            // and this returns true at once.
            return QTest::qWaitFor([&] { return !center->loadingMore(); }, 10000);
        }
        QString badge(const QString& category) const {
            for (const QVariant& v : center->categories()) {
                const QVariantMap m = v.toMap();
                // Looks the category up by its key in the list the centre publishes.
                if (m.value("key") == category) return m.value("badge").toString();
            }
            // "?" marks a missing category, so it never equals an expected badge, including the
            // empty badge text shown for zero unread.
            return "?";
        }
        QStringList shownKeys() const {
            QStringList out;
            // Keys of the rows the model currently shows, in row order, so the result follows the
            // selected category.
            for (int i = 0; i < center->items()->count(); ++i) out << center->items()->at(i)->key;
            return out;
        }
        // Gives -1 when the key is not shown in the current category, as indexOf does.
        int rowOf(const QString& key) const { return int(shownKeys().indexOf(key)); }
    };

    // The mark-read bodies the service received, in order.
    QList<QJsonObject> markReadBodies() {
        QList<QJsonObject> out;
        for (const QJsonValue& v : m_service->requests()) {
            const QJsonObject r = v.toObject();
            // Only POSTs to the centre's mark-read path count. The body arrives as a JSON string
            // and is parsed back to an object, so tests can compare it by QJsonObject equality.
            if (r.value("method") == "POST" && r.value("path") == NotificationCenter::kMarkReadPath)
                out << QJsonDocument::fromJson(r.value("body").toString().toUtf8()).object();
        }
        return out;
    }
    QStringList listQueries() {
        QStringList out;
        for (const QJsonValue& v : m_service->requests()) {
            const QJsonObject r = v.toObject();
            // Each GET of the list path, in order, as the raw query string. The first page has an
            // empty query; later pages carry the before cursor, which pagingWithSharedTimes
            // percent-decodes before comparing.
            if (r.value("method") == "GET" && r.value("path") == NotificationCenter::kListPath)
                out << r.value("query").toString();
        }
        return out;
    }
    int serviceUnread() {
        // Asks the service itself rather than the centre, so tests can check that mark-read
        // requests took effect; -1 stands for an answer with no count.
        return m_service->call("GET", "/api/user/notifications/unread-count", {}, nullptr, m_token)
            .value("count").toInt(-1);
    }
    // Waits until the service has seen `n` mark-read calls.
    bool markReadsReach(int n) {
        // Mark-read requests go out asynchronously, so tests wait here before comparing bodies.
        // The test is "at least n", so an extra call is caught later by an exact size comparison,
        // not here.
        return QTest::qWaitFor([&] { return markReadBodies().size() >= n; }, 10000);
    }

private slots:
    void initTestCase() {
        // Test mode keeps QStandardPaths away from the user's real locations. The service and the
        // demo token are made once and shared by all tests.
        QStandardPaths::setTestModeEnabled(true);
        m_service = std::make_unique<ServiceProcess>();
        QVERIFY(m_service->start());
        m_token = m_service->signInDemo();
        QVERIFY(!m_token.isEmpty());
    }

    void init() {
        // Runs before every test: it resets the service and then its demo notifications, so each
        // test starts from the same records and unread counts. A non-200 status fails the test
        // before it runs.
        QVERIFY(m_service->reset());
        int status = 0;
        m_service->call("POST", "/control/notifications/reset", {}, &status);
        QCOMPARE(status, 200);
    }

    // The first page: badges count unread loaded notifications per category; "update" only in
    // "全部"; an unknown type and a missing one in "其他".
    void categoriesAndBadges() {
        Client c(m_service->baseUrl(), m_token);
        QVERIFY(c.openAndWait());
        // The first page holds 20 of the 45 records, so more remain and the paging text invites
        // pulling up.
        QCOMPARE(c.center->loaded().size(), 20);
        QVERIFY(c.center->hasMore());
        QCOMPARE(c.center->pagingText(), QStringLiteral("上拉加载更多"));
        // Badges count only loaded unread records. "all" is 9, while credits 2, system 5 and other
        // 1 add up to 8, because the unread update is counted only under "all".
        QCOMPARE(c.badge("all"), QStringLiteral("9"));
        QCOMPARE(c.badge("credits"), QStringLiteral("2"));
        QCOMPARE(c.badge("system"), QStringLiteral("5"));
        QCOMPARE(c.badge("other"), QStringLiteral("1"));  // the campaign; the unread update is not here
        QVERIFY(c.center->hasUnread());
        QCOMPARE(c.center->items()->count(), 20);

        c.center->selectCategory("credits");
        // Selecting a category filters the rows; every remaining row must be of that type.
        for (int i = 0; i < c.center->items()->count(); ++i)
            QCOMPARE(c.center->items()->at(i)->type, QStringLiteral("credits"));
        c.center->selectCategory("other");
        QStringList types;
        for (int i = 0; i < c.center->items()->count(); ++i) types << c.center->items()->at(i)->type;
        QCOMPARE(types, QStringList({"campaign", "survey"}));
        // Selecting an unknown key leaves category() at "other", which the previous step had
        // selected.
        c.center->selectCategory("nonsense");
        QCOMPARE(c.center->category(), QStringLiteral("other"));

        // The record without a title shows its category's name; time text in zh-CN form.
        c.center->selectCategory("all");
        // rowOf runs after returning to "all", so the row index matches the model that shows every
        // loaded record.
        const QModelIndex untitled = c.center->items()->index(c.rowOf("n_008"));
        QCOMPARE(untitled.data(NotificationListModel::TitleRole).toString(), QStringLiteral("系统通知"));
        // Only the month, day, hour and minute shape is checked, since the record's exact time
        // comes from the service.
        QVERIFY(QRegularExpression("^\\d{1,2}月\\d{1,2}日 \\d\\d:\\d\\d$")
                    .match(untitled.data(NotificationListModel::TimeTextRole).toString()).hasMatch());
    }

    // "全部已读" marks what the category shows: the credit ids in "积分通知", `all` in "全部".
    void markAllRead_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QStringList>("badgesAfter");  // all, credits, system, other
        QTest::addColumn<int>("serviceUnreadAfter");
        // "credits" holds the unread n_001 and n_003. Marking them sends those two ids and leaves
        // "all" at 9 - 2 = 7, the other badges unchanged, and 7 unread on the service. In "all",
        // the body is the all flag and every badge empties.
        QTest::newRow("credits") << "credits" << QJsonObject{{"ids", QJsonArray{"n_001", "n_003"}}}
                                 << QStringList{"7", "", "5", "1"} << 7;
        QTest::newRow("all") << "all" << QJsonObject{{"all", true}} << QStringList{"", "", "", ""} << 0;
    }
    void markAllRead() {
        QFETCH(QString, category);
        QFETCH(QJsonObject, body);
        QFETCH(QStringList, badgesAfter);
        QFETCH(int, serviceUnreadAfter);
        Client c(m_service->baseUrl(), m_token);
        QVERIFY(c.openAndWait());
        c.center->selectCategory(category);
        c.center->markAllRead();
        // The extra parentheses keep the commas of the braced list from splitting the QCOMPARE
        // macro's arguments.
        QCOMPARE((QStringList{c.badge("all"), c.badge("credits"), c.badge("system"), c.badge("other")}),
                 badgesAfter);
        // Every row shown in the selected category is already read locally, before the request has
        // completed.
        for (int i = 0; i < c.center->items()->count(); ++i)
            QVERIFY(c.center->items()->index(i).data(NotificationListModel::ReadRole).toBool());
        QVERIFY(markReadsReach(1));
        // Exactly one body, equal to the expected one, shows that nothing else was posted.
        QCOMPARE(markReadBodies(), QList<QJsonObject>{body});
        QCOMPARE(serviceUnread(), serviceUnreadAfter);

        // Nothing unread left in the category: a second press sends nothing.
        c.center->markAllRead();
        // A fixed short wait, because there is no event to wait for when nothing is sent.
        QTest::qWait(100);
        QCOMPARE(markReadBodies().size(), 1);
    }

    // Paging: `before` is the last loaded time; the inclusive pages repeat the notifications that
    // share it and the centre keeps one copy of each.
    void pagingWithSharedTimes() {
        Client c(m_service->baseUrl(), m_token);
        QVERIFY(c.openAndWait());
        // The last loaded record's cursor, which the second list query must carry as its before
        // value.
        const QString cursor = c.center->loaded().last().cursor;
        QVERIFY(c.more());
        QCOMPARE(c.center->loaded().size(), 39);  // 20 + 20 - the one sharing the time
        QVERIFY(c.more());
        // The third page brings the remaining 6 new records, 39 + 6 = 45, and hasMore turns false.
        QCOMPARE(c.center->loaded().size(), 45);
        QVERIFY(!c.center->hasMore());
        QCOMPARE(c.center->pagingText(), QStringLiteral("没有更多了"));
        c.center->loadMore();  // nothing more: no request
        QVERIFY(!c.center->loadingMore());

        QStringList keys;
        // Starts at the largest value so the first record passes. Each later record must not be
        // newer, and a record without a time fails the check.
        qint64 previous = std::numeric_limits<qint64>::max();
        for (const Notification& n : c.center->loaded()) {
            keys << n.key;
            QVERIFY(n.createdAtMs && *n.createdAtMs <= previous);  // newest first
            previous = *n.createdAtMs;
        }
        // All 45 keys are distinct: the repeats brought by inclusive pages were dropped.
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), 45);
        const QStringList queries = listQueries();
        // Three GETs in all: the opening page with no query and two pages with cursors; the last
        // loadMore sent none.
        QCOMPARE(queries.size(), 3);
        QCOMPARE(queries.at(0), QString());
        QCOMPARE(QUrl::fromPercentEncoding(queries.at(1).toUtf8()), "before=" + cursor);
        // Loading more pages leaves "all" at 9, so the later pages added no unread records.
        QCOMPARE(c.badge("all"), QStringLiteral("9"));
    }

    // Clicking a row: the detail, read at once locally and on the service; a read one sends nothing.
    void openRowMarksRead() {
        Client c(m_service->baseUrl(), m_token);
        QVERIFY(c.openAndWait());
        c.center->selectCategory("system");
        // openRow takes a row of the current view, so the row is looked up while "system" is
        // selected.
        const int row = c.rowOf("n_002");
        QVERIFY(row >= 0);
        c.center->openRow(row);
        QVERIFY(c.center->detailOpen());
        QCOMPARE(c.center->detailTitle(), QStringLiteral("新功能上线：会议纪要自动归档"));
        QVERIFY(!c.center->detailTime().isEmpty());
        // The detail text is styled: the link becomes an anchor whose href is its index, here 0,
        // and the full-width comma after it stays plain text.
        QVERIFY(c.center->detailText().contains("<a href=\"0\">https://help.lumova.example/meeting/minutes</a>，"));
        // Opening an unread row lowers system from 5 to 4 and "all" from 9 to 8 at once, on the
        // local state.
        QCOMPARE(c.badge("system"), QStringLiteral("4"));
        QCOMPARE(c.badge("all"), QStringLiteral("8"));
        QVERIFY(c.center->items()->index(row).data(NotificationListModel::ReadRole).toBool());
        QVERIFY(markReadsReach(1));
        QCOMPARE(markReadBodies().first(), (QJsonObject{{"ids", QJsonArray{"n_002"}}}));

        // activateLink accepts only the index of a link in the open detail. Index 0 exists, 1 does
        // not, and a non-number is refused, so only the first reaches the opener.
        QVERIFY(c.center->activateLink("0"));
        QVERIFY(!c.center->activateLink("1"));
        QVERIFY(!c.center->activateLink("javascript:alert(1)"));
        QCOMPARE(c.opened, QStringList{"https://help.lumova.example/meeting/minutes"});

        c.center->backToList();
        QVERIFY(!c.center->detailOpen());
        // Opening an already read row must post nothing.
        c.center->openRow(row);  // already read
        c.center->backToList();
        QVERIFY(c.more());
        c.center->selectCategory("all");
        c.center->openRow(c.rowOf("n_017"));  // read, no content
        QVERIFY(c.center->detailEmpty());
        QTest::qWait(100);
        // Still one body after the wait: neither the read row nor the empty detail posted
        // anything.
        QCOMPARE(markReadBodies().size(), 1);

        // Reopening leaves the detail and loads the first page anew, with the service's state.
        c.center->open();
        QVERIFY(!c.center->detailOpen());
        QVERIFY(QTest::qWaitFor([&] { return !c.center->loading(); }, 10000));
        QCOMPARE(c.center->loaded().size(), 20);
        // The service kept n_002 read, so the freshly loaded first page counts 8 unread.
        QCOMPARE(c.badge("all"), QStringLiteral("8"));
    }

    // A failed first page shows the service's message; a failed later page changes nothing and
    // the next attempt goes on from the same place.
    void failures() {
        Client c(m_service->baseUrl(), m_token);
        // Only the next list GET (times 1) answers 500 with an error message, which open() must
        // expose as error().
        QVERIFY(m_service->overrideRoute({{"method", "GET"}, {"path", NotificationCenter::kListPath},
                                          {"status", 500}, {"body", QJsonObject{{"error", "通知服务繁忙"}}},
                                          {"times", 1}}));
        c.center->open();
        QVERIFY(QTest::qWaitFor([&] { return !c.center->loading(); }, 10000));
        QCOMPARE(c.center->error(), QStringLiteral("通知服务繁忙"));
        QCOMPARE(c.center->items()->count(), 0);
        c.center->loadMore();  // nothing loaded: no paging
        QVERIFY(!c.center->loadingMore());

        // The override is used up, so a second open succeeds and clears the error.
        QVERIFY(c.openAndWait());
        QVERIFY(c.center->error().isEmpty());
        // One 502 with no body for the next page. more() still returns true because loadingMore
        // ends, but nothing is added and hasMore stays true.
        QVERIFY(m_service->overrideRoute({{"method", "GET"}, {"path", NotificationCenter::kListPath},
                                          {"status", 502}, {"times", 1}}));
        QVERIFY(c.more());
        QCOMPARE(c.center->loaded().size(), 20);
        QVERIFY(c.center->hasMore());
        QVERIFY(c.center->error().isEmpty());
        // Retrying from the same cursor gives the 39 records of a normal second page.
        QVERIFY(c.more());
        QCOMPARE(c.center->loaded().size(), 39);

        // Mark-read failures are ignored: the local state stands.
        QVERIFY(m_service->overrideRoute({{"method", "POST"}, {"path", NotificationCenter::kMarkReadPath},
                                          {"status", 500}}));
        c.center->markAllRead();
        QVERIFY(markReadsReach(1));
        // The request reached the service and failed, yet hasUnread stays false.
        QVERIFY(!c.center->hasUnread());
    }

    // Only one load at a time; an answer for an earlier opening is dropped; closing asks the
    // sidebar to refresh.
    void staleAnswersAndClose() {
        Client c(m_service->baseUrl(), m_token);
        // The next list GET is held for 400 ms and would answer one record with id "stale" and no
        // further pages.
        QVERIFY(m_service->overrideRoute({{"method", "GET"}, {"path", NotificationCenter::kListPath},
                                          {"status", 200}, {"delayMs", 400}, {"times", 1},
                                          {"body", QJsonObject{{"notifications", QJsonArray{QJsonObject{{"id", "stale"}}}},
                                                               {"hasMore", false}}}}));
        QSignalSpy closed(c.center.get(), &NotificationCenter::closed);
        c.center->open();
        QVERIFY(QTest::qWaitFor([&] { return listQueries().size() == 1; }, 10000));  // the slow one is taken
        c.center->loadMore();  // the first page is still loading
        // Closing while the slow page is in flight emits closed once and leaves the centre closed.
        c.center->close();
        QCOMPARE(closed.count(), 1);
        QVERIFY(!c.center->isOpen());
        QVERIFY(c.openAndWait());
        // The 600 ms wait outlasts the 400 ms delay, so the late answer has arrived and must have
        // been ignored.
        QTest::qWait(600);  // the delayed answer has come and gone
        QCOMPARE(c.center->loaded().size(), 20);
        QVERIFY(!c.shownKeys().contains("stale"));
        // Two list requests in total: the loadMore issued during loading sent nothing.
        QCOMPARE(listQueries().size(), 2);
        c.center->close();
        c.center->close();
        // The second close on an already closed centre adds no signal: two in all, one for each
        // close of an open centre.
        QCOMPARE(closed.count(), 2);
    }

    // Records with members missing or of the wrong kind are shown as far as they go; a page that
    // only repeats known notifications ends paging instead of asking for it forever.
    void badRecords() {
        Client c(m_service->baseUrl(), m_token);
        // The three non-objects are skipped. The empty object, id 7, the first "a" and "b" are
        // kept, and the second "a" repeats a known id and is dropped, which gives 4.
        const QJsonArray page{
            42, "text", QJsonValue::Null,
            QJsonObject{},
            QJsonObject{{"id", 7}, {"type", "promo"}, {"title", QJsonValue::Null}, {"content", 5},
                        {"read", "yes"}, {"createdAt", "not a time"}},
            QJsonObject{{"id", "a"}, {"type", "credits"}, {"title", "积分"}, {"read", true},
                        {"createdAt", 1700000000000.0}},
            QJsonObject{{"id", "a"}, {"type", "credits"}, {"title", "重复"}},
            QJsonObject{{"id", "b"}, {"type", QJsonArray{}}, {"title", QJsonObject{}}},
        };
        QVERIFY(m_service->overrideRoute({{"method", "GET"}, {"path", NotificationCenter::kListPath},
                                          {"status", 200}, {"times", 2},
                                          {"body", QJsonObject{{"notifications", page}, {"hasMore", true}}}}));
        QVERIFY(c.openAndWait());
        QCOMPARE(c.center->loaded().size(), 4);  // {}, 7, a, b
        QCOMPARE(c.center->loaded().at(2).title, QStringLiteral("积分"));
        // The unread records are {}, 7 and b ("a" is read), so "all" is 3, credits is empty, and
        // all three fall under "other".
        QCOMPARE(c.badge("all"), QStringLiteral("3"));
        QCOMPARE(c.badge("credits"), QString());
        QCOMPARE(c.badge("other"), QStringLiteral("3"));
        const QModelIndex seven = c.center->items()->index(1);
        // A null title falls back to a generic name, numeric content is shown as text, and an
        // unparsable time gives an empty time text.
        QCOMPARE(seven.data(NotificationListModel::TitleRole).toString(), QStringLiteral("通知"));
        QCOMPARE(seven.data(NotificationListModel::ContentRole).toString(), QStringLiteral("5"));
        QCOMPARE(seven.data(NotificationListModel::TimeTextRole).toString(), QString());
        QCOMPARE(c.center->items()->index(2).data(NotificationListModel::TimeTextRole).toString(),
                 QStringLiteral("11月14日 22:13"));

        // The cursor comes from the last record that has a time; the repeat brings nothing new.
        QVERIFY(c.more());
        // "b" has no time, so the cursor comes from "a", the last record that has one.
        QCOMPARE(listQueries().last(), QStringLiteral("before=1700000000000"));
        // The second answer repeats the same page; nothing new arrives, so paging stops even
        // though the answer says hasMore.
        QVERIFY(!c.center->hasMore());
        QCOMPARE(c.center->loaded().size(), 4);

        // "全部已读" in "其他": the id-less record is read locally, only real ids are sent.
        c.center->selectCategory("other");
        c.center->markAllRead();
        QVERIFY(markReadsReach(1));
        // The id-less record is read locally but not sent, and the numeric id 7 is sent as the
        // string "7".
        QCOMPARE(markReadBodies().first(), (QJsonObject{{"ids", QJsonArray{"7", "b"}}}));
        QVERIFY(!c.center->hasUnread());
    }

    void badgeText_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << "";
        QTest::newRow("one") << 1 << "1";
        QTest::newRow("99") << 99 << "99";
        // Zero gives empty text, so no badge is drawn; from 100 up the text is capped at "99+".
        QTest::newRow("100") << 100 << "99+";
    }
    void badgeText() {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(NotificationCenter::badgeText(count), text);
    }

    void formatTimeInZone() {
        const qint64 ms = QDateTime(QDate(2024, 3, 5), QTime(9, 7), QTimeZone::utc()).toMSecsSinceEpoch();
        QCOMPARE(formatTime(ms, QTimeZone::utc()), QStringLiteral("3月5日 09:07"));
        // The same instant in two zones: Shanghai is eight hours ahead, so 09:07 becomes 17:07.
        // The text has no year, and minutes keep two digits.
        QCOMPARE(formatTime(ms, QTimeZone("Asia/Shanghai")), QStringLiteral("3月5日 17:07"));
        QCOMPARE(parseTime(QJsonValue("2024-03-05T09:07:00.000Z")), std::optional<qint64>(ms));
        QCOMPARE(parseTime(QJsonValue(double(ms))), std::optional<qint64>(ms));
        // parseTime accepts an ISO string ending in Z or a number of milliseconds, and gives
        // nullopt for anything else.
        QVERIFY(!parseTime(QJsonValue("yesterday")));
    }

    void links_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<LinkSegment>>("segments");
        // A link ends at full-width punctuation, CJK text, brackets or the ideographic space; each
        // of these starts a plain segment.
        QTest::newRow("full-width comma") << "详见https://a.example/x?y=1，谢谢"
            << QList<LinkSegment>{{"详见", {}}, {"https://a.example/x?y=1", "https://a.example/x?y=1"}, {"，谢谢", {}}};
        QTest::newRow("CJK right after") << "https://a.example/path中文说明"
            << QList<LinkSegment>{{"https://a.example/path", "https://a.example/path"}, {"中文说明", {}}};
        QTest::newRow("full-width brackets") << "（https://a.example）【http://b.example】"
            << QList<LinkSegment>{{"（", {}}, {"https://a.example", "https://a.example"}, {"）【", {}},
                                  {"http://b.example", "http://b.example"}, {"】", {}}};
        QTest::newRow("ideographic full stop") << "官网：https://a.example。"
            << QList<LinkSegment>{{"官网：", {}}, {"https://a.example", "https://a.example"}, {"。", {}}};
        QTest::newRow("ascii paren and angle") << "(see https://a.example/x) <https://b.example>"
            << QList<LinkSegment>{{"(see ", {}}, {"https://a.example/x", "https://a.example/x"}, {") <", {}},
                                  {"https://b.example", "https://b.example"}, {">", {}}};
        QTest::newRow("ideographic space") << QStringLiteral("https://a.example\u3000下一句")
            << QList<LinkSegment>{{"https://a.example", "https://a.example"}, {QStringLiteral("\u3000下一句"), {}}};
        QTest::newRow("javascript") << "javascript:alert(document.cookie)"
                                    << plain("javascript:alert(document.cookie)");
        // Only lower-case http and https with something after "://" become links; other schemes, a
        // bare scheme and upper case stay plain.
        QTest::newRow("file") << "file:///etc/passwd" << plain("file:///etc/passwd");
        QTest::newRow("scheme only") << "http://，" << plain("http://，");
        QTest::newRow("upper-case scheme") << "HTTPS://A.EXAMPLE" << plain("HTTPS://A.EXAMPLE");
        QTest::newRow("javascript beside a link") << "javascript:void(0) https://a.example"
            << QList<LinkSegment>{{"javascript:void(0) ", {}}, {"https://a.example", "https://a.example"}};
        // An https address inside text of another scheme is not cut out as a link.
        QTest::newRow("invalid host stays text") << "javascript:open('https://a.example')"
                                                 << plain("javascript:open('https://a.example')");
        // Empty text gives no segments at all, not one empty segment.
        QTest::newRow("empty") << "" << QList<LinkSegment>{};
    }
    void links() {
        QFETCH(QString, text);
        QFETCH(QList<LinkSegment>, segments);
        QCOMPARE(linkSegments(text), segments);
    }

    // Content is text: markup is escaped, breaks and spaces kept, links are numbered anchors.
    void styledTextEscapes() {
        const QString text = "<b>粗体</b> & \"引号\"\n  缩进 https://a.example/?a=1&b=2>\n";
        // Covers each escape. Angle brackets, the ampersand and quotes become entities, newlines
        // become <br> and the two leading spaces become &nbsp;. The & inside the link's text is
        // escaped too, and the trailing > stays outside the anchor.
        QCOMPARE(styledText(linkSegments(text)),
                 QStringLiteral("&lt;b&gt;粗体&lt;/b&gt; &amp; &quot;引号&quot;<br>&nbsp;&nbsp;缩进 "
                                "<a href=\"0\">https://a.example/?a=1&amp;b=2</a>&gt;<br>"));
    }
};

QTEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
