/*
 * Checks ServiceErrors::describe, which turns a code and message into banner fields, and UIStore's
 * broadcast list, which keeps the first broadcast per code. banners runs once per row of
 * banners_data, and rows with an unknown code are checked only for known being false. The second
 * test pushes, repeats and dismisses codes and reads the list as a code:message string.
 */
#include "chat/notices/ServiceErrors.h"
#include "chat/turn/UIStore.h"

#include <QSignalSpy>

#include <QtTest>

using namespace lumova;

// How a broadcast reads as a banner, and which broadcasts are kept.
class TestServiceErrors : public QObject {
    Q_OBJECT

private slots:
    void banners_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("closable");
        QTest::addColumn<bool>("relogin");
        // A non-blank message replaces the default text, while an empty or blank one keeps it, as
        // the 429 row with spaces shows.
        QTest::newRow("504 with message") << 504 << "上游超时" << true << "模型响应超时" << "warn"
                                          << "上游超时" << true << false;
        QTest::newRow("500 without message") << 500 << "" << true << "服务器开小差了" << "error"
                                             << "服务暂时不可用，请稍后重试" << true << false;
        QTest::newRow("blank message") << 429 << "  " << true << "请求过于频繁" << "warn"
                                       << "请求太频繁了，请稍后再试" << true << false;
        // 452 is the only row that is not closable, and 401 is the only one that asks to sign in
        // again.
        QTest::newRow("452 stays") << 452 << "" << true << "积分已用完" << "error"
                                   << "积分余额不足，无法继续使用智能体对话，请联系管理员充值" << false << false;
        QTest::newRow("401 signs in again") << 401 << "" << true << "登录已过期" << "warn"
                                            << "您的登录状态已失效，请重新登录" << true << true;
        QTest::newRow("505") << 505 << "" << true << "文件接收失败" << "error"
                             << "文件数据过大或损坏，请让 AI 重新发送该文件" << true << false;
        QTest::newRow("404 not drawn") << 404 << "x" << false << "" << "" << "" << false << false;
    }
    void banners() {
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(bool, known);
        QFETCH(QString, title);
        QFETCH(QString, level);
        QFETCH(QString, text);
        QFETCH(bool, closable);
        QFETCH(bool, relogin);
        const QVariantMap d = ServiceErrors::describe(code, message);
        QCOMPARE(d.value("known").toBool(), known);
        if (!known) return;
        QCOMPARE(d.value("title").toString(), title);
        QCOMPARE(d.value("level").toString(), level);
        QCOMPARE(d.value("text").toString(), text);
        QCOMPARE(d.value("closable").toBool(), closable);
        QCOMPARE(d.value("relogin").toBool(), relogin);
    }

    // A newer broadcast with a code already shown neither replaces the first one nor moves it;
    // once dismissed, the code may come back.
    void firstBroadcastPerCodeStays() {
        UIStore ui(nullptr);
        QSignalSpy changed(&ui, &UIStore::broadcastsChanged);
        auto entries = [&] {
            QStringList out;
            for (const QVariant& v : ui.broadcasts())
                out << QStringLiteral("%1:%2").arg(v.toMap().value("code").toInt()).arg(v.toMap().value("message").toString());
            return out.join(u',');
        };
        ui.pushBroadcast(500, QStringLiteral("first"));
        ui.pushBroadcast(429, QStringLiteral("slow"));
        ui.pushBroadcast(500, QStringLiteral("second"));
        QCOMPARE(entries(), QStringLiteral("500:first,429:slow"));
        // Only two changes: the repeated 500 was ignored without a signal.
        QCOMPARE(changed.count(), 2);
        ui.dismissBroadcast(500);
        ui.pushBroadcast(500, QStringLiteral("third"));
        // After the dismissal, 500 is accepted again and appended after 429, not put back in its
        // old place.
        QCOMPARE(entries(), QStringLiteral("429:slow,500:third"));
    }
};

QTEST_GUILESS_MAIN(TestServiceErrors)
#include "tst_serviceerrors.moc"
