// Who gets the bearer token, and which service URLs are accepted.
#include "FakeClock.h"
#include "core/ApiClient.h"
#include "core/AuthStorage.h"
#include "core/AuthStore.h"
#include "core/KeyValueStore.h"
#include "core/SecretStore.h"
#include "core/ServiceEndpoints.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTest>

using namespace lumova;
using lumova::test::FakeClock;

// Each data row runs as its own case, so one failing row names itself in the output while the
// others still run.
class TestEndpoints : public QObject {
    Q_OBJECT

private slots:
    void tokenOrigin_data() {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("getsToken");
        const QString s = "https://api.example.com";
        QTest::newRow("same origin") << s << "https://api.example.com/api/user/me" << true;
        QTest::newRow("service with trailing slash") << s + "/" << "https://api.example.com/x" << true;
        QTest::newRow("longer host") << s << "https://api.example.com.evil.net/api/user/me" << false;
        QTest::newRow("prefix host") << s << "https://evilapi.example.com/api" << false;
        // Port 8443 differs from the https default 443, so the origin differs even though the host
        // is the same.
        QTest::newRow("other port") << s << "https://api.example.com:8443/api" << false;
        QTest::newRow("other scheme") << s << "http://api.example.com/api" << false;
        // The realtime endpoint's scheme is wss, and even on the service host it gets no bearer
        // token: token scope follows the HTTP service URL alone.
        QTest::newRow("websocket scheme") << s << "wss://api.example.com/ws" << false;
        QTest::newRow("userinfo naming the service")
            << s << "https://api.example.com@evil.net/api" << false;
        QTest::newRow("userinfo on the service host")
            << s << "https://user:pw@api.example.com/api" << true;
        QTest::newRow("uppercase host") << s << "https://API.Example.COM/api" << true;
        // An explicit 443 equals the https default port, so this row and the next expect a match
        // whichever side spells it out.
        QTest::newRow("default port explicit") << s << "https://api.example.com:443/api" << true;
        QTest::newRow("default port explicit on the service")
            << "https://api.example.com:443" << "https://api.example.com/api" << true;
        QTest::newRow("loopback with port") << "http://127.0.0.1:8080" << "http://127.0.0.1:8080/api"
                                            << true;
        QTest::newRow("loopback other port") << "http://127.0.0.1:8080" << "http://127.0.0.1:8081/api"
                                             << false;
        QTest::newRow("localhost is not 127.0.0.1")
            << "http://127.0.0.1:8080" << "http://localhost:8080/api" << false;
        // A relative URL or an empty one has no host, so it can never match the service origin.
        QTest::newRow("relative URL") << s << "/api/user/me" << false;
        QTest::newRow("empty") << s << "" << false;
    }
    // Each row is checked twice, first with no login and then with a token, and authorize, the
    // Authorization header and isServiceUrl must all agree with getsToken.
    void tokenOrigin() {
        QFETCH(QString, service);
        QFETCH(QString, target);
        QFETCH(bool, getsToken);
        FakeClock clock;
        KeyValueStore kv{QString()};
        MemorySecretStore secrets;
        AuthStore auth(AuthStorage(&kv, QString()), &secrets, &clock);
        QNetworkAccessManager nam;
        // The realtime URL sits on another host, so only the first endpoint decides who may
        // receive the token.
        ApiClient api(&nam, ServiceEndpoints{QUrl(service), QUrl("wss://rt.example.com/ws")}, &auth);

        QNetworkRequest signedOut{QUrl(target)};
        QVERIFY(!api.authorize(signedOut));  // no token held: never a header
        QVERIFY(!signedOut.hasRawHeader("Authorization"));

        // After login the token is "tok-123", so a matching row must carry exactly "Bearer
        // tok-123" and any other row must have no header at all.
        auth.setLogin("tok-123", QJsonObject{{"id", "u"}}, {});
        QNetworkRequest req{QUrl(target)};
        QCOMPARE(api.authorize(req), getsToken);
        QCOMPARE(req.rawHeader("Authorization"), getsToken ? QByteArray("Bearer tok-123") : QByteArray());
        // isServiceUrl is expected to give the same answer as authorize for every row, so both
        // must apply one origin rule.
        QCOMPARE(api.isServiceUrl(QUrl(target)), getsToken);
    }

    // Paths become URLs on the service; avatars that are service paths too.
    void resolveAndAvatar() {
        QNetworkAccessManager nam;
        // With no auth store passed in, resolve and avatarUrl are expected to work without one.
        // The base also ends in a slash, so joining must not double it.
        ApiClient api(&nam, ServiceEndpoints{QUrl("https://api.example.com/"), QUrl()}, nullptr);
        QCOMPARE(api.resolve("/api/user/me"), QUrl("https://api.example.com/api/user/me"));
        // A path without a leading slash still resolves against the root, and its query string is
        // kept.
        QCOMPARE(api.resolve("api/x?y=1"), QUrl("https://api.example.com/api/x?y=1"));
        QCOMPARE(api.avatarUrl("/uploads/a.png"), QString("https://api.example.com/uploads/a.png"));
        QCOMPARE(api.avatarUrl("uploads/a.png"), QString("https://api.example.com/uploads/a.png"));
        // An avatar that already has a scheme and host is returned unchanged, even on a host other
        // than the service.
        QCOMPARE(api.avatarUrl("https://cdn.example.net/a.png"), QString("https://cdn.example.net/a.png"));
    }

    void validateEndpoint_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("secure");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://api.example.com" << "https" << true;
        QTest::newRow("wss") << "wss://rt.example.com/ws" << "wss" << true;
        QTest::newRow("HTTPS upper case") << "HTTPS://api.example.com" << "https" << true;
        QTest::newRow("http on 127.0.0.1") << "http://127.0.0.1:8080" << "https" << true;
        QTest::newRow("http on ::1") << "http://[::1]:8080" << "https" << true;
        QTest::newRow("http on localhost") << "http://localhost:8080" << "https" << true;
        QTest::newRow("ws on loopback") << "ws://127.0.0.1:9000/ws" << "wss" << true;
        QTest::newRow("http elsewhere") << "http://api.example.com" << "https" << false;
        QTest::newRow("http on a LAN address") << "http://192.168.1.2" << "https" << false;
        QTest::newRow("http on localhost.evil.net") << "http://localhost.evil.net" << "https" << false;
        QTest::newRow("http on 127.0.0.1.nip.io") << "http://127.0.0.1.nip.io" << "https" << false;
        QTest::newRow("ws elsewhere") << "ws://rt.example.com/ws" << "wss" << false;
        // A secure scheme of the wrong kind fails too, so wss cannot stand in for https.
        QTest::newRow("wss given for https") << "wss://api.example.com" << "https" << false;
        QTest::newRow("file") << "file:///etc/passwd" << "https" << false;
        QTest::newRow("credentials") << "https://user:pw@api.example.com" << "https" << false;
        QTest::newRow("user only") << "https://user@api.example.com" << "https" << false;
        QTest::newRow("no host") << "https://" << "https" << false;
        QTest::newRow("garbage") << "not a url" << "https" << false;
    }
    void validateEndpoint() {
        QFETCH(QString, url);
        QFETCH(QString, secure);
        QFETCH(bool, accepted);
        // An empty optional means the URL is accepted, and a filled one carries the reason it was
        // refused.
        const auto error = lumova::validateEndpoint(QUrl(url), secure);
        // The check passes when having an error and being accepted disagree. On failure it prints
        // the error text, or "accepted" when no error was returned.
        QVERIFY2(error.has_value() != accepted, qPrintable(error.value_or("accepted")));
        // The error text never repeats credentials.
        if (error) QVERIFY(!error->contains("pw"));
    }
};

// This runs the tests under a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestEndpoints)
#include "tst_endpoints.moc"
