// The account, workspace, usage and about calls against lumova-service: workspace guards on both
// sides (the default, the last one, the limit, name conflicts), deleting the current workspace,
// profile and password changes with the remembered password, avatar uploads and their refusals,
// the usage dashboard and its fallback, and the about links falling back to the built-in ones.
#include "ClientFixture.h"
#include "ServiceProcess.h"
#include "core/ConfirmDialog.h"
#include "core/PasswordScrambler.h"
#include "core/Toasts.h"
#include "settings/dialog/AboutController.h"
#include "settings/dialog/AccountController.h"
#include "settings/dialog/UsageController.h"
#include "settings/dialog/WorkspaceController.h"

#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace lumova;
using lumova::test::ServiceClientBase;
using lumova::test::ServiceProcess;

namespace {

// The same key goes to AccountController and to the test's PasswordScrambler, so the test can
// write a remembered password in the scrambled form the controller reads, and unscramble what it
// writes back.
const QByteArray kScrambleKey = "Lmv#2026!desk^key*ab9Qz";

// Unlike the scene fixture, the account controller here also gets the key-value store, the secret
// store and the scramble key, so it can handle the remembered password.
struct Client : ServiceClientBase {
    Toasts toasts{&clock};
    ConfirmDialog confirm{nullptr};
    std::unique_ptr<WorkspaceController> workspaces;
    std::unique_ptr<AccountController> account;

    explicit Client(ServiceProcess& service) {
        connectTo(service.baseUrl());
        signIn(service.signInDemoSession(), "ws_default");
        workspaces = std::make_unique<WorkspaceController>(
            WorkspaceController::Services{api.get(), &auth, &toasts, &confirm});
        AccountController::Services s;
        s.api = api.get();
        s.auth = &auth;
        s.toasts = &toasts;
        s.store = &kv;
        s.secrets = &secrets;
        s.scrambleKey = kScrambleKey;
        account = std::make_unique<AccountController>(std::move(s));
    }
    // Text of the newest toast, which is the last row, or an empty string when no toast is shown.
    QString lastToast() const {
        const int n = toasts.rowCount();
        return n ? toasts.data(toasts.index(n - 1), Toasts::TextRole).toString() : QString();
    }
    QString lastKind() const {
        const int n = toasts.rowCount();
        return n ? toasts.data(toasts.index(n - 1), Toasts::KindRole).toString() : QString();
    }
    // Polls for up to 10 s until the newest toast has this text. A toast that another one replaces
    // between polls is not seen.
    bool waitToast(const QString& text) {
        return QTest::qWaitFor([&] { return lastToast() == text; }, 10000);
    }
    // Workspace ids in the order items() lists them, so the first one is the current workspace.
    QStringList ids() const {
        QStringList out;
        for (const QVariant& v : workspaces->items()) out << v.toMap().value("id").toString();
        return out;
    }
};

// Counts logged requests by method and path prefix. The prefix "/api/user/workspaces/" therefore
// counts deletes of any id.
int countRequests(ServiceProcess& service, const QString& method, const QString& path) {
    int n = 0;
    for (const QJsonValue& r : service.requests())
        if (r["method"].toString() == method && r["path"].toString().startsWith(path)) ++n;
    return n;
}

}  // namespace

class TestSettingsService : public QObject {
    Q_OBJECT
    // A demo password that meets the password rules, so a test can change it and back.
    ServiceProcess m_service{{"--demo-password", "Lumova-demo1!"}};

private slots:
    void initTestCase() { QVERIFY(m_service.start()); }
    // Each case starts from the service's seeded data after a reset.
    void init() { QVERIFY(m_service.reset()); }

    void workspaceLifecycle() {
        Client c(m_service);
        c.workspaces->reload();
        // The seeded account has three workspaces.
        QTRY_COMPARE(c.workspaces->count(), 3);
        QCOMPARE(c.ids().first(), QString("ws_default"));  // the current one first

        // A name of spaces is refused locally; nothing is sent.
        QVERIFY(c.workspaces->openCreate());
        c.workspaces->setFormName("   ");
        c.workspaces->save();
        // The blank name fails the local check with the required-name message, and the POST count
        // shows that nothing was sent.
        QCOMPARE(c.workspaces->formError(), QString("工作空间名称必填"));
        QCOMPARE(countRequests(m_service, "POST", "/api/user/workspaces"), 0);

        // The name is padded with spaces; the stored workspace must have it trimmed.
        c.workspaces->setFormName("  竞品追踪 ");
        c.workspaces->setFormDescription("每周更新");
        c.workspaces->save();
        // An empty formMode means the form closed, which happens only after the service accepted
        // the save.
        QTRY_VERIFY(c.workspaces->formMode().isEmpty());
        QCOMPARE(c.workspaces->count(), 4);
        // The new workspace is the last entry in the auth store's list.
        const QJsonObject created = c.auth.workspaces().last().toObject();
        QCOMPARE(created["name"].toString(), QString("竞品追踪"));
        QCOMPARE(created["description"].toString(), QString("每周更新"));

        // Renaming into an existing name: the service's conflict shows in the form.
        c.workspaces->openEdit(created["id"].toString());
        c.workspaces->setFormName("行业研究");
        c.workspaces->save();
        // A name conflict from the service keeps the form open in edit mode with the service's
        // message, so the name can be corrected.
        QTRY_COMPARE(c.workspaces->formError(), QString("工作空间名称已存在"));
        QCOMPARE(c.workspaces->formMode(), QString("edit"));
        c.workspaces->setFormName("竞品雷达");
        // An empty description replaces the old one, and the store then holds an empty string.
        c.workspaces->setFormDescription("");
        c.workspaces->save();
        QTRY_VERIFY(c.workspaces->formMode().isEmpty());
        QCOMPARE(c.auth.workspaces().last().toObject()["name"].toString(), QString("竞品雷达"));
        QCOMPARE(c.auth.workspaces().last().toObject()["description"].toString(), QString());

        // Switch, then delete the current one: the first remaining becomes current.
        c.workspaces->switchTo(created["id"].toString());
        QCOMPARE(c.auth.currentWorkspaceId(), created["id"].toString());
        QCOMPARE(c.ids().first(), created["id"].toString());
        // Deleting asks first. The message built with true (it is the current workspace) adds the
        // note that another workspace will be switched to.
        c.workspaces->requestDelete(created["id"].toString());
        QVERIFY(c.confirm.isOpen());
        QCOMPARE(c.confirm.title(), QString("删除工作空间"));
        QCOMPARE(c.confirm.message(), WorkspaceController::deleteMessage("竞品雷达", true));
        QVERIFY(c.confirm.message().contains("删除后将自动切换到其他工作空间"));
        c.confirm.answer(true);
        QVERIFY(c.waitToast("工作空间「竞品雷达」已删除"));
        // After the current workspace is deleted, ws_default, the first remaining entry, becomes
        // current and three workspaces are left.
        QCOMPARE(c.auth.currentWorkspaceId(), QString("ws_default"));
        QCOMPARE(c.workspaces->count(), 3);
    }

    void deleteGuards() {
        Client c(m_service);
        c.workspaces->reload();
        QTRY_COMPARE(c.workspaces->count(), 3);
        // The default workspace: a toast, no question, no request.
        c.workspaces->requestDelete("ws_default");
        QCOMPARE(c.lastToast(), QString("默认工作空间不可删除"));
        QVERIFY(!c.confirm.isOpen());
        // Declining the question sends nothing.
        c.workspaces->requestDelete("ws_design");
        // For a workspace that is not current, the message is built with false.
        QCOMPARE(c.confirm.message(), WorkspaceController::deleteMessage("设计团队", false));
        c.confirm.answer(false);
        // The short wait gives a wrongly sent DELETE time to reach the service's log before the
        // count is checked.
        QTest::qWait(100);
        QCOMPARE(countRequests(m_service, "DELETE", "/api/user/workspaces/"), 0);

        // With one workspace left in the store (not the default): refused before asking.
        c.auth.setWorkspaces(QJsonArray{QJsonObject{{"id", "ws_design"}, {"name", "设计团队"}}});
        c.workspaces->requestDelete("ws_design");
        QCOMPARE(c.lastToast(), QString("至少需要保留一个工作空间"));
        QVERIFY(!c.confirm.isOpen());

        // The service keeps its own guards for clients that skip them.
        int status = 0;
        // Direct calls skip the controller: the service answers 400 for the default workspace and
        // 404 for an unknown id.
        m_service.call("DELETE", "/api/user/workspaces/ws_default", {}, &status, c.auth.token());
        QCOMPARE(status, 400);
        m_service.call("DELETE", "/api/user/workspaces/ws_nope", {}, &status, c.auth.token());
        QCOMPARE(status, 404);
    }

    void limitOfTen() {
        Client c(m_service);
        // The list reload is still on its way while the first creates go out: its older answer
        // must not drop what they added.
        c.workspaces->reload();
        // Creates one workspace at a time until count() reaches kLimit, waiting for each form to
        // close. The following check expects that limit to be 10.
        for (int i = c.workspaces->count(); i < WorkspaceController::kLimit; ++i) {
            QVERIFY(c.workspaces->openCreate());
            c.workspaces->setFormName(QString("空间%1").arg(i));
            c.workspaces->save();
            QTRY_VERIFY(c.workspaces->formMode().isEmpty());
        }
        QCOMPARE(c.workspaces->count(), 10);
        QVERIFY(c.workspaces->atLimit());
        // At the limit, openCreate() returns false and no form mode is set.
        QVERIFY(!c.workspaces->openCreate());
        QCOMPARE(c.workspaces->formMode(), QString());
        int status = 0;
        // The service enforces the limit on its own, with status 400 and an error that mentions
        // it.
        const QJsonObject reply = m_service.call("POST", "/api/user/workspaces", {{"name", "第十一个"}}, &status,
                                                 c.auth.token());
        QCOMPARE(status, 400);
        QVERIFY(reply["error"].toString().contains("上限"));
        // Clean up for the other cases.
        for (const QString& id : c.ids())
            if (id.startsWith("ws_") && id != "ws_default" && id != "ws_research" && id != "ws_design")
                m_service.call("DELETE", "/api/user/workspaces/" + id, {}, &status, c.auth.token());
    }

    void staleListDropped() {
        Client c(m_service);
        // Only the first GET of the list is delayed by 400 ms, and it answers with a one-entry
        // list.
        m_service.overrideRoute({{"method", "GET"}, {"path", "/api/user/workspaces"}, {"status", 200},
                                 {"contentType", "application/json"}, {"bodyText", R"({"workspaces":[{"id":"ws_old","name":"旧"}]})"},
                                 {"delayMs", 400}, {"times", 1}});
        c.workspaces->reload();  // slow
        QTest::qWait(50);
        c.workspaces->reload();  // answered at once with the real list
        QTRY_COMPARE(c.workspaces->count(), 3);
        // After 600 ms the slow answer has arrived. It must be dropped because a newer reload
        // already answered, so the real three stay and ws_old never appears.
        QTest::qWait(600);
        QCOMPARE(c.workspaces->count(), 3);
        QVERIFY(!c.ids().contains("ws_old"));
    }

    void profile() {
        Client c(m_service);
        c.account->fill();
        QCOMPARE(c.account->name(), QString("林小满"));
        QCOMPARE(c.account->phone(), QString("13800000000"));
        c.account->setPhone("1380000000");  // ten digits
        c.account->saveProfile();
        // The local phone check fails with its toast, and no PATCH reaches the service.
        QCOMPARE(c.lastToast(), QString("手机号格式不正确"));
        QCOMPARE(countRequests(m_service, "PATCH", "/api/user/profile"), 0);

        // The name is padded and the phone emptied: the body must carry the trimmed name and leave
        // the phone out.
        c.account->setName(" 小满 ");
        c.account->setPhone("");
        c.account->setEmail("xm@lumova.app");
        c.account->saveProfile();
        // saving() is true right after the call, before the service answers.
        QVERIFY(c.account->saving());
        QVERIFY(c.waitToast("个人资料已保存"));
        QCOMPARE(c.auth.user()["name"].toString(), QString("小满"));
        QCOMPARE(c.auth.user()["email"].toString(), QString("xm@lumova.app"));
        const QJsonArray log = m_service.requests();
        QJsonObject body;
        // The loop overwrites body on each match, so it ends up with the last profile request in
        // the log.
        for (const QJsonValue& r : log)
            if (r["path"].toString() == "/api/user/profile")
                body = QJsonDocument::fromJson(r["body"].toString().toUtf8()).object();
        QVERIFY(!body.contains("phone"));  // an empty phone is left out
        QCOMPARE(body["name"].toString(), QString("小满"));
        // Put the name back for other cases.
        c.account->setName("林小满");
        c.account->saveProfile();
        QVERIFY(c.waitToast("个人资料已保存"));
    }

    void passwordChange_data() {
        QTest::addColumn<bool>("remembered");
        QTest::newRow("remembered") << true;
        QTest::newRow("not remembered") << false;
    }
    void passwordChange() {
        QFETCH(bool, remembered);
        Client c(m_service);
        PasswordScrambler scrambler(kScrambleKey);
        // A remembered login is set up as the remember flag in the key-value store plus the
        // scrambled demo password in the secret store.
        if (remembered) {
            c.kv.setItem("lmv_login_remember_pwd", "1");
            c.secrets.write("lmv_login_pwd", scrambler.scramble(m_service.demoPassword()));
        }
        // Submitting needs all three fields. A wrong current password still enables it, because
        // only the service can judge it.
        QVERIFY(!c.account->canSubmitPassword());
        c.account->setCurrentPassword("wrong-Pass1!");
        c.account->setNewPassword("Newpass1!");
        c.account->setConfirmPassword("Newpass1!");
        QVERIFY(c.account->canSubmitPassword());
        c.account->changePassword();
        // The wrong password fails with a toast, keeps the typed new password and keeps the user
        // signed in.
        QVERIFY(c.waitToast("当前密码错误"));
        QCOMPARE(c.account->newPassword(), QString("Newpass1!"));  // kept after a failure
        QVERIFY(c.auth.signedIn());  // a wrong password is no reason to sign out

        c.account->setCurrentPassword(m_service.demoPassword());
        c.account->changePassword();
        QVERIFY(c.waitToast("密码修改成功"));
        // On success both password fields are cleared and the session stays.
        QCOMPARE(c.account->currentPassword(), QString());
        QCOMPARE(c.account->newPassword(), QString());
        QVERIFY(c.auth.signedIn());
        std::optional<QString> stored;
        bool read = false;
        // The secret store reads asynchronously with the auth store as context; read tells the
        // retry loop that the callback ran.
        c.secrets.read("lmv_login_pwd", &c.auth, [&](std::optional<QString> v) { stored = v; read = true; });
        QTRY_VERIFY(read);
        // A remembered password is rewritten as the new one, scrambled. Without the remember flag,
        // nothing is stored.
        if (remembered)
            QCOMPARE(scrambler.unscramble(stored.value_or(QString())).value_or(QString()), QString("Newpass1!"));
        else
            QVERIFY(!stored.has_value());

        // The service checks the rules too; then back to the demo password.
        int status = 0;
        // The service rejects "short" by its own rules (400), then accepts the change back to the
        // demo password (200).
        m_service.call("PUT", "/api/user/password", {{"oldPassword", "Newpass1!"}, {"newPassword", "short"}},
                       &status, c.auth.token());
        QCOMPARE(status, 400);
        m_service.call("PUT", "/api/user/password",
                       {{"oldPassword", "Newpass1!"}, {"newPassword", m_service.demoPassword()}}, &status,
                       c.auth.token());
        QCOMPARE(status, 200);
    }

    void avatar() {
        Client c(m_service);
        QTemporaryDir dir;
        QImage picture(200, 200, QImage::Format_RGB32);
        picture.fill(QColor("#2483F0"));
        const QString path = dir.filePath("me.png");
        QVERIFY(picture.save(path));
        // uploading() is true while the request is in flight and false once the success toast
        // shows.
        c.account->uploadAvatar(path);
        QVERIFY(c.account->uploading());
        QVERIFY(c.waitToast("头像已更新"));
        QVERIFY(!c.account->uploading());
        const QString avatar = c.auth.user()["avatar"].toString();
        // The user record holds a service-relative path; avatarUrl() makes it absolute on the base
        // URL, and fetching that path answers 200.
        QVERIFY(avatar.startsWith("/api/static/avatars/u_demo-"));
        QVERIFY(c.account->avatarUrl().startsWith(m_service.baseUrl().toString()));
        int status = 0;
        m_service.call("GET", avatar, {}, &status);
        QCOMPARE(status, 200);

        // Too big: refused before any request; the same file again gives the message again.
        QFile big(dir.filePath("big.png"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // 6 MiB of filler is over the 5 MB limit. The size check refuses the file before any
        // request, whatever its content.
        big.write(QByteArray(6 * 1024 * 1024, 'x'));
        big.close();
        const int before = countRequests(m_service, "POST", "/api/user/avatar");
        c.account->uploadAvatar(big.fileName());
        QCOMPARE(c.lastToast(), QString("头像大小不能超过 5MB"));
        // The refusal toast is dismissed first, so the second refusal must post a new toast rather
        // than match the old one.
        c.toasts.dismiss(c.toasts.data(c.toasts.index(c.toasts.rowCount() - 1), Toasts::IdRole).toInt());
        c.account->uploadAvatar(big.fileName());
        QCOMPARE(c.lastToast(), QString("头像大小不能超过 5MB"));
        QCOMPARE(countRequests(m_service, "POST", "/api/user/avatar"), before);

        // A failing service: its message, the old avatar stays.
        m_service.overrideRoute({{"method", "POST"}, {"path", "/api/user/avatar"}, {"status", 500},
                                 {"contentType", "application/json"}, {"bodyText", R"({"error":"存储暂不可用"})"}, {"times", 1}});
        c.account->uploadAvatar(path);
        QVERIFY(c.waitToast("存储暂不可用"));
        QCOMPARE(c.auth.user()["avatar"].toString(), avatar);
    }

    void usageDashboard() {
        // A bare client without the Client fixture, since only the usage controller is needed; its
        // clock is set to now, as the controller uses it for dates.
        ServiceClientBase client;
        client.connectTo(m_service.baseUrl());
        client.signIn(m_service.signInDemoSession(), "ws_default");
        client.clock.setNow(QDateTime::currentMSecsSinceEpoch());
        UsageController usage(client.api.get(), &client.clock);
        usage.open();
        // loading() is true right after open(), before the service answers.
        QVERIFY(usage.loading());
        QTRY_VERIFY_WITH_TIMEOUT(usage.hasData(), 10000);
        QVERIFY(usage.error().isEmpty());
        QCOMPARE(usage.todayCards().size(), 5);
        QVERIFY(usage.dashboard().activity.size() > 200);  // a year with idle days
        QVERIFY(usage.dashboard().activity.size() < 400);
        QVERIFY(usage.showTrend());
        QCOMPARE(usage.heatMap().columns, 53);
        const QVariantList rows = usage.breakdownRows();
        QCOMPARE(rows.first().toMap().value("label").toString(), QString("对话/任务"));

        // The dashboard fails: the same view from the usage requests.
        m_service.overrideRoute({{"method", "GET"}, {"path", "/api/user/me/usage/dashboard"}, {"status", 500},
                                 {"contentType", "application/json"}, {"bodyText", R"({"error":"boom"})"}});
        usage.selectChip("7d");
        QTRY_VERIFY_WITH_TIMEOUT(!usage.loading(), 10000);
        QVERIFY(usage.error().isEmpty());
        QVERIFY(usage.dashboard().trend.isEmpty());
        QVERIFY(!usage.showTrend());
        QVERIFY(usage.dashboard().activity.size() <= 7);
        bool sawTool = false;
        for (const QVariant& r : usage.breakdownRows())
            if (r.toMap().value("kind") == "tool") {
                sawTool = true;
                QCOMPARE(r.toMap().value("tokens").toString(), QString("—"));
            }
        QVERIFY(sawTool);
        QVERIFY(usage.query().startsWith("?start="));

        // Everything fails while data is shown: the data stays, no error.
        m_service.overrideRoute({{"method", "GET"}, {"path", "/api/user/me/usage"}, {"status", 500},
                                 {"contentType", "application/json"}, {"bodyText", R"({"error":"用量服务不可用"})"}});
        // When the usage requests also fail while data is shown, refresh keeps the old data and
        // sets no error.
        usage.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(!usage.loading(), 10000);
        QVERIFY(usage.hasData());
        QVERIFY(usage.error().isEmpty());
        // …and with nothing shown, the error message.
        UsageController fresh(client.api.get(), &client.clock);
        fresh.open();
        QTRY_VERIFY_WITH_TIMEOUT(!fresh.loading(), 10000);
        QVERIFY(!fresh.hasData());
        QCOMPARE(fresh.error(), QString("用量服务不可用"));
    }

    void customRange() {
        ServiceClientBase client;
        client.connectTo(m_service.baseUrl());
        client.signIn(m_service.signInDemoSession(), "ws_default");
        client.clock.setNow(QDateTime::currentMSecsSinceEpoch());
        UsageController usage(client.api.get(), &client.clock);
        usage.open();
        // today() comes from the controller's clock, so every chosen date is relative to it.
        const QDate today = usage.today();
        const QString start = today.addDays(-20).toString(Qt::ISODate);
        usage.chooseDay(start);  // only a start: loads from that day on
        QCOMPARE(usage.query(), "?start=" + start);
        // With only a start chosen, the range text shows that date and a prompt for the end, and
        // the calendar footer asks for an end date.
        QCOMPARE(usage.rangeText(), usage::shortDate(today.addDays(-20)) + " - 选结束日");
        QCOMPARE(usage.calendarFooter(), QString("请选择结束日期"));
        // A day before the chosen start becomes the new start, and the old start becomes the end:
        // after -20 then -30, the range is -30 to -20.
        usage.chooseDay(today.addDays(-30).toString(Qt::ISODate));  // earlier: becomes the start
        QCOMPARE(usage.customRange().start, today.addDays(-30));
        QCOMPARE(usage.customRange().end, today.addDays(-20));
        // A future day is ignored, so the end stays at -20.
        usage.chooseDay(today.addDays(1).toString(Qt::ISODate));  // the future cannot be chosen
        QCOMPARE(usage.customRange().end, today.addDays(-20));
        QTRY_VERIFY_WITH_TIMEOUT(!usage.loading() && usage.hasData(), 10000);
        // The range -30 to -20 holds 11 days counting both ends, so activity can have at most 11
        // entries.
        QVERIFY(usage.dashboard().activity.size() <= 11);
        // Clearing the range empties the query and returns to the "all" chip.
        usage.clearCustomRange();
        QCOMPARE(usage.query(), QString());
        QCOMPARE(usage.chip(), QString("all"));
    }

    // Status 0 means no override, so the service's own list is used. Every other row forces the
    // built-in links: an empty list, HTML, a list with only a javascript: URL, or a 502.
    void aboutLinks_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("firstUrlStart");
        QTest::newRow("service list") << 0 << "" << "SERVICE";
        QTest::newRow("empty list") << 200 << "[]" << "BUILTIN";
        QTest::newRow("HTML") << 200 << "<html><body>maintenance</body></html>" << "BUILTIN";
        QTest::newRow("javascript only") << 200 << R"j([{"label":"x","url":"javascript:alert(1)"}])j" << "BUILTIN";
        QTest::newRow("failure") << 502 << R"({"error":"bad gateway"})" << "BUILTIN";
    }
    void aboutLinks() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, firstUrlStart);
        // The route is overridden only for nonzero statuses, and a body starting with '<' is
        // served as HTML.
        if (status)
            m_service.overrideRoute({{"method", "GET"}, {"path", "/api/about-links"}, {"status", status},
                                     {"bodyText", body}, {"contentType", body.startsWith('<') ? "text/html" : "application/json"}});
        ServiceClientBase client;
        client.connectTo(m_service.baseUrl());
        AboutController::Services s;
        s.api = client.api.get();
        // The built-in links are built on this base, so a fallback can be told apart from the
        // service's links.
        s.serviceBase = "https://builtin.example";
        AboutController about(s);
        QSignalSpy changed(&about, &AboutController::linksChanged);
        about.loadLinks();
        // A fixed wait, since in the fallback rows no signal arrives to wait for.
        QTest::qWait(300);
        const QString first = about.linkList().first().url;
        // Seven links either way. The service's list emits linksChanged once and its URLs start
        // with the service base; a fallback emits nothing and starts with the built-in changelog.
        QCOMPARE(about.linkList().size(), 7);
        if (firstUrlStart == "SERVICE") {
            QCOMPARE(changed.count(), 1);
            QVERIFY(first.startsWith(m_service.baseUrl().toString()));
        } else {
            QCOMPARE(changed.count(), 0);
            QCOMPARE(first, QString("https://builtin.example/docs/changelog"));
        }
    }
};

QTEST_MAIN(TestSettingsService)
#include "tst_settings_service.moc"
