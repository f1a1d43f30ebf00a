// The authorisation dialog in a scene: its texts per kind, the remember box ticked at open, the
// note for folders that are never remembered, the remembered grants with "revoke all", reject
// answering "用户未授权" and agree reading and remembering. With LUMOVA_SCREENSHOT_DIR set, the
// dialog is saved in both themes at 1000×680 and 400×680.
#include "SceneSupport.h"
#include "core/KeyValueStore.h"
#include "core/SystemAppearance.h"
#include "localfiles/LocalFileAccess.h"
#include "settings/ThemeStore.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

// Static QML plugins are imported by hand so the Lumova modules that the inline scene imports
// resolve inside this test binary.
Q_IMPORT_QML_PLUGIN(Lumova_CorePlugin)
Q_IMPORT_QML_PLUGIN(Lumova_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_LocalFilesPlugin)

using namespace lumova;
using lumova::test::clickItem;
using lumova::test::findItem;
using lumova::test::loadScene;
using lumova::test::saveScreenshot;

namespace {

// Everything one test needs. It holds a temporary home with one Markdown file, the theme, a
// LocalFileAccess whose outgoing frames are captured, and the QML engine. Members are destroyed in
// reverse order, so the engine goes first, then access, then the sent list its callback writes
// into.
struct Scene {
    QTemporaryDir dir;
    QString home;
    // Built with an empty path and shared by the theme store and, through Services::store, the
    // access object.
    KeyValueStore kv{QString()};
    FixedAppearance appearance;
    ThemeStore themes{&kv, &appearance};
    // Every frame LocalFileAccess sends, in order; the tests read "error" and "content" from it.
    QList<QJsonObject> sent;
    std::unique_ptr<LocalFileAccess> access;
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;

    // FixedAppearance gets true only for "dark"; setTheme then picks the same theme by name.
    explicit Scene(const QString& theme) : appearance(theme == u"dark") {
        themes.setTheme(theme);
        // Canonicalised so that the strings built from home match the resolved paths grantPaths()
        // reports, for example in the agree test.
        home = QFileInfo(dir.path()).canonicalFilePath() + "/home";
        // Creates both folders at once: "~/项目资料" is the list target and the report folder holds
        // the file that is read.
        QDir().mkpath(home + "/项目资料/报告");
        QFile f(home + "/项目资料/报告/季度总结.md");
        f.open(QIODevice::WriteOnly);
        // The exact bytes the agree test expects back as the answer's content.
        f.write("# 季度总结\n");
        f.close();
        LocalFileAccess::Services s;
        s.store = &kv;
        s.userId = [] { return QStringLiteral("u1"); };
        // The second argument is ignored. Capturing this means the Scene must outlive access,
        // which its member order ensures.
        s.send = [this](const QJsonObject& frame, const QString&) { sent.append(frame); };
        // Request paths start with "~" and grants come back under this folder, e.g.
        // "~/项目资料/报告/季度总结.md" gives home + "/项目资料/报告".
        s.home = home;
        access = std::make_unique<LocalFileAccess>(std::move(s));
    }

    // Fills %1 and %2 with the size and loads a window holding one line of text and the dialog.
    // Call it before request(), so the dialog exists when the request arrives.
    bool open(int width, int height) {
        window = loadScene(engine, QStringLiteral(R"(
            import QtQuick
            import Lumova.Ui
            import Lumova.LocalFiles
            Window {
                width: %1; height: %2; visible: true
                color: Theme.bg
                Text { x: 24; y: 24; text: "对话内容"; color: Theme.text; font.family: Theme.fontFamily }
                LocalReadDialog {}
            })").arg(width).arg(height));
        // Waiting for exposure makes clicks and screenshots hit a rendered window. A failed load
        // returns false before the wait.
        return window && QTest::qWaitForWindowExposed(window);
    }
    QQuickItem* item(const QString& name) const { return findItem(window->contentItem(), name); }
    // A missing item gives an empty string, so a comparison fails instead of crashing.
    QString text(const QString& name) const {
        QQuickItem* i = item(name);
        return i ? i->property("text").toString() : QString();
    }
    // QQuickItem::isVisible reports effective visibility, so controls inside a hidden dialog also
    // read as not visible.
    bool visible(const QString& name) const {
        QQuickItem* i = item(name);
        return i && i->isVisible();
    }
    // Waits up to 5 s for the dialog to show this path. Checking the path as well tells a new
    // request apart from a dialog still open for an earlier one.
    bool request(const QString& id, const QString& path, const QString& kind) {
        access->handleRequest(id, path, kind, "c1");
        return QTest::qWaitFor([&] { return access->isOpen() && access->path() == path; }, 5000);
    }
};

}  // namespace

class TestLocalReadDialogScene : public QObject {
    Q_OBJECT

private slots:
    // One row per kind, each with the scope sentence expected for it.
    void textsPerKind_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("scope");
        QTest::newRow("list") << "list" << QStringLiteral("读取范围：仅上方路径（列出文件清单，不读写内容）。");
        QTest::newRow("read") << "read"
                              << QStringLiteral("读取范围：仅上方路径的内容；文本直接读取，docx/pdf/xlsx/pptx 在本机解析为文本，图片会上传换取 URL 供助手识别。");
    }
    void textsPerKind() {
        QFETCH(QString, kind);
        QFETCH(QString, scope);
        Scene s("light");
        QVERIFY(s.open(1000, 680));
        // Before any request the dialog is hidden.
        QVERIFY(!s.visible("localReadDialog"));
        // list asks about a folder, read about the file inside it.
        const QString path = kind == u"list" ? "~/项目资料" : "~/项目资料/报告/季度总结.md";
        QVERIFY(s.request("r1", path, kind));
        QVERIFY(s.visible("localReadDialog"));
        QCOMPARE(s.text("localReadTitle"), QStringLiteral("Lumova请求读取本地电脑目录"));
        QCOMPARE(s.text("localReadPath"), path);
        QCOMPARE(s.text("localReadScope"), scope);
        // The box starts ticked, and while ticked the disclaimer ends with the remember sentence.
        QVERIFY(s.item("localReadRemember")->property("checked").toBool());
        QVERIFY(s.visible("localReadRemember"));
        QVERIFY(!s.visible("localReadNotRemembered"));
        const QString disclaimer = QStringLiteral("免责声明：助手只访问你勾选同意的范围；请避免授权含密码、证件、财务等敏感信息的目录。");
        QCOMPARE(s.text("localReadDisclaimer"),
                 disclaimer + QStringLiteral("勾选「记住」后，本范围内的读取不再重复弹窗，授权仅保存在本机、可随时撤销。"));
        // Unticking is reflected in remember() and drops the remember sentence from the
        // disclaimer.
        clickItem(s.window, s.item("localReadRemember"));
        QVERIFY(!s.access->remember());
        QCOMPARE(s.text("localReadDisclaimer"), disclaimer);
        QCOMPARE(s.text("localReadAgree"), QStringLiteral("同意并读取"));
        saveScreenshot(s.window, "local-read-" + kind);
    }

    // An empty target means a click on the background instead of on a button.
    void rejectByButtonAndBackground_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("button") << "localReadReject";
        QTest::newRow("background") << "";
    }
    void rejectByButtonAndBackground() {
        QFETCH(QString, target);
        Scene s("light");
        QVERIFY(s.open(1000, 680));
        QVERIFY(s.request("r1", "~/项目资料", "list"));
        // (8, 8) is near the window corner, away from the dialog's content; that click counts as a
        // background click.
        if (target.isEmpty())
            QTest::mouseClick(s.window, Qt::LeftButton, {}, QPoint(8, 8));
        else
            clickItem(s.window, s.item(target));
        // Exactly one frame, the refusal. No grant is stored even though the box was ticked at
        // open.
        QCOMPARE(s.sent.size(), 1);
        QCOMPARE(s.sent[0].value("error").toString(), QStringLiteral("用户未授权"));
        QVERIFY(!s.visible("localReadDialog"));
        QVERIFY(s.access->grantPaths().isEmpty());
    }

    // Agree: "读取中…" with both buttons disabled, then the answer, the folder remembered and the
    // dialog closed. The remembered grant is listed and revoked from the next dialog.
    void agreeRemembersAndGrantsAreListed() {
        Scene s("light");
        QVERIFY(s.open(1000, 680));
        QVERIFY(s.request("r1", "~/项目资料/报告/季度总结.md", "read"));
        // Both workers busy: the read waits, and the dialog shows it reading.
        QSemaphore hold;
        // Each task blocks one pool thread on the semaphore until released, so with every thread
        // taken the read stays queued and reading() holds while the checks run.
        for (int i = 0; i < s.access->pool().maxThreadCount(); ++i) s.access->pool().start([&hold] { hold.acquire(); });
        clickItem(s.window, s.item("localReadAgree"));
        QVERIFY(s.access->reading());
        QCOMPARE(s.text("localReadAgree"), QStringLiteral("读取中…"));
        QVERIFY(!s.item("localReadAgree")->isEnabled());
        QVERIFY(!s.item("localReadReject")->isEnabled());
        QTest::mouseClick(s.window, Qt::LeftButton, {}, QPoint(8, 8));  // no reject while reading
        saveScreenshot(s.window, "local-read-reading");
        // The background click and the disabled buttons left the request unanswered and the dialog
        // open.
        QVERIFY(s.sent.isEmpty());
        QVERIFY(s.visible("localReadDialog"));
        // One permit per blocking task, so all of them return and the queued read gets a thread.
        hold.release(s.access->pool().maxThreadCount());
        QVERIFY(QTest::qWaitFor([&] { return !s.sent.isEmpty(); }, 5000));
        QCOMPARE(s.sent[0].value("content").toString(), QStringLiteral("# 季度总结\n"));
        QVERIFY(!s.visible("localReadDialog"));
        // The box stayed ticked, so the file's folder, not the file, is remembered.
        QCOMPARE(s.access->grantPaths(), QStringList{s.home + "/项目资料/报告"});

        // The parent folder is not covered by the child grant, so the dialog opens again.
        QVERIFY(s.request("r2", "~/项目资料", "list"));
        // The grant list stays collapsed until its toggle is clicked.
        QVERIFY(!s.visible("localReadGrants"));
        clickItem(s.window, s.item("localReadGrantsToggle"));
        QVERIFY(s.visible("localReadGrants"));
        QCOMPARE(s.text("localReadGrantsToggle"), QStringLiteral("收起"));
        saveScreenshot(s.window, "local-read-grants");
        clickItem(s.window, s.item("localReadRevokeAll"));
        QVERIFY(s.access->grantPaths().isEmpty());
        // Revoking all also collapses the list and resets the toggle's label.
        QVERIFY(!s.visible("localReadGrants"));
        QCOMPARE(s.text("localReadGrantsToggle"), QStringLiteral("查看/撤销已记住的授权"));
    }

    // A request for "~" itself hides the remember box and shows the note instead.
    void homeIsReadOnce() {
        Scene s("light");
        QVERIFY(s.open(1000, 680));
        QVERIFY(s.request("r1", "~", "list"));
        QVERIFY(!s.visible("localReadRemember"));
        QVERIFY(s.visible("localReadNotRemembered"));
        saveScreenshot(s.window, "local-read-home");
    }

    // Screenshots only: both themes, wide and narrow, with grants listed.
    void screenshots_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<int>("width");
        QTest::newRow("light wide") << "light" << 1000;
        QTest::newRow("dark wide") << "dark" << 1000;
        QTest::newRow("light narrow") << "light" << 400;
        QTest::newRow("dark narrow") << "dark" << 400;
    }
    void screenshots() {
        QFETCH(QString, theme);
        QFETCH(int, width);
        // Skips unless LUMOVA_SCREENSHOT_DIR is set.
        if (qEnvironmentVariableIsEmpty("LUMOVA_SCREENSHOT_DIR")) QSKIP("LUMOVA_SCREENSHOT_DIR not set");
        Scene s(theme);
        // Grants are added before the scene loads so the list has two rows to show.
        s.access->rememberGrant(s.home + "/项目资料/报告", "read");
        s.access->rememberGrant(s.home + "/Downloads", "list");
        QVERIFY(s.open(width, 680));
        // The .xlsx was never created; the test expects the dialog to open for it all the same.
        QVERIFY(s.request("r1", "~/项目资料/季度汇总.xlsx", "read"));
        clickItem(s.window, s.item("localReadGrantsToggle"));
        saveScreenshot(s.window, QStringLiteral("local-read-%1-%2").arg(theme).arg(width), 100);
    }
};

QTEST_MAIN(TestLocalReadDialogScene)
#include "tst_localreaddialog_scene.moc"
