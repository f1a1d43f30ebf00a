// The preview window inside a page: opening a conversation file through PreviewRequests, the
// gallery of a message's pictures, the large-file card, HTML rendered and as source, the failure
// text, and open-with-default refusing a script. With LUMOVA_SCREENSHOT_DIR set, every screen is
// saved in light and dark at 1000 × 680.

#include "SceneSupport.h"
#include "preview/engine/PreviewRequests.h"
#include "preview/window/PreviewController.h"
#include "preview/window/PreviewServices.h"
#include "preview/window/PreviewWindowPlugins.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

using namespace lumova::preview;
using lumova::test::findItem;
using lumova::test::saveScreenshot;

// Drives the QML preview host in a real window through the same request path a page uses.
class TestPreviewWindowScene : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void screens_data();
    void screens();
    void gallery();
    void overlayClickAndEscapeClose();
    void openWithDefaultRefusesScripts();

private:
    QString writeFile(const QString& name, const QByteArray& bytes);
    QObject* open(const QVariantMap& properties);
    PreviewController* controllerOf(QObject* window) const;

    // One folder for the whole test case holds the written files and the PDF.
    QTemporaryDir m_dir;
    QNetworkAccessManager m_network;
    // Created in init and destroyed in cleanup. m_window and m_host belong to the scene it loads
    // and are invalid once it is reset.
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;
    QQuickItem* m_host = nullptr;
    // Filled by the services installed in initTestCase and cleared in init.
    QStringList m_toasts;
    QList<QUrl> m_opened;
};

// Builds a solid-colour PNG with its colour name drawn in the middle and returns it as a data URL,
// so each gallery picture can be recognised in screenshots.
static QString pngDataUrl(QColor colour, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), size.height() / 6));
    p.drawText(image.rect(), Qt::AlignCenter, colour.name());
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// The services are shared by every preview window. Toasts and opened URLs are recorded instead of
// shown. openUrl reports success without launching anything, and the clock is fixed so time-based
// text is the same on every run.
void TestPreviewWindowScene::initTestCase() {
    importPreviewWindowModules();
    PreviewServices& s = previewServices();
    s.network = &m_network;
    s.toast = [this](const QString&, const QString& text) { m_toasts << text; };
    s.openUrl = [this](const QUrl& url) {
        m_opened << url;
        return true;
    };
    s.nowMs = [] { return qint64(1700000000000); };
}

void TestPreviewWindowScene::init() {
    m_toasts.clear();
    m_opened.clear();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    // Any value other than "dark" gives the light colours and dark: false on the host.
    const bool dark = qEnvironmentVariable("LUMOVA_COLOR_SCHEME") == u"dark";
    m_window = lumova::test::loadScene(*m_engine, QStringLiteral(
        "import QtQuick\nimport Lumova.Preview.Window\n"
        "Window { width: 1000; height: 680; visible: true; color: '%1'\n"
        "  Text { x: 40; y: 40; text: 'conversation page'; color: '%2' }\n"
        "  PreviewHost { objectName: 'host'; dark: %3 } }").arg(dark ? "#111318" : "#f4f5f8",
                                                                dark ? "#e9ebf1" : "#1a1e27",
                                                                dark ? "true" : "false"));
    QVERIFY(m_window);
    m_host = findItem(m_window->contentItem(), QStringLiteral("host"));
    QVERIFY(m_host);
}

void TestPreviewWindowScene::cleanup() {
    m_engine.reset();
    m_window = nullptr;
}

// Returns an empty path when the file cannot be opened.
QString TestPreviewWindowScene::writeFile(const QString& name, const QByteArray& bytes) {
    QFile f(m_dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(bytes);
    return f.fileName();
}

// The request goes through the PreviewRequests singleton, and the window it opened is read back as
// the host's topWindow property.
QObject* TestPreviewWindowScene::open(const QVariantMap& properties) {
    PreviewRequests::instance()->openPreview(properties);
    return m_host->property("topWindow").value<QObject*>();
}

// Returns null when no window was opened, so the QVERIFY on the controller fails cleanly.
PreviewController* TestPreviewWindowScene::controllerOf(QObject* window) const {
    return window ? window->property("controller").value<PreviewController*>() : nullptr;
}

void TestPreviewWindowScene::screens_data() {
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<QString>("body");

    // A conversation file as FileCard hands it over: base64 content to be decoded by the window.
    QTest::newRow("text")
        << QVariantMap{{"filename", "调度说明.md"}, {"mimeType", "text/markdown"},
                       {"data", QString::fromLatin1(QByteArray("# 调度\n\n- 每天 **09:00** 汇总\n- 失败后重试 3 次\n").toBase64())}}
        << "engine";

    // The painter is scoped so the PDF is finished on disk before the row refers to it.
    QPdfWriter pdf(m_dir.filePath(QStringLiteral("季度报告.pdf")));
    {
        QPainter p(&pdf);
        p.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 28));
        p.drawText(QRect(0, 0, pdf.width(), 1200), Qt::AlignCenter, QStringLiteral("季度报告 2026 Q3"));
    }
    QTest::newRow("pdf") << QVariantMap{{"filename", "季度报告.pdf"}, {"mimeType", "application/pdf"},
                                        {"previewBlob", m_dir.filePath(QStringLiteral("季度报告.pdf"))}}
                         << "engine";
    // Index 1 opens on the second picture; the third has no name.
    QTest::newRow("gallery")
        << QVariantMap{{"filename", "图片"}, {"mimeType", "image/png"},
                       {"imageGroup", QVariantMap{{"index", 1},
                                                  {"items", QVariantList{
                                                      QVariantMap{{"src", pngDataUrl("#3b82f6", {640, 400})}, {"name", "架构图.png"}},
                                                      QVariantMap{{"src", pngDataUrl("#10b981", {800, 600})}, {"name", "流程图.png"}},
                                                      QVariantMap{{"src", pngDataUrl("#f59e0b", {400, 700})}}}}}}}
        << "gallery";
    // 31.4 MiB is above the 20 MiB xlsx limit, so the large card is expected.
    QTest::newRow("large") << QVariantMap{{"filename", "年度汇总.xlsx"}, {"fileSize", 31.4 * 1024 * 1024},
                                          {"sourceUrl", "http://127.0.0.1:9/never"}}
                           << "large";
    // The page mixes kept markup with a script, a remote image and a form, so the rendered screen
    // shows what survives sanitising.
    const QByteArray page = "<html><head><title>t</title><style>h1{color:#4f5cf0}</style>"
                            "<script>document.write('x')</script></head><body><h1>发布说明</h1>"
                            "<p>本次更新包含 <b>3</b> 项改进：</p><ul><li>更快的预览</li><li>更少的内存</li></ul>"
                            "<img src='http://tracker.example/p.gif' alt='统计像素'><form><input></form>"
                            "<p><a href='https://example.com'>了解更多</a></p></body></html>";
    const QString html = writeFile(QStringLiteral("release.html"), page);
    QTest::newRow("html rendered") << QVariantMap{{"filename", "release.html"}, {"mimeType", "text/html"}, {"previewBlob", html}}
                                   << "html";
    QTest::newRow("html source") << QVariantMap{{"filename", "release.html"}, {"mimeType", "text/html"},
                                                {"previewBlob", html}, {"htmlMode", "source"}}
                                 << "engine";
    // Nothing is expected to listen on port 9 of the loopback address, so the connection is
    // refused. The expected text below shows the URL without its query.
    QTest::newRow("failure") << QVariantMap{{"filename", "会议纪要.docx"}, {"sourceUrl", "http://127.0.0.1:9/gone.docx?sig=1"}}
                             << "failed";
}

void TestPreviewWindowScene::screens() {
    QFETCH(QVariantMap, properties);
    QFETCH(QString, body);
    // htmlMode is not an openPreview property; it is taken out here and set on the controller
    // after opening.
    const QString mode = properties.take(QStringLiteral("htmlMode")).toString();
    // The failure warning is logged during resolution, so it must be expected before open is
    // called.
    if (body == u"failed") QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("源加载失败")));
    QObject* window = open(properties);
    PreviewController* ctl = controllerOf(window);
    QVERIFY(ctl);
    if (!mode.isEmpty()) ctl->setHtmlMode(mode);
    // Resolution is asynchronous, so the body is polled for up to 10 s.
    QTRY_COMPARE_WITH_TIMEOUT(ctl->body(), body, 10000);
    if (body == u"html") {
        QVERIFY(ctl->htmlText().contains(QStringLiteral("发布说明")));
        QVERIFY(!ctl->htmlText().contains(QStringLiteral("document.write")));
        QVERIFY(!ctl->htmlText().contains(QStringLiteral("tracker")));
    }
    if (body == u"failed") {
        QCOMPARE(ctl->loadError(), QStringLiteral("http://127.0.0.1:9/gone.docx → Connection refused"));
    }
    // Every engine row must have produced a non-empty local content file.
    if (body == u"engine") QCOMPARE(QFileInfo(ctl->contentPath()).size() > 0, true);
    // The name is the data tag with spaces turned into hyphens, plus the colour scheme, defaulting
    // to light.
    saveScreenshot(m_window, QStringLiteral("preview-window-%1-%2")
                                 .arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'),
                                      qEnvironmentVariable("LUMOVA_COLOR_SCHEME", QStringLiteral("light"))),
                   1200);
}

void TestPreviewWindowScene::gallery() {
    QVariantList items;
    for (const char* colour : {"#ef4444", "#22c55e", "#3b82f6"})
        items << QVariantMap{{"src", pngDataUrl(QColor(colour), {200, 120})}};
    // No mime type is given here, yet the image group alone selects the gallery.
    QObject* window = open({{"filename", "图片"}, {"imageGroup", QVariantMap{{"items", items}, {"index", 1}}}});
    QVERIFY(window);
    QQuickItem* counter = findItem(m_window->contentItem(), QStringLiteral("galleryCounter"));
    QVERIFY(counter);
    QCOMPARE(counter->property("text").toString(), QStringLiteral("2 / 3"));
    QQuickItem* title = findItem(m_window->contentItem(), QStringLiteral("previewTitle"));
    QCOMPARE(title->property("text").toString(), QStringLiteral("图片 2"));
    QTest::keyClick(m_window, Qt::Key_Right);
    // Starting at index 1, the first Right reaches the last picture and the second changes
    // nothing, so the next button is disabled.
    QTest::keyClick(m_window, Qt::Key_Right);
    QCOMPARE(counter->property("text").toString(), QStringLiteral("3 / 3"));
    QQuickItem* next = findItem(m_window->contentItem(), QStringLiteral("galleryNext"));
    QVERIFY(!next->isEnabled());
    QTest::keyClick(m_window, Qt::Key_Plus, Qt::NoModifier);
    QTest::keyClick(m_window, Qt::Key_R);
    QQuickItem* zoom = findItem(m_window->contentItem(), QStringLiteral("galleryZoomText"));
    // One Plus step gives 125%; R only rotates and leaves the zoom text alone.
    QCOMPARE(zoom->property("text").toString(), QStringLiteral("125%"));
    QTest::keyClick(m_window, Qt::Key_0);
    QCOMPARE(zoom->property("text").toString(), QStringLiteral("100%"));
    // The previous button moves back one picture, as Left does.
    lumova::test::clickItem(m_window, findItem(m_window->contentItem(), QStringLiteral("galleryPrevious")));
    QCOMPARE(counter->property("text").toString(), QStringLiteral("2 / 3"));
}

void TestPreviewWindowScene::overlayClickAndEscapeClose() {
    const QString file = writeFile(QStringLiteral("a.txt"), "hello");
    open({{"filename", "a.txt"}, {"previewBlob", file}});
    QVERIFY(m_host->property("open").toBool());
    // A click inside the window keeps it; one on the dimmed page closes it.
    QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(500, 20));
    QVERIFY(m_host->property("open").toBool());
    QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(8, 340));
    QVERIFY(!m_host->property("open").toBool());
    // Escape closes the top window only: the archive's window stays under the entry's.
    open({{"filename", "a.txt"}, {"previewBlob", file}});
    open({{"filename", "entry.txt"}, {"previewBlob", file}});
    QTest::keyClick(m_window, Qt::Key_Escape);
    // Polled because closing the top window may not finish at once.
    QTRY_COMPARE(m_host->property("topWindow").value<QObject*>()->property("filename").toString(), QStringLiteral("a.txt"));
    QTest::keyClick(m_window, Qt::Key_Escape);
    QVERIFY(!m_host->property("open").toBool());
}

void TestPreviewWindowScene::openWithDefaultRefusesScripts() {
    // Script content under a neutral file name, while the shown filename says install.sh.
    const QString script = writeFile(QStringLiteral("payload.bin"), "#!/bin/sh\nrm -rf ~\n");
    QObject* window = open({{"filename", "install.sh"}, {"previewBlob", script}});
    PreviewController* ctl = controllerOf(window);
    QVERIFY(ctl);
    // For a refused file the folder is opened instead, a toast explains why, and busyAction is
    // empty again afterwards.
    ctl->openWithDefaultApp();
    QTRY_COMPARE(m_opened.size(), 1);
    // The folder is shown, never the script; the user is told why.
    QVERIFY(QFileInfo(m_opened.first().toLocalFile()).isDir());
    QTRY_VERIFY(m_toasts.last().startsWith(QStringLiteral("出于安全考虑")));
    QCOMPARE(ctl->busyAction(), QString());

    // Executable bit, harmless name: the same.
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_opened.clear();
    ctl->setFilename(QStringLiteral("readme"));
    ctl->setPreviewBlob(script);
    ctl->openWithDefaultApp();
    QTRY_COMPARE(m_opened.size(), 1);
    QVERIFY(QFileInfo(m_opened.first().toLocalFile()).isDir());

    // A document opens as its copy.
    const QString doc = writeFile(QStringLiteral("plan.txt"), "plan");
    m_opened.clear();
    // A plain document opens as a copy whose name carries the prefix and the same underscore
    // replacement as previewCopyName.
    ctl->setFilename(QStringLiteral("a/b:c?.txt"));
    ctl->setPreviewBlob(doc);
    ctl->openWithDefaultApp();
    QTRY_COMPARE(m_opened.size(), 1);
    const QString copy = m_opened.first().toLocalFile();
    QVERIFY2(copy.endsWith(QStringLiteral("a_b_c_.txt")), qPrintable(copy));
    QVERIFY(QFileInfo(copy).fileName().startsWith(QStringLiteral("Lumova预览_")));
    // The copy is removed so it does not remain after the test.
    QFile::remove(copy);
}

QTEST_MAIN(TestPreviewWindowScene)
#include "tst_previewwindowscene.moc"
