// The self-update against lumova-service: the host commands and the native flow, with the good
// release and every fault the service can serve. The installed bundle is a folder in a
// temporary directory; "restart" is recorded instead of run.
#include "ServiceProcess.h"
#include "host/update/UpdateCommands.h"
#include "host/update/UpdateFlow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace lumova;
using lumova::test::ServiceProcess;

namespace {

// Runs the self-update end to end against a local service process. initTestCase starts the service
// announcing kNewVersion, and init puts it back in normal mode with an empty request log before
// each test. services() wires UpdateCommands to it with a fresh temporary Bundle, currentVersion
// 9.0.0, and a restart callback that only counts calls. Command tests wait through installSimple,
// which ends on the error callback or on the "Downloaded" event. UpdateFlow tests click the
// message boxes found through waitForMessage, and downloads() counts package requests in the
// service log to prove what was fetched.
constexpr const char* kNewVersion = "9.1.0";

// A missing or unreadable file yields an empty array, so a comparison fails instead of the test
// stopping.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An installed bundle: parent/lumova/{bin/lumova, lumova-bundle.json}.
struct Bundle {
    // The bundle and anything the installer leaves beside it are deleted when the Bundle goes out
    // of scope.
    QTemporaryDir parent;
    QString dir() const { return parent.filePath("lumova"); }
    // Only bin/lumova is written, with the text "old build". The fault tests compare against it to
    // show the bundle was left untouched.
    Bundle() {
        QDir().mkpath(dir() + "/bin");
        QFile exe(dir() + "/bin/lumova");
        exe.open(QIODevice::WriteOnly);
        exe.write("old build");
    }
    QByteArray exe() const { return readAll(dir() + "/bin/lumova"); }
    // Everything beside the bundle: downloads and staging folders must not stay.
    QStringList siblings() const {
        // Hidden entries are included, so dot-named staging or download folders count too. Tests
        // expect exactly {"lumova"}.
        return QDir(parent.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

// done is set either by the error callback, with an empty error meaning success, or by a
// "Downloaded" event. events keeps every event in arrival order.
struct Outcome {
    bool done = false;
    QString error;
    QList<QJsonObject> events;
};

}  // namespace

class TestUpdateFlow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void noUpdate();
    void installSwapsTheBundle();
    void faultsLeaveTheBundle_data();
    void faultsLeaveTheBundle();
    void readOnlyLocationBeforeAnyRequest();
    void oneInstallAtATime();
    void packageManagedInstallIsNotReplaced();

    void flowNoUpdate();
    void flowCancelDownloadsNothing();
    void flowTamperedReportsAndKeepsBundle();
    void flowSuccessRestarts();

private:
    UpdateCommands::Services services(const Bundle& bundle, int timeoutMs = 20000);
    Outcome installSimple(UpdateCommands& commands, int waitMs = 30000);
    int downloads();
    // Switches the service's behaviour, passing delayMs along with the mode. It returns false for
    // any status other than 200, so tests can QVERIFY it.
    bool setMode(const QString& mode, int delayMs = 100) {
        int status = 0;
        m_service->call("POST", "/control/updates", {{"mode", mode}, {"delayMs", delayMs}}, &status);
        return status == 200;
    }
    QMessageBox* waitForMessage(UpdateFlow& flow, QMessageBox* previous = nullptr);

    // One service process serves the whole test case: started in initTestCase and reset before
    // each test.
    std::unique_ptr<ServiceProcess> m_service;
    QNetworkAccessManager m_network;
    // Counts calls of the restart callback set in services(); cleared in init().
    int m_restarts = 0;
    QStringList m_log;
};

void TestUpdateFlow::initTestCase() {
    // The service announces kNewVersion while the client believes it runs 9.0.0, so normal mode
    // offers an update.
    m_service = std::make_unique<ServiceProcess>(QStringList{"--update-version", kNewVersion});
    QVERIFY(m_service->start());
}

void TestUpdateFlow::init() {
    // The mode is put back before the reset, so a test that left the service slow or failing does
    // not leak into the next one.
    QVERIFY(setMode("normal"));
    QVERIFY(m_service->reset());
    m_restarts = 0;
    m_log.clear();
}

UpdateCommands::Services TestUpdateFlow::services(const Bundle& bundle, int timeoutMs) {
    UpdateCommands::Services s;
    s.network = &m_network;
    s.config.serviceBase = m_service->baseUrl();
    // The target picks the manifest's platform entry; rows that expect "linux-x86_64" in their
    // error rely on it.
    s.config.target = QStringLiteral("linux-x86_64");
    s.config.currentVersion = QStringLiteral("9.0.0");
    // The key that the service's test releases are signed with, supplied at build time.
    s.config.publicKey = QByteArrayLiteral(LUMOVA_UPDATE_TEST_PUBLIC_KEY);
    s.config.bundleDir = bundle.dir();
    s.config.transferTimeoutMs = timeoutMs;
    // Restart is counted, never performed.
    s.restart = [this] { ++m_restarts; };
    return s;
}

Outcome TestUpdateFlow::installSimple(UpdateCommands& commands, int waitMs) {
    Outcome out;
    // Both callbacks capture out by reference, and either one marks the install as finished.
    commands.installUpdateSimple(
        this, [&](QString error) { out.done = true; out.error = error; },
        [&](const QJsonObject& event) {
            out.events << event;
            if (event.value("event") == QStringLiteral("Downloaded")) out.done = true;
        });
    (void)QTest::qWaitFor([&] { return out.done; }, waitMs);
    return out;
}

int TestUpdateFlow::downloads() {
    int n = 0;
    // Only requests for the package count, not for the manifest; reset() in init() emptied the
    // log.
    for (const QJsonValue& r : m_service->requests())
        if (r.toObject().value("path").toString().startsWith("/api/updates/download/")) ++n;
    return n;
}

// Waits up to 30 s for a visible box that differs from previous, so a second call after another
// start() does not return the first box again.
QMessageBox* TestUpdateFlow::waitForMessage(UpdateFlow& flow, QMessageBox* previous) {
    (void)QTest::qWaitFor([&] { return flow.lastMessage() && flow.lastMessage() != previous && flow.lastMessage()->isVisible(); }, 30000);
    // Null when no new box appeared.
    return flow.lastMessage() != previous ? flow.lastMessage() : nullptr;
}

void TestUpdateFlow::noUpdate() {
    Bundle bundle;
    auto s = services(bundle);
    // Equal to what the service announces, so no newer release exists.
    s.config.currentVersion = kNewVersion;  // already the announced release
    UpdateCommands commands(s);
    bool answered = false;
    commands.checkForUpdate(this, [&](std::optional<QJsonObject> update, QString error) {
        answered = true;
        QVERIFY(!update);
        QCOMPARE(error, QString());
    });
    QTRY_VERIFY(answered);
    // Both install entry points, the simple one and installUpdate with an empty update object,
    // answer kLatest without fetching the package.
    QCOMPARE(installSimple(commands).error, UpdateCommands::kLatest);
    Outcome raw;
    commands.installUpdate(this, {}, [&](QString error) { raw.done = true; raw.error = error; });
    QTRY_VERIFY(raw.done);
    QCOMPARE(raw.error, UpdateCommands::kLatest);
    QCOMPARE(downloads(), 0);
}

void TestUpdateFlow::installSwapsTheBundle() {
    Bundle bundle;
    UpdateCommands commands(services(bundle));
    std::optional<QJsonObject> found;
    // A placeholder is stored when no update comes back, so the wait ends either way and the
    // version check then fails with a visible value.
    commands.checkForUpdate(this, [&](std::optional<QJsonObject> update, QString) { found = update.value_or(QJsonObject{{"none", true}}); });
    QTRY_VERIFY(found);
    QCOMPARE(found->value("version").toString(), QString(kNewVersion));
    QVERIFY(found->value("body").toString().contains(kNewVersion));
    QCOMPARE(found->value("date").toString(), QStringLiteral("2026-12-01T08:00:00Z"));

    const Outcome out = installSimple(commands);
    QVERIFY2(out.error.isEmpty(), qPrintable(out.error));
    QCOMPARE(m_restarts, 1);
    QVERIFY(bundle.exe().contains(QByteArray("Lumova ") + kNewVersion));
    QVERIFY(readAll(bundle.dir() + "/lumova-bundle.json").contains(kNewVersion));
    // After the swap only the bundle folder remains, with no download file or staging folder
    // beside it.
    QCOMPARE(bundle.siblings(), QStringList{"lumova"});
    // Progress for every chunk, adding up to the announced total, then "Downloaded" last.
    QVERIFY(out.events.size() >= 2);
    QCOMPARE(out.events.last(), QJsonObject({{"event", "Downloaded"}}));
    quint64 sum = 0;
    for (int i = 0; i < out.events.size() - 1; ++i) {
        QCOMPARE(out.events[i].value("event").toString(), QStringLiteral("Progress"));
        sum += quint64(out.events[i].value("data").toObject().value("downloaded").toDouble());
        // Each progress event must carry the announced total, except while nothing has been
        // counted yet (sum 0), when a total of 0 is expected. E.g. chunks of 1000, 1000 and 500
        // with total 2500 give sums 1000, 2000 and 2500, each checked against 2500. The final sum
        // must equal 2500.
        QCOMPARE(quint64(out.events[i].value("data").toObject().value("total").toDouble()), sum > 0 ? quint64(out.events[0].value("data").toObject().value("total").toDouble()) : 0);
    }
    QCOMPARE(sum, quint64(out.events[0].value("data").toObject().value("total").toDouble()));
}

void TestUpdateFlow::faultsLeaveTheBundle_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QJsonObject>("override");  // a canned answer of the download, when set
    QTest::addColumn<QString>("error");         // empty: no update, no error
    // Whether the package itself must have been requested. Only faults in the package (tampered,
    // never ending, cut short, oversize) reach the download; the key, version, target and manifest
    // checks stop before it.
    QTest::addColumn<bool>("downloads");
    QTest::newRow("tampered package") << "tampered" << QJsonObject() << "文件与签名不符" << true;
    QTest::newRow("wrong key") << "wrong-key" << QJsonObject() << "不是受信任的密钥" << false;
    QTest::newRow("older release replayed as new") << "replay" << QJsonObject() << "可信注释" << false;
    QTest::newRow("older version announced") << "older" << QJsonObject() << UpdateCommands::kLatest << false;
    QTest::newRow("no entry for this target") << "no-target" << QJsonObject() << "没有 linux-x86_64" << false;
    QTest::newRow("500") << "error" << QJsonObject() << "HTTP 500" << false;
    QTest::newRow("download never ends") << "slow" << QJsonObject() << "网络错误" << true;
    // The rule serves 4000 bytes but cuts the connection after 1000.
    QTest::newRow("truncated by a dropped connection")
        << "normal" << QJsonObject{{"bodyText", QString(4000, 'x')}, {"cutAfter", 1000}} << "网络错误" << true;
    // 1000 characters repeated 400 times, 400 000 bytes in all, served as the package.
    QTest::newRow("package larger than announced")
        << "normal" << QJsonObject{{"bodyText", QString(1000, 'x')}, {"repeat", 400}} << "超过允许的大小" << true;
    QTest::newRow("manifest is HTML") << "normal"
        << QJsonObject{{"path", "/api/updates/linux-x86_64/9.0.0"}, {"bodyText", "<html>oops</html>"}} << "无法解析" << false;
    // 1000 spaces repeated 50 000 times, 50 000 000 bytes, served in place of the manifest for
    // version 9.0.0.
    QTest::newRow("manifest of 50 MB") << "normal"
        << QJsonObject{{"path", "/api/updates/linux-x86_64/9.0.0"}, {"bodyText", QString(1000, ' ')}, {"repeat", 50000}}
        << "更新清单过大" << false;
}

void TestUpdateFlow::faultsLeaveTheBundle() {
    QFETCH(QString, mode);
    QFETCH(QJsonObject, override);
    QFETCH(QString, error);
    QFETCH(bool, downloads);
    // In slow mode the 2000 ms delay outlasts the 1000 ms transfer limit given below.
    QVERIFY(setMode(mode, 2000));
    if (!override.isEmpty()) {
        // An override answers GET with status 200 and the given body. Without its own path, it
        // replaces the package download for kNewVersion.
        QJsonObject rule = override;
        rule.insert("method", "GET");
        rule.insert("status", 200);
        if (!rule.contains("path"))
            rule.insert("path", QStringLiteral("/api/updates/download/linux-x86_64/lumova-%1-linux-x86_64.tar.gz").arg(kNewVersion));
        QVERIFY(m_service->overrideRoute(rule));
    }
    Bundle bundle;
    // A short silence limit makes the never-ending download fail quickly.
    UpdateCommands commands(services(bundle, mode == u"slow" ? 1000 : 20000));
    const Outcome out = installSimple(commands);
    QVERIFY(out.done);
    // The expected text is only a fragment; the full message may carry more around it.
    QVERIFY2(out.error.contains(error), qPrintable(out.error));
    QCOMPARE(m_restarts, 0);
    QCOMPARE(bundle.exe(), QByteArray("old build"));
    QCOMPARE(bundle.siblings(), QStringList{"lumova"});  // the download file is gone too
    // Compared as booleans, so any number of package requests counts as downloaded.
    QCOMPARE(this->downloads() > 0, downloads);
    // After a failure the commands no longer report an install in progress.
    QVERIFY(!commands.installing());
}

void TestUpdateFlow::readOnlyLocationBeforeAnyRequest() {
    Bundle bundle;
    auto s = services(bundle);
    // The location check reports a read-only place; the install must give up with that text after
    // the E_READONLY_INSTALL: prefix.
    s.locationCheck = [] { return std::optional<QString>(QStringLiteral("应用正从安装镜像（DMG）里运行，无法自动更新")); };
    UpdateCommands commands(s);
    QCOMPARE(installSimple(commands).error, QStringLiteral("E_READONLY_INSTALL:应用正从安装镜像（DMG）里运行，无法自动更新"));
    // Not a single request reached the service, so the location is judged before the update is
    // even looked up.
    QCOMPARE(m_service->requests().size(), 0);
}

void TestUpdateFlow::oneInstallAtATime() {
    // A 50 ms delay keeps the first download running long enough to start a second install during
    // it.
    QVERIFY(setMode("slow", 50));
    Bundle bundle;
    UpdateCommands commands(services(bundle));
    Outcome first;
    commands.installUpdateSimple(
        this, [&](QString error) { first.done = true; first.error = error; },
        [&](const QJsonObject& event) { first.events << event; });
    // The first event shows that the download is under way.
    QTRY_VERIFY(!first.events.isEmpty());  // downloading
    QVERIFY(commands.installing());
    // A second install while one runs is refused at once with kBusy, so installSimple returns
    // without waiting out its time.
    QCOMPARE(installSimple(commands).error, UpdateCommands::kBusy);
    commands.cancelInstall();
    QTRY_VERIFY(first.done);
    QCOMPARE(first.error, QStringLiteral("更新已取消"));
    QCOMPARE(m_restarts, 0);
    QCOMPARE(bundle.exe(), QByteArray("old build"));
    // Retried, because the download file may be removed only after the cancel has been reported.
    QTRY_COMPARE(bundle.siblings(), QStringList{"lumova"});
}

void TestUpdateFlow::packageManagedInstallIsNotReplaced() {
    Bundle bundle;
    auto s = services(bundle);
    // Any non-empty package manager name marks the install as managed; the error then tells the
    // user to update with it.
    s.config.packageManager = QStringLiteral("系统软件包管理器");
    UpdateCommands commands(s);
    const Outcome out = installSimple(commands);
    QVERIFY2(out.error.contains("请用系统软件包管理器更新"), qPrintable(out.error));
    QCOMPARE(downloads(), 0);
    QCOMPARE(bundle.exe(), QByteArray("old build"));
}

void TestUpdateFlow::flowNoUpdate() {
    Bundle bundle;
    auto s = services(bundle);
    s.config.currentVersion = kNewVersion;
    UpdateCommands commands(s);
    UpdateFlow flow(&commands, [this](const QString& line) { m_log << line; });
    flow.start();
    QMessageBox* box = waitForMessage(flow);
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("当前没有可用的更新。"));
    QVERIFY(!box->isModal());  // the flow never blocks the event loop
    // A check that fails says so.
    QVERIFY(setMode("error"));
    flow.start();
    // The previous box is passed, so only the new failure message is accepted.
    box = waitForMessage(flow, box);
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("检查更新失败：更新服务返回错误（HTTP 500）"));
}

void TestUpdateFlow::flowCancelDownloadsNothing() {
    Bundle bundle;
    UpdateCommands commands(services(bundle));
    UpdateFlow flow(&commands, [this](const QString& line) { m_log << line; });
    flow.start();
    QMessageBox* box = waitForMessage(flow);
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QStringLiteral("发现新版本"));
    QCOMPARE(box->text(), QStringLiteral("发现新版本 %1，是否立即更新？").arg(kNewVersion));
    // A screenshot is saved only when the variable names a folder.
    if (const QString dir = qEnvironmentVariable("LUMOVA_SCREENSHOT_DIR"); !dir.isEmpty())
        box->grab().save(dir + "/update-confirm.png");
    // The confirm box's buttons are found by objectName.
    box->findChild<QPushButton*>("updateCancel")->click();
    QTRY_COMPARE(m_log, (QStringList{QStringLiteral("[updater] 发现新版本 %1，弹确认框").arg(kNewVersion),
                                     QStringLiteral("[updater] 用户取消更新")}));
    // Pauses after the cancel so that a late download request would still be logged before the
    // count.
    QTest::qWait(200);
    QCOMPARE(downloads(), 0);
    QCOMPARE(bundle.exe(), QByteArray("old build"));
}

void TestUpdateFlow::flowTamperedReportsAndKeepsBundle() {
    QVERIFY(setMode("tampered"));
    Bundle bundle;
    UpdateCommands commands(services(bundle));
    UpdateFlow flow(&commands, [this](const QString& line) { m_log << line; });
    flow.start();
    QMessageBox* confirm = waitForMessage(flow);
    QVERIFY(confirm);
    confirm->findChild<QPushButton*>("updateNow")->click();
    QMessageBox* box = waitForMessage(flow, confirm);
    QVERIFY(box);
    QVERIFY2(box->text().startsWith(QStringLiteral("下载更新失败：")), qPrintable(box->text()));
    QVERIFY(box->text().contains(QStringLiteral("文件与签名不符")));
    // m_log.value() returns an empty string past the end, so a shorter log fails the comparison
    // instead of crashing. The first line is not checked here.
    QCOMPARE(m_log.value(1), QStringLiteral("[updater] 用户确认更新，开始下载安装"));
    QCOMPARE(m_log.value(2), QStringLiteral("[updater] 检测到更新，下载安装中"));
    // The last log line repeats the failure box's text.
    QCOMPARE(m_log.value(3), QStringLiteral("[updater] ") + box->text());
    QCOMPARE(bundle.exe(), QByteArray("old build"));
    QCOMPARE(bundle.siblings(), QStringList{"lumova"});
    QCOMPARE(m_restarts, 0);
}

void TestUpdateFlow::flowSuccessRestarts() {
    Bundle bundle;
    UpdateCommands commands(services(bundle));
    UpdateFlow flow(&commands, [this](const QString& line) { m_log << line; });
    flow.start();
    QMessageBox* confirm = waitForMessage(flow);
    QVERIFY(confirm);
    confirm->findChild<QPushButton*>("updateNow")->click();
    // The whole download and swap may take a while, so up to 30 s are allowed.
    QTRY_VERIFY_WITH_TIMEOUT(m_restarts == 1, 30000);
    QCOMPARE(m_log.last(), QStringLiteral("[updater] 下载安装完成，重启"));
    QVERIFY(bundle.exe().contains(kNewVersion));
    // Once the restart has been requested, the progress dialog is either gone or hidden.
    QVERIFY(!flow.progress() || !flow.progress()->isVisible());
}

QTEST_MAIN(TestUpdateFlow)
#include "tst_updateflow.moc"
