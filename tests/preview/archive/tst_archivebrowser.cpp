// The archive browser in a scene: listing and search, opening an entry into a private temporary
// file (traversal names included), the large-entry toast against its download, and the password
// flow (wrong password text, success leaves password mode). With LUMOVA_SCREENSHOT_DIR set, the
// list, the search, the password form and a nested entry are saved in both themes.
#include "ArchiveFixtures.h"
#include "SceneSupport.h"
#include "core/KeyValueStore.h"
#include "core/PrivateTempDir.h"
#include "core/SystemAppearance.h"
#include "preview/archive/ArchiveBrowserModel.h"
#include "preview/engine/Renderer.h"
#include "settings/ThemeStore.h"

#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Lumova_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_Preview_EnginePlugin)
Q_IMPORT_QML_PLUGIN(Lumova_Preview_TextPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_Preview_ArchivePlugin)
LUMOVA_IMPORT_PREVIEW_RENDERER(text)

using namespace lumova;
using namespace lumova::preview;
using lumova::test::FixtureEntry;
using lumova::test::findItem;
using lumova::test::saveScreenshot;
using lumova::test::writeArchive;

namespace {

// The scene: a browser (%1) over the archive (%2 named, at %3), and a stand-in for the nested
// preview window.
QString sceneQml() {
    // Reads the scene from the test folder and returns an empty string if the file cannot be
    // opened.
    QFile f(QStringLiteral(LUMOVA_ARCHIVE_TESTS "/ArchiveScene.qml"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Sets the theme, then loads the scene and finds the browser and its model. If the scene or
// browser is missing, model stays null, which listsAndSearches checks first.
struct Scene {
    KeyValueStore kv{QString()};
    FixedAppearance appearance;
    ThemeStore themes{&kv, &appearance};
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
    QQuickItem* browser = nullptr;
    ArchiveBrowserModel* model = nullptr;

    Scene(const QString& type, const QString& name, const QString& path, bool dark = false) : appearance(dark) {
        themes.setTheme(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        // The multi-argument arg() fills %1, %2 and %3 with the type, name and path in one pass.
        window = lumova::test::loadScene(engine, sceneQml().arg(type, name, path));
        if (!window) return;
        browser = findItem(window->contentItem(), QStringLiteral("browser"));
        if (browser) model = browser->property("model").value<ArchiveBrowserModel*>();
    }
    QQuickItem* item(const char* name) const { return findItem(window->contentItem(), QString::fromLatin1(name)); }
    // A missing item yields "<missing name>" instead of an empty string, so comparisons with
    // QString() cannot pass by accident.
    QString text(const char* name) const {
        QQuickItem* i = item(name);
        return i ? i->property("text").toString() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
    }
    // Waits up to 10 s until the model reports it is no longer loading.
    bool waitListed() const {
        return QTest::qWaitFor([&] { return !model->loading(); }, 10000);
    }
    // Focuses the inner "field" item when the control exposes one. ASCII goes through keyClick;
    // other characters are sent as key events carrying only their text, since they have no key
    // code. The field is not cleared first.
    void type(const char* field, const QString& text) {
        QQuickItem* i = item(field);
        QQuickItem* input = i->property("field").value<QQuickItem*>();
        (input ? input : i)->forceActiveFocus();
        for (const QChar c : text) {
            if (c.unicode() < 128) QTest::keyClick(window, char(c.unicode()));
            else QTest::sendKeyEvent(QTest::KeyAction::Click, window, Qt::Key_unknown, QString(c), {});
        }
    }
    // The paths of the rows the model shows now, after its search filter, in row order.
    QStringList rows() const {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->data(model->index(r), ArchiveBrowserModel::PathRole).toString();
        return out;
    }
    // Returns -1 when the path is not shown.
    int rowOf(const QString& path) const { return int(rows().indexOf(path)); }
    QVariant toasts() const { return window->property("toasts"); }
};

}  // namespace

// The temporary folder holds both archives for the whole run.
class TestArchiveBrowser : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_plain, m_encrypted;

    // Ignores writeFile's result; a failed write shows up later when the scene fails to list.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        lumova::test::writeFile(path, bytes);
        return path;
    }

private slots:
    void initTestCase() {
        // The style must be set before any engine loads QML, which is why it is done here.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(m_dir.isValid());
        // Nine members: .DS_Store and the __MACOSX entry are hidden, and "../../evil.txt" is
        // listed as "evil.txt", so 9 − 2 = 7 files. launch.mp4 is 70 MiB of zeros.
        m_plain = write("素材.zip", writeArchive({
            {"docs/report.pdf", "%PDF-1.4\n"}, {"docs/会议纪要.md", "# 纪要\n\n- 第一条\n- 第二条\n"},
            {"图片/截图.png", QByteArray(2048, 'p')}, {"notes.PY", "print('hi')\n"},
            {"README.txt", "Lumova archive sample.\nSecond line.\n"}, {".DS_Store", "x"},
            {"__MACOSX/docs/._report.pdf", "x"}, {"../../evil.txt", "outside?"},
            {"videos/launch.mp4", {}, FixtureEntry::File, 70LL * 1024 * 1024}}));
        // AES-256 with the passphrase "letmein". The .jar name is opened with ArchiveBrowser, not
        // ZipBrowser.
        m_encrypted = write("secret.jar", writeArchive({{"docs/plan.txt", "secret plan"}, {"readme.md", "readme"}},
                                                       {.options = "zip:encryption=aes256", .passphrase = "letmein"}));
    }

    void listsAndSearches_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void listsAndSearches() {
        QFETCH(bool, dark);
        Scene s(QStringLiteral("ZipBrowser"), QStringLiteral("素材.zip"), m_plain, dark);
        QVERIFY(s.model);
        QVERIFY(s.waitListed());
        QCOMPARE(s.text("archiveHeader"), QStringLiteral("压缩包内容 · 7 个文件"));
        // Han first, then Latin with case ignored, so notes.PY comes before README.txt.
        QCOMPARE(s.rows(), (QStringList{"图片/截图.png", "docs/会议纪要.md", "docs/report.pdf", "evil.txt", "notes.PY",
                                        "README.txt", "videos/launch.mp4"}));
        QVERIFY(s.item("archiveSearch")->isVisible());
        QVERIFY2(!s.item("passwordLink")->isVisible(), "the ZIP browser has no password link");
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        saveScreenshot(s.window, "archive-list" + suffix, 100);

        // Leading and trailing spaces and case are ignored; only docs/report.pdf contains
        // "report", since the __MACOSX copy is hidden.
        s.type("archiveSearch", QStringLiteral("  REPORT "));
        QCOMPARE(s.rows(), QStringList{"docs/report.pdf"});
        saveScreenshot(s.window, "archive-search" + suffix, 100);
        // type() does not clear the field, so these keys join the earlier query, and no path
        // matches the result.
        s.type("archiveSearch", QStringLiteral("zzz"));
        QCOMPARE(s.model->rowCount(), 0);
        QCOMPARE(s.text("archiveListMessage"), QStringLiteral("没有匹配的文件"));

        // The rest only makes a screenshot, so it runs only when LUMOVA_SCREENSHOT_DIR is set.
        if (qEnvironmentVariableIsEmpty("LUMOVA_SCREENSHOT_DIR")) return;
        // Clears the filter so rowOf() can find the entry again.
        s.model->setQuery(QString());
        QSignalSpy opened(s.model, &ArchiveBrowserModel::openEntry);
        s.model->activate(s.rowOf(QStringLiteral("docs/会议纪要.md")));
        QVERIFY(opened.wait(5000));
        saveScreenshot(s.window, "archive-nested" + suffix, 600);
    }

    // Rows give the entry's path, the file name and type expected in openEntry, and its bytes.
    void opensEntryInPrivateFile_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("text") << "README.txt" << "README.txt" << "text/plain" << QByteArray("Lumova archive sample.\nSecond line.\n");
        QTest::newRow("unknown type stays octet-stream") << "notes.PY" << "notes.PY" << "application/octet-stream"
                                                         << QByteArray("print('hi')\n");
        QTest::newRow("traversal name stays in the private folder") << "evil.txt" << "evil.txt" << "text/plain"
                                                                    << QByteArray("outside?");
    }
    // The scene lives in an inner block so it is destroyed before the check that the extracted
    // file is gone.
    void opensEntryInPrivateFile() {
        QFETCH(QString, entry);
        QFETCH(QString, fileName);
        QFETCH(QString, mimeType);
        QFETCH(QByteArray, content);
        QString extracted;
        {
            Scene s(QStringLiteral("ZipBrowser"), QStringLiteral("素材.zip"), m_plain);
            QVERIFY(s.waitListed());
            QSignalSpy opened(s.model, &ArchiveBrowserModel::openEntry);
            s.model->activate(s.rowOf(entry));
            // Extraction runs asynchronously; the flag is already set when activate() returns.
            QVERIFY(s.model->extracting());
            s.model->activate(0);   // ignored while one extraction runs
            QVERIFY(opened.wait(5000));
            // A single emission shows that the second activation did nothing.
            QCOMPARE(opened.size(), 1);
            // openEntry's arguments are the extracted path, the file name and the MIME type.
            extracted = opened.first().at(0).toString();
            QCOMPARE(opened.first().at(1).toString(), fileName);
            QCOMPARE(opened.first().at(2).toString(), mimeType);
            const QFileInfo info(extracted);
            // Even the traversal name lands directly in the private "archive-entries" folder.
            QCOMPARE(info.absolutePath(), QFileInfo(privateTempDir(QStringLiteral("archive-entries"))).absoluteFilePath());
            // Only the start of the stored name is fixed, e.g. "README" for README.txt or "evil"
            // for evil.txt.
            QVERIFY(info.fileName().startsWith(QFileInfo(fileName).completeBaseName()));
            QFile f(extracted);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), content);
        }
        QVERIFY2(!QFileInfo::exists(extracted), "the browser removes what it extracted when it goes");
    }

    void largeEntryToastButDownload() {
        Scene s(QStringLiteral("ZipBrowser"), QStringLiteral("素材.zip"), m_plain);
        QVERIFY(s.waitListed());
        QByteArray saved;
        QString savedName, savedType;
        // Captures what the model would save instead of writing a file.
        s.model->setSaver([&](const QByteArray& bytes, const QString& name, const QString& type) {
            saved = bytes;
            savedName = name;
            savedType = type;
        });
        QSignalSpy opened(s.model, &ArchiveBrowserModel::openEntry);
        const int row = s.rowOf(QStringLiteral("videos/launch.mp4"));
        // Without the download flag, the large entry only raises a toast; the test expects 70 MiB
        // to read as "70 MB".
        s.model->activate(row);
        QCOMPARE(s.toasts().toStringList(), QStringList{"文件较大（70 MB），请先下载压缩包后查看"});
        // With the download flag, the whole entry is saved and nothing is opened.
        s.model->activate(row, true);
        // Up to 20 s, since 70 MiB are decompressed.
        QVERIFY(QTest::qWaitFor([&] { return !saved.isEmpty(); }, 20000));
        QCOMPARE(saved.size(), 70 * 1024 * 1024);
        QCOMPARE(savedName, QStringLiteral("launch.mp4"));
        QCOMPARE(savedType, QStringLiteral("video/mp4"));
        QCOMPARE(opened.size(), 0);
        // A download cap below the entry stops the extraction with a message.
        s.model->setDownloadCap(1024 * 1024);
        saved.clear();
        s.model->activate(row, true);
        // Waits for the second toast, the one reporting that the entry went over the 1 MiB cap.
        QVERIFY(QTest::qWaitFor([&] { return s.toasts().toStringList().size() == 2; }, 10000));
        QVERIFY(s.toasts().toStringList().last().startsWith(QStringLiteral("读取失败：文件超过 1.0 MB 的下载上限")));
        QVERIFY(saved.isEmpty());
    }

    void passwordFlow_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // The generic browser on an encrypted archive opens in password mode, with submit disabled
    // while the field is empty.
    void passwordFlow() {
        QFETCH(bool, dark);
        Scene s(QStringLiteral("ArchiveBrowser"), QStringLiteral("secret.jar"), m_encrypted, dark);
        QVERIFY(s.waitListed());
        QVERIFY(s.model->passwordMode());
        QCOMPARE(s.text("archiveHeader"), QStringLiteral("加密压缩包"));
        QCOMPARE(s.text("archiveListMessage"), QStringLiteral("请输入密码后查看内容"));
        QVERIFY(s.item("passwordForm")->isVisible());
        QVERIFY(!s.item("passwordSubmit")->isEnabled());

        // Any text enables submit; the wrong password keeps password mode and shows the error.
        s.type("passwordField", QStringLiteral("wrong"));
        QVERIFY(s.item("passwordSubmit")->isEnabled());
        lumova::test::clickItem(s.window, s.item("passwordSubmit"));
        QVERIFY(QTest::qWaitFor([&] { return !s.model->loading(); }, 5000));
        QVERIFY(s.model->passwordMode());
        QCOMPARE(s.text("passwordError"), QStringLiteral("密码错误或压缩包已损坏"));
        saveScreenshot(s.window, dark ? "archive-password-dark" : "archive-password-light", 100);

        // Cleared through its text property because type() only adds keys.
        s.item("passwordField")->setProperty("text", QString());
        s.type("passwordField", QStringLiteral("letmein"));
        // Return submits just like the button.
        QTest::keyClick(s.window, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return !s.model->passwordMode(); }, 5000));
        // Success clears both the field and the error and lists the two files.
        QCOMPARE(s.text("passwordField"), QString());
        QCOMPARE(s.text("passwordError"), QString());
        QCOMPARE(s.text("archiveHeader"), QStringLiteral("压缩包内容 · 2 个文件"));
        QVERIFY(s.item("passwordLink")->isVisible());

        // The entries open with the password that opened the list.
        QSignalSpy opened(s.model, &ArchiveBrowserModel::openEntry);
        s.model->activate(s.rowOf(QStringLiteral("docs/plan.txt")));
        QVERIFY(opened.wait(5000));
        QFile f(opened.first().at(0).toString());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("secret plan"));
    }

    void brokenArchiveShowsError() {
        // Keeping half of a 7z cuts the archive short.
        const QByteArray whole = writeArchive({{"a.txt", QByteArray(5000, 'a')}, {"b.txt", "b"}}, {.format = "7zip"});
        const QString path = write("broken.7z", whole.left(whole.size() / 2));
        Scene s(QStringLiteral("ArchiveBrowser"), QStringLiteral("broken.7z"), path);
        QVERIFY(s.waitListed());
        QVERIFY(s.model->failed());
        QCOMPARE(s.text("archiveHeader"), QStringLiteral("无法读取压缩包"));
        QVERIFY(!s.text("archiveListMessage").isEmpty());
        // The search field is hidden when listing fails.
        QVERIFY(!s.item("archiveSearch")->isVisible());
    }
};

QTEST_MAIN(TestArchiveBrowser)
#include "tst_archivebrowser.moc"
