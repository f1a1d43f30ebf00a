// The once-per-launch presence report against lumova-service.
#include "FakeClock.h"
#include "ServiceProcess.h"
#include "core/ApiClient.h"
#include "core/AuthStorage.h"
#include "core/AuthStore.h"
#include "core/DeviceIdentity.h"
#include "core/KeyValueStore.h"
#include "core/PresenceReporter.h"
#include "core/SecretStore.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>
#include <memory>

using namespace lumova;
using lumova::test::FakeClock;
using lumova::test::ServiceProcess;

// The tests run against one live service process started for the whole class, and init resets its
// state before every test.
class TestPresence : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceProcess> m_service;
    // One demo sign-in token is reused for every login across the tests.
    QString m_token;

    // One launch: its stores, client and reporter.
    struct Launch {
        FakeClock clock;
        // The caller owns this store and passes the same one to successive Launches, so whatever
        // is kept in it, such as the device id, outlives a single launch. perLaunch is created
        // fresh each time.
        KeyValueStore* persistent;
        KeyValueStore perLaunch{QString()};
        MemorySecretStore secrets;
        QNetworkAccessManager nam;
        // These pointers are declared after the clock, secrets and nam they point to, so on
        // destruction the reporter, client and auth store go first, while what they use is still
        // alive.
        std::unique_ptr<AuthStore> auth;
        std::unique_ptr<ApiClient> api;
        std::unique_ptr<PresenceReporter> reporter;
        // These are built in a fixed order (auth, then api, then reporter) because each
        // constructor takes the object built before it.
        Launch(KeyValueStore* kv, const QUrl& base) : persistent(kv) {
            auth = std::make_unique<AuthStore>(AuthStorage(kv, QString()), &secrets, &clock);
            api = std::make_unique<ApiClient>(&nam, ServiceEndpoints{base, QUrl()}, auth.get());
            reporter = std::make_unique<PresenceReporter>(api.get(), auth.get(), kv, &perLaunch);
        }
    };

    // The reports the service received from one device.
    QJsonArray reportsFrom(const QString& deviceId) {
        int status = 0;
        // The control endpoint returns every report the service holds, and the loop keeps only
        // those for the given device.
        const QJsonObject all = m_service->call("GET", "/control/presence", {}, &status);
        QJsonArray out;
        for (const QJsonValue& r : all.value("reports").toArray())
            if (r["deviceId"].toString() == deviceId) out.append(r);
        return out;
    }
    // This counts every logged request to the presence path, failed ones included, so a retry can
    // be seen even when nothing was stored.
    int presenceCalls() {
        int n = 0;
        for (const QJsonValue& r : m_service->requests())
            if (r["path"].toString() == "/api/client/presence") ++n;
        return n;
    }

private slots:
    void initTestCase() {
        // Test mode points QStandardPaths at test-only locations, so the run does not touch the
        // user's real files.
        QStandardPaths::setTestModeEnabled(true);
        m_service = std::make_unique<ServiceProcess>();
        QVERIFY(m_service->start());
        m_token = m_service->signInDemo();
        QVERIFY(!m_token.isEmpty());
    }
    // The reset clears the reports and the request log, so each test counts calls from zero.
    void init() { QVERIFY(m_service->reset()); }

    void reportedOncePerLaunch() {
        KeyValueStore kv{QString()};
        Launch launch(&kv, m_service->baseUrl());
        QSignalSpy reported(launch.reporter.get(), &PresenceReporter::reportedChanged);
        launch.auth->setLogin(m_token, QJsonObject{{"id", "demo"}}, {});
        // The test waits up to 5 s for the first report after a token appears.
        QVERIFY(reported.wait(5000));
        // The device id is read from the persistent store and must parse as a UUID.
        const QString deviceId = kv.item(DeviceIdentity::kKey);
        QVERIFY(!QUuid::fromString(deviceId).isNull());

        // Two more token changes in the same launch: no second report.
        launch.auth->logout();
        launch.auth->setLogin(m_token, QJsonObject{{"id", "demo"}}, {});
        launch.auth->setLogin(m_token, QJsonObject{{"id", "demo"}}, {});
        // This short wait gives any unwanted second request time to arrive before the calls are
        // counted.
        QTest::qWait(200);
        QCOMPARE(presenceCalls(), 1);
        // The per-launch store is marked "1" once a report has succeeded, and that mark is what
        // stops further reports in the same launch.
        QCOMPARE(launch.perLaunch.item(PresenceReporter::kLaunchKey), QString("1"));

        const QJsonArray reports = reportsFrom(deviceId);
        QCOMPARE(reports.size(), 1);
        const QJsonObject r = reports.first().toObject();
        QCOMPARE(r["version"].toString(), QString("1.0.0"));
        QCOMPARE(r["platform"].toString(), PresenceReporter::platformName(QSysInfo::productType()));
        QVERIFY(!QUuid::fromString(r["launchId"].toString()).isNull());
        // The launch id is a separate UUID from the device id.
        QVERIFY(r["launchId"].toString() != deviceId);

        // The next launch reports again, with the same device id and a new launch id.
        Launch next(&kv, m_service->baseUrl());
        QSignalSpy again(next.reporter.get(), &PresenceReporter::reportedChanged);
        next.auth->setLogin(m_token, QJsonObject{{"id", "demo"}}, {});
        QVERIFY(again.wait(5000));
        const QJsonArray both = reportsFrom(deviceId);
        QCOMPARE(both.size(), 2);
        QVERIFY(both.at(0)["launchId"] != both.at(1)["launchId"]);
    }

    // A failed report is tried again at the next token change.
    void retriedAfterFailure() {
        KeyValueStore kv{QString()};
        Launch launch(&kv, m_service->baseUrl());
        // The first presence call gets 503 with an empty body, and later calls reach the normal
        // route.
        QVERIFY(m_service->overrideRoute({{"path", "/api/client/presence"}, {"status", 503},
                                          {"body", QJsonObject()}, {"times", 1}}));
        launch.auth->setLogin(m_token, QJsonObject{{"id", "demo"}}, {});
        // QTRY_COMPARE polls until the failed call shows up in the request log.
        QTRY_COMPARE(presenceCalls(), 1);
        QTest::qWait(100);
        QVERIFY(!launch.reporter->reported());
        // After the failure no launch mark is written, so the next token change is still free to
        // report.
        QVERIFY(!launch.perLaunch.contains(PresenceReporter::kLaunchKey));

        QSignalSpy reported(launch.reporter.get(), &PresenceReporter::reportedChanged);
        launch.auth->logout();  // no token: nothing is sent
        launch.auth->setLogin(m_token, QJsonObject{{"id", "demo"}}, {});
        QVERIFY(reported.wait(5000));
        QCOMPARE(presenceCalls(), 2);
        // Two calls were made but only the successful one was stored, so this device has exactly
        // one report.
        QCOMPARE(reportsFrom(kv.item(DeviceIdentity::kKey)).size(), 1);
    }

    // Both Linux product types in the table become "linux", while windows, macos and unknown come
    // back unchanged.
    void platformName_data() {
        QTest::addColumn<QString>("productType");
        QTest::addColumn<QString>("platform");
        QTest::newRow("windows") << "windows" << "windows";
        QTest::newRow("macos") << "macos" << "macos";
        QTest::newRow("debian") << "debian" << "linux";
        QTest::newRow("ubuntu") << "ubuntu" << "linux";
        QTest::newRow("unknown") << "unknown" << "unknown";
    }
    void platformName() {
        QFETCH(QString, productType);
        QFETCH(QString, platform);
        QCOMPARE(PresenceReporter::platformName(productType), platform);
    }
};

QTEST_GUILESS_MAIN(TestPresence)
#include "tst_presence.moc"
