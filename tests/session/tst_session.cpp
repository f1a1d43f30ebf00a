/*
 * Drives the sign-in, workspace-picker and route-guard code through Qt Test, mostly over a Fixture
 * that wires one instance of each store and controller onto a temporary data folder and a
 * FakeClock. Table-driven slots check the pure static helpers (route guards, registration
 * validation, input shaping, SVG sanitizing). The other slots drive controllers and AppRoot
 * through asynchronous flows and wait on them with QTRY_*. The sign-in and registration flows
 * start a ServiceProcess and point the Fixture's ApiClient at its base URL.
 */
#include "FakeClock.h"
#include "ServiceProcess.h"
#include "core/ApiClient.h"
#include "core/AuthStore.h"
#include "core/KeyValueStore.h"
#include "core/Router.h"
#include "core/SecretStore.h"
#include "core/SystemAppearance.h"
#include "core/Toasts.h"
#include "session/AppRoot.h"
#include "session/SignInController.h"
#include "session/SvgView.h"
#include "session/WorkspacePickerController.h"
#include "settings/SettingsStore.h"
#include "settings/ThemeStore.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace lumova;
using lumova::test::FakeClock;
using lumova::test::ServiceProcess;

namespace {

// The objects a page needs, over a fresh temporary data folder.
struct Fixture {
    // Members are built in declaration order, not in this list's order, so dir must stay declared
    // before store and auth, and every member must stay declared after the ones it is handed.
    // Tests that need the local service pass its base URL here in place of the default.
    explicit Fixture(const QUrl& service = QUrl(QStringLiteral("http://127.0.0.1:9")))
        : store(dir.filePath(QStringLiteral("storage.json"))),
          auth(AuthStorage(&store, dir.filePath(QStringLiteral("auth.json"))), &secrets, &clock),
          api(&network, {service, QUrl(QStringLiteral("ws://127.0.0.1:9/ws"))}, &auth),
          toasts(&clock),
          settings(&store, QStringLiteral("ws://127.0.0.1:9/")),
          appearance(true),
          theme(&store, &appearance),
          signIn(&api, &auth, &router, &store, &secrets, &toasts),
          picker(&api, &auth, &router),
          root(&auth, &router, &settings, &theme) {}

    QTemporaryDir dir;
    FakeClock clock;
    KeyValueStore store;
    MemorySecretStore secrets;
    AuthStore auth;
    QNetworkAccessManager network;
    ApiClient api;
    Toasts toasts;
    Router router;
    SettingsStore settings;
    FixedAppearance appearance;
    ThemeStore theme;
    SignInController signIn;
    WorkspacePickerController picker;
    AppRoot root;
};

// Two workspaces in order, so tests can tell whether the first one (w1) or a chosen one (w2) ends
// up selected.
QJsonArray demoWorkspaces() {
    return {QJsonObject{{"id", "w1"}, {"name", "一"}}, QJsonObject{{"id", "w2"}, {"name", "二"}}};
}

}  // namespace

class TestSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The rows spell out the guard rules: /login, /register and /workspace pass through in every
    // state; /chat and unknown paths go to /login when signed out, then /workspace when no
    // workspace is chosen, else /chat.
    void guards_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("authenticated");
        QTest::addColumn<bool>("hasWorkspace");
        QTest::addColumn<QString>("expected");
        QTest::newRow("login stays") << "/login" << true << true << "/login";
        QTest::newRow("register stays") << "/register" << false << false << "/register";
        QTest::newRow("workspace stays") << "/workspace" << false << false << "/workspace";
        QTest::newRow("chat signed out") << "/chat" << false << true << "/login";
        QTest::newRow("chat without workspace") << "/chat" << true << false << "/workspace";
        QTest::newRow("chat ok") << "/chat" << true << true << "/chat";
        QTest::newRow("unknown signed out") << "/nowhere" << false << false << "/login";
        QTest::newRow("unknown no workspace") << "/" << true << false << "/workspace";
        QTest::newRow("unknown with workspace") << "/x/y" << true << true << "/chat";
    }
    void guards() {
        QFETCH(QString, path);
        QFETCH(bool, authenticated);
        QFETCH(bool, hasWorkspace);
        QFETCH(QString, expected);
        QCOMPARE(AppRoot::guard(path, authenticated, hasWorkspace), expected);
    }

    void registrationChecks_data() {
        // with(i, v) copies the valid form and replaces one field. Spaces are trimmed before the
        // length checks, so " 小 " counts as one character and fails the 2-20 rule, while exactly
        // 20 characters passes and 21 fails.
        QTest::addColumn<QStringList>("form");  // invite, nickname, phone, password, confirm, captcha
        QTest::addColumn<QString>("expected");
        const QStringList ok{"ABC", "小满", "13800000000", "Pw1!pw1!", "Pw1!pw1!", "2468"};
        auto with = [&](int i, const QString& v) { QStringList f = ok; f[i] = v; return f; };
        QTest::newRow("valid") << ok << "";
        QTest::newRow("invite blank") << with(0, "  ") << "请填写邀请码";
        QTest::newRow("nickname short") << with(1, " 小 ") << "昵称需为2-20个字符";
        QTest::newRow("nickname long") << with(1, QString(21, u'a')) << "昵称需为2-20个字符";
        QTest::newRow("nickname 20") << with(1, QString(20, u'a')) << "";
        QTest::newRow("phone 10 digits") << with(2, "1380000000") << "请输入正确的11位手机号";
        QTest::newRow("phone starts 12") << with(2, "12800000000") << "请输入正确的11位手机号";
        QTest::newRow("password empty") << with(3, "") << "请填写密码";
        QTest::newRow("confirm differs") << with(4, "other") << "两次输入的密码不一致";
        QTest::newRow("captcha blank") << with(5, " ") << "请填写验证码";
        // Checked in order: the first failing check wins.
        QTest::newRow("order") << QStringList{"", "x", "1", "", "y", ""} << "请填写邀请码";
        QTest::newRow("order 2") << QStringList{"A", "x", "1", "", "y", ""} << "昵称需为2-20个字符";
    }
    void registrationChecks() {
        QFETCH(QStringList, form);
        QFETCH(QString, expected);
        QCOMPARE(SignInController::validateRegistration(form[0], form[1], form[2], form[3], form[4],
                                                        form[5]),
                 expected);
    }

    void inputShaping() {
        // Non-digits are dropped and the rest is cut to 11 digits: "138-0000 0000 99" gives 13
        // digits, "1380000000099", and keeps the first 11. Invite codes are upper-cased, nicknames
        // capped at 20 characters and captchas at 4.
        QCOMPARE(SignInController::shapePhone(QStringLiteral("138-0000 0000 99")), QStringLiteral("13800000000"));
        QCOMPARE(SignInController::shapeInviteCode(QStringLiteral("abC1")), QStringLiteral("ABC1"));
        QCOMPARE(SignInController::shapeNickname(QString(25, u'x')).size(), 20);
        QCOMPARE(SignInController::shapeCaptcha(QStringLiteral("123456")), QStringLiteral("1234"));
    }

    void svgSanitizing_data() {
        QTest::addColumn<QString>("svg");
        QTest::addColumn<QString>("mustNotContain");
        // Each row feeds in external or active content, and the row passes only if the given text
        // is gone from the sanitized bytes. The entity row hides a file reference in a DOCTYPE
        // internal subset.
        QTest::newRow("image element") << R"(<svg><image href="file:///etc/passwd"/><text>a</text></svg>)" << "passwd";
        QTest::newRow("paired image") << R"(<svg><image xlink:href="/x.png"></image></svg>)" << "x.png";
        QTest::newRow("script") << R"(<svg><script>alert(1)</script></svg>)" << "alert";
        QTest::newRow("external use") << R"(<svg><use href="other.svg#a"/></svg>)" << "other.svg";
        QTest::newRow("entity") << R"(<!DOCTYPE svg [<!ENTITY x SYSTEM "file:///etc/hosts">]><svg/>)" << "hosts";
    }
    void svgSanitizing() {
        QFETCH(QString, svg);
        QFETCH(QString, mustNotContain);
        QVERIFY(!QString::fromUtf8(SvgView::sanitize(svg)).contains(mustNotContain));
    }
    // A counterpart to the sanitizing rows: ordinary path and text elements must survive, so the
    // view still reports a valid image.
    void svgKeepsDrawing() {
        const QString svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="40">)"
                            R"(<path d="M0 0L10 10" stroke="#333"/><text x="5" y="30">AB</text></svg>)";
        SvgView view;
        view.setSvg(svg);
        QVERIFY(view.valid());
    }

    // A session restored after 47 h goes on; after 49 h the first check signs out.
    void restoredSessionLifetime_data() {
        QTest::addColumn<int>("hours");
        QTest::addColumn<QString>("page");
        QTest::newRow("47 h") << 47 << "chat";
        QTest::newRow("49 h") << 49 << "login";
    }
    void restoredSessionLifetime() {
        QFETCH(int, hours);
        QFETCH(QString, page);
        Fixture f;
        f.auth.setLogin(QStringLiteral("tok"), QJsonObject{{"id", "u1"}, {"name", "林"}}, demoWorkspaces());
        // The threshold lies between 47 and 49 hours after setLogin. 47 h moves the clock 47 ×
        // 3600 × 1000 = 169,200,000 ms. hours is widened to qint64 before the multiplication.
        f.auth.selectWorkspace(QStringLiteral("w2"));
        // A second launch over the same storage, hours later.
        FakeClock later(f.clock.nowMs() + qint64(hours) * 3600 * 1000);
        // A second AuthStore over the same file and secret store, with its own clock and Router,
        // stands in for a later launch. Whether it stays signed in must match the page reached.
        AuthStore restored(AuthStorage(&f.store, f.dir.filePath(QStringLiteral("auth.json"))),
                           &f.secrets, &later);
        Router router;
        AppRoot root(&restored, &router, &f.settings, &f.theme);
        root.start(QStringLiteral("/chat"));
        QTRY_VERIFY(root.ready());
        QCOMPARE(root.page(), page);
        QCOMPARE(restored.signedIn(), page == u"chat");
    }

    void startAppliesAppearance() {
        Fixture f;
        f.settings.setThemeMode(QStringLiteral("light"));
        f.settings.setFontSize(QStringLiteral("large"));
        f.root.start();
        // Theme and font scale are checked before waiting for ready(), so start() must apply them
        // synchronously. "large" maps to 1.15.
        QCOMPARE(f.theme.theme(), QStringLiteral("light"));
        QCOMPARE(f.theme.fontScale(), 1.15);
        QTRY_VERIFY(f.root.ready());
        QCOMPARE(f.root.page(), QStringLiteral("login"));
    }

    void logoutLeavesChat() {
        Fixture f;
        f.auth.setLogin(QStringLiteral("tok"), QJsonObject{{"id", "u1"}}, demoWorkspaces());
        f.auth.selectWorkspace(QStringLiteral("w1"));
        f.root.start(QStringLiteral("/chat"));
        QTRY_COMPARE(f.root.page(), QStringLiteral("chat"));
        f.auth.logout();
        // Both checks come straight after logout() with no waiting, so the route change to /login
        // must happen synchronously.
        QCOMPARE(f.router.path(), QStringLiteral("/login"));
        QCOMPARE(f.root.page(), QStringLiteral("login"));
    }

    void pickerSelectsFirstAndTexts() {
        Fixture f;
        f.auth.setLogin(QStringLiteral("tok"), QJsonObject{{"id", "u1"}, {"name", "林小满"}, {"phone", "138"}},
                        demoWorkspaces());
        f.router.navigate(QStringLiteral("/workspace"));
        f.picker.open();
        // open() picks the first workspace when none is selected yet.
        QCOMPARE(f.auth.currentWorkspaceId(), QStringLiteral("w1"));
        QCOMPARE(f.picker.avatarLetter(), QStringLiteral("林"));
        QCOMPARE(f.picker.contact(), QStringLiteral("138"));
        f.auth.updateUser(QJsonObject{{"name", ""}, {"email", "a@b.c"}});
        // With an empty name the picker falls back to "U" and a default display name, and the
        // contact shows the email.
        QCOMPARE(f.picker.avatarLetter(), QStringLiteral("U"));
        QCOMPARE(f.picker.displayName(), QStringLiteral("用户"));
        QCOMPARE(f.picker.contact(), QStringLiteral("a@b.c"));
        // cardIcon prefers an "icon" member, then the first character of the name, then "W".
        QCOMPARE(WorkspacePickerController::cardIcon({{"name", "设计"}}), QStringLiteral("设"));
        QCOMPARE(WorkspacePickerController::cardIcon({{"icon", "🎨"}, {"name", "x"}}), QStringLiteral("🎨"));
        QCOMPARE(WorkspacePickerController::cardIcon({}), QStringLiteral("W"));
        f.picker.enter();
        QCOMPARE(f.router.path(), QStringLiteral("/chat"));
    }

    // Against the local service: sign-in remembers what it should, and a failure forgets the
    // password but keeps the account.
    void signInRemembers() {
        ServiceProcess service;
        QVERIFY(service.start());
        Fixture f(service.baseUrl());
        f.signIn.open(QStringLiteral("login"));
        QTRY_VERIFY(!f.signIn.captchaLoading());
        QVERIFY(!f.signIn.captchaSvg().isEmpty());

        // The padded account must be stored trimmed, as the comparison with demoAccount() below
        // shows.
        f.signIn.setAccount(QStringLiteral("  ") + service.demoAccount() + QStringLiteral(" "));
        f.signIn.setPassword(service.demoPassword());
        f.signIn.setRemember(true);
        f.signIn.setCaptchaCode(ServiceProcess::fixedCaptcha());
        f.signIn.submitSignIn();
        // busy() is true right after submitting, since the request completes later. The signed-in
        // state is awaited with QTRY.
        QVERIFY(f.signIn.busy());
        QTRY_VERIFY(f.auth.signedIn());
        QCOMPARE(f.router.path(), QStringLiteral("/workspace"));
        QCOMPARE(f.store.item(QStringLiteral("lmv_login_account")), service.demoAccount());
        QCOMPARE(f.store.item(QStringLiteral("lmv_login_remember_pwd")), QStringLiteral("1"));
        QVERIFY(f.store.item(QStringLiteral("lmv_login_pwd")).isNull());  // only in the secret store

        // The next visit fills both fields.
        f.auth.logout();
        // A fresh controller over the same stores. It fills its fields asynchronously, hence the
        // QTRY before reading them.
        SignInController again(&f.api, &f.auth, &f.router, &f.store, &f.secrets, &f.toasts);
        again.open(QStringLiteral("login"));
        QTRY_VERIFY(again.remember());
        QCOMPARE(again.password(), service.demoPassword());
        QCOMPARE(again.account(), service.demoAccount());

        // A failed attempt forgets the password, keeps the account and loads a new captcha.
        QTRY_VERIFY(!again.captchaLoading());
        again.setPassword(QStringLiteral("wrong"));
        again.setCaptchaCode(ServiceProcess::fixedCaptcha());
        again.submitSignIn();
        QTRY_VERIFY(!again.busy());
        QCOMPARE(again.errorText(), QStringLiteral("账号或密码错误"));
        QVERIFY(!f.auth.signedIn());
        QVERIFY(again.captchaCode().isEmpty());
        QVERIFY(f.store.item(QStringLiteral("lmv_login_remember_pwd")).isNull());
        QCOMPARE(f.store.item(QStringLiteral("lmv_login_account")), service.demoAccount());
        bool read = false;
        // secret starts non-empty so the check only passes if the callback actually delivers no
        // value. read makes the test wait until the callback has run.
        std::optional<QString> secret = QStringLiteral("x");
        f.secrets.read(QStringLiteral("lmv_login_pwd"), nullptr, [&](std::optional<QString> v) {
            secret = v;
            read = true;
        });
        QTRY_VERIFY(read);
        QVERIFY(!secret);
    }

    void signInBlankFields() {
        Fixture f;
        // Blank fields are checked locally in order, account and password before captcha, and
        // busy() stays false, so no request is sent.
        f.signIn.submitSignIn();
        QCOMPARE(f.signIn.errorText(), QStringLiteral("请填写账号和密码"));
        f.signIn.setAccount(QStringLiteral("a"));
        f.signIn.setPassword(QStringLiteral("b"));
        f.signIn.submitSignIn();
        QCOMPARE(f.signIn.errorText(), QStringLiteral("请填写验证码"));
        QVERIFY(!f.signIn.busy());
        // Switching to the register face clears the previous error and moves the route to
        // /register.
        f.signIn.switchFace(QStringLiteral("register"));
        QVERIFY(f.signIn.errorText().isEmpty());
        QCOMPARE(f.router.path(), QStringLiteral("/register"));
    }

    void registrationRefusedLocally() {
        ServiceProcess service;
        QVERIFY(service.start());
        Fixture f(service.baseUrl());
        service.reset();
        f.signIn.setInviteCode(QStringLiteral("lumova2026"));
        f.signIn.setNickname(QStringLiteral("新用户"));
        f.signIn.setPhone(QStringLiteral("1380000000"));  // ten digits
        f.signIn.setNewPassword(QStringLiteral("Pw1!pw1!"));
        f.signIn.setConfirmPassword(QStringLiteral("Pw1!pw1!"));
        f.signIn.setCaptchaCode(ServiceProcess::fixedCaptcha());
        f.signIn.submitRegistration();
        // Local refusal sets the error text and also raises exactly one toast.
        QCOMPARE(f.signIn.errorText(), QStringLiteral("请输入正确的11位手机号"));
        QCOMPARE(f.toasts.rowCount(), 1);
        // Gives any stray request time to reach the service before its request log is scanned for
        // the register path.
        QTest::qWait(100);
        for (const QJsonValue& r : service.requests())
            QVERIFY(r.toObject().value("path").toString() != u"/api/auth/register");

        // Fixed up, the same form registers and signs in.
        f.signIn.loadCaptcha();
        QTRY_VERIFY(!f.signIn.captchaLoading());
        f.signIn.setPhone(QStringLiteral("13912345678"));
        f.signIn.setCaptchaCode(ServiceProcess::fixedCaptcha());
        // The invite was set in lower case and reads back upper-cased through the shaping rule.
        QCOMPARE(f.signIn.inviteCode(), QStringLiteral("LUMOVA2026"));
        f.signIn.submitRegistration();
        QTRY_VERIFY(f.auth.signedIn());
        QCOMPARE(f.router.path(), QStringLiteral("/workspace"));
        // The new account's user name is the nickname from the form.
        QCOMPARE(f.auth.user().value("name").toString(), QStringLiteral("新用户"));
    }
};

QTEST_MAIN(TestSession)
#include "tst_session.moc"
