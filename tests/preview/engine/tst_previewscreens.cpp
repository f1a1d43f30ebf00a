// The engine element in a scene: the cards and the toolbar load, draw and react; with
// LUMOVA_SCREENSHOT_DIR set, each state is also saved as a PNG for looking at.

#include "preview/engine/Cards.h"
#include "preview/engine/FileViewer.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Links the statically built QML module so the 'import' in the QML below resolves.
Q_IMPORT_QML_PLUGIN(Lumova_Preview_EnginePlugin)

using namespace lumova::preview;

namespace {

// Stub renderer that claims every pdf and finishes at once with the encrypted-file card, so the
// locked-card screen can be shown without a real decoder.
class LockedRenderer final : public PreviewRenderer {
public:
    QString name() const override { return QStringLiteral("locked"); }
    bool matches(const PreviewFile& file) const override { return file.extension() == u"pdf"; }
    void render(const RenderRequest& request) override { request.finish(createEncryptedFileCard(request)); }
};

// Registration runs during static initialisation, before any QML loads; 'locked' is the name the
// element's plugins list refers to, and initTestCase checks the returned flag so a failed add
// fails the run.
const bool registered = RendererRegistry::global().add(QStringLiteral("locked"), 10, [] {
    return std::make_shared<LockedRenderer>();
});

}  // namespace

class TestPreviewScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cards_data();
    void cards();

private:
    QTemporaryDir m_dir;
    QString m_glb;
    QString m_pdf;
};

void TestPreviewScreens::initTestCase() {
    QVERIFY(registered);
    m_glb = m_dir.filePath(QStringLiteral("turbine-assembly.glb"));
    m_pdf = m_dir.filePath(QStringLiteral("季度财务报告.pdf"));
    for (const QString& path : {m_glb, m_pdf}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Both files get the same filler content, so only their names decide which renderer is
        // chosen and what the card shows.
        f.write(QByteArray(2'457'600, 'x'));
    }
}

void TestPreviewScreens::cards_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("count");
    // A count of -1 marks rows that skip the search step; otherwise it is the hit count that
    // search must return.
    QTest::newRow("fallback-light") << "glb" << "light" << "zh-CN" << "" << -1;
    QTest::newRow("fallback-dark") << "glb" << "dark" << "zh-CN" << "" << -1;
    QTest::newRow("fallback-en-search") << "glb" << "light" << "en-US" << "file" << 4;
    QTest::newRow("encrypted-light") << "pdf" << "light" << "zh-CN" << "" << -1;
    QTest::newRow("encrypted-dark-search") << "pdf" << "dark" << "zh-CN" << "文件" << 4;
}

void TestPreviewScreens::cards() {
    QFETCH(QString, which);
    QFETCH(QString, theme);
    QFETCH(QString, locale);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    const QString files = QStringLiteral("['%1', '%2']").arg(QUrl::fromLocalFile(m_glb).toString(),
                                                            QUrl::fromLocalFile(m_pdf).toString());
    // initialIndex 1 opens the pdf so the locked renderer handles it, while the glb matches no
    // listed plugin and ends up with the fallback card.
    const QByteArray qml = QStringLiteral(R"(
        import QtQuick
        import Lumova.Preview.Engine
        Window {
            width: 900; height: 560; visible: true
            property alias element: element
            FileViewerElement {
                id: element
                anchors.fill: parent
                files: %1
                initialIndex: %2
                plugins: ["locked"]
                theme: "%3"
                locale: "%4"
                toolbar: ({ zoom: true, rotate: true, print: true })
            }
        })").arg(files).arg(which == u"pdf" ? 1 : 0).arg(theme, locale).toUtf8();
    engine.loadData(qml);
    QCOMPARE(engine.rootObjects().size(), 1);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    QVERIFY(window);
    auto* element = window->property("element").value<QQuickItem*>();
    auto* viewer = element->property("viewer").value<FileViewer*>();
    QVERIFY(viewer);
    // Rendering is asynchronous, so the check waits until the viewer has an instance before
    // inspecting it.
    QTRY_VERIFY(viewer->currentInstance());
    QCOMPARE(viewer->rendererName(), which == u"pdf" ? QStringLiteral("locked") : QStringLiteral("fallback"));
    QQuickItem* card = viewer->currentInstance()->item();
    QVERIFY2(card, "the card's QML loads");
    QVERIFY(card->isVisible());
    // The card must fill the viewport exactly.
    QCOMPARE(card->size(), viewer->viewport()->size());
    // The queue text is the one-based position over the file count.
    QCOMPARE(viewer->toolbarModel()->queueText(), which == u"pdf" ? QStringLiteral("2 / 2") : QStringLiteral("1 / 2"));

    QFETCH(QString, search);
    if (!search.isEmpty()) {
        QTEST(viewer->toolbarModel()->search(search), "count");
        QVERIFY(card->property("searching").toBool());
    }

    // The download link reaches the instance (the engine would open the save dialog from there).
    RenderInstance* instance = viewer->currentInstance();
    // Dropping the viewer's own connection first means the invoked signal reaches only the spy,
    // which must see exactly one emission.
    QObject::disconnect(instance, &RenderInstance::downloadRequested, viewer, nullptr);
    QSignalSpy download(instance, &RenderInstance::downloadRequested);
    QMetaObject::invokeMethod(card, "downloadRequested");
    QCOMPARE(download.size(), 1);

    // A short pause lets the scene draw a frame before the window is grabbed.
    QTest::qWait(50);
    const QString dir = qEnvironmentVariable("LUMOVA_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        // Each file is named by the data tag, so every row writes its own PNG.
        QVERIFY(window->grabWindow().save(dir + QStringLiteral("/preview-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()))));
    }
}

QTEST_MAIN(TestPreviewScreens)
#include "tst_previewscreens.moc"
