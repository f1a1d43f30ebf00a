// The PDF preview in a real scene through the engine: pages drawn, the toolbar's search finds and
// scrolls, a mouse drag selects and copies, and the encrypted and failure cards. With
// LUMOVA_SCREENSHOT_DIR set, each state is saved as a PNG for looking at.

#include "PdfFixtures.h"
#include "SceneSupport.h"

#include "preview/engine/FileViewer.h"
#include "preview/pdf/InlinePdfDocument.h"
#include "preview/pdf/PdfRenderer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Imports the engine and PDF QML modules so the QML scenes built in these tests can use them.
Q_IMPORT_QML_PLUGIN(Lumova_Preview_EnginePlugin)
Q_IMPORT_QML_PLUGIN(Lumova_Preview_PdfPlugin)
LUMOVA_IMPORT_PREVIEW_RENDERER(pdf)

using namespace lumova::preview;
using namespace lumova::preview::pdf;
using lumova::test::PdfPage;

namespace {

// Searches depth-first by objectName and returns only a visible match. An invisible item with the
// name is passed over, but its children are still searched.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name && root->isVisible()) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

}  // namespace

class TestPdfScene : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // Forty default A4 text pages, each with a numbered section line, so every page has text
        // to search.
        QList<PdfPage> pages(40, PdfPage{});
        for (int i = 0; i < pages.size(); ++i)
            pages[i].text = QStringLiteral("Section %1: quarterly figures and 季度数据 for the review.").arg(i + 1);
        // Only page 37 (index 36) holds "needle", so the search below expects exactly one match
        // far down the document.
        pages[36].text = QStringLiteral("The needle is on this page.");
        // Page 4 uses Letter, which gives the document mixed page sizes.
        pages[3].size = QPageSize(QPageSize::Letter);
        m_report = write("report.pdf", lumova::test::makePdf(pages));
        // These are PostScript bytes, not a PDF, and they drive the failure card.
        m_damaged = write("damaged.pdf", QByteArray("%!PS-Adobe-3.0\nshowpage\n"));
        // Encrypted with a 256 key length. The result is empty when qpdf is missing or fails;
        // m_locked then stays empty, and cards skips that row.
        const QByteArray locked = lumova::test::encryptPdf(lumova::test::makeTextPdf(2), "user", "owner", {"256"});
        if (!locked.isEmpty()) m_locked = write("locked.pdf", locked);
    }

    void pagesSearchAndSelection_data() {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void pagesSearchAndSelection() {
        QFETCH(QString, theme);
        QQmlApplicationEngine engine;
        QQuickWindow* window = load(engine, m_report, theme);
        QVERIFY(window);
        FileViewer* viewer = fileViewer(window);
        // The current instance is polled until it is a PdfInstance.
        QTRY_VERIFY(qobject_cast<PdfInstance*>(viewer->currentInstance()));
        auto* pdf = qobject_cast<PdfInstance*>(viewer->currentInstance());
        QVERIFY2(pdf->item(), "the viewer's QML loads");
        PdfPageViewer* pages = pdf->viewer();
        QTRY_VERIFY(!pages->pageImage(0).isNull());
        // The toolbar starts at 100% zoom.
        QCOMPARE(viewer->toolbarModel()->zoomLabel(), QStringLiteral("100%"));
        QVERIFY(viewer->canCommand(QStringLiteral("rotate-right")));
        lumova::test::saveScreenshot(window, "pdf-first-page-" + theme, 100);

        // A drag across the first line selects it; the copy shortcut puts it on the clipboard.
        auto* flick = findItem(pdf->item(), QStringLiteral("ofv-pdf-pages"));
        QVERIFY(flick);
        // The first layout may use a size from before the window's own layout: wait for the
        // debounced one at the view's width.
        QTRY_COMPARE(pages->pageRect(0).width(), flick->width() - 32);
        QTRY_VERIFY(!pages->pageImage(0).isNull());
        const QPointF origin = flick->mapToScene(QPointF(0, 0));
        const QRectF first = pages->pageRect(0);
        const double s = pages->pageScaleAt(0);
        // Page coordinates in points are multiplied by the scale. The drag starts at (58, 75),
        // just left of and above the first line drawn at (60, 80), and runs along it to x = 400.
        const QPoint from = (origin + first.topLeft() + QPointF(58 * s, 75 * s)).toPoint();
        const QPoint to = (origin + first.topLeft() + QPointF(400 * s, 77 * s)).toPoint();
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        // Five intermediate moves deliver the drag as a series of motion events between press and
        // release.
        for (int step = 1; step <= 5; ++step) QTest::mouseMove(window, from + (to - from) * step / 5);
        QTest::mouseRelease(window, Qt::LeftButton, {}, to);
        // Results of the drag's first moves arrive first: wait for the whole line.
        QTRY_VERIFY2(pages->selectedText().startsWith(QStringLiteral("Page 1 of the report")), qPrintable(pages->selectedText()));
        QTest::keySequence(window, QKeySequence::Copy);
        // The clipboard text must equal the selection exactly.
        QCOMPARE(QGuiApplication::clipboard()->text(), pages->selectedText());
        QTRY_VERIFY(findItem(pdf->item(), QStringLiteral("ofv-pdf-selection")));
        lumova::test::saveScreenshot(window, "pdf-selection-" + theme, 50);

        // Search: the text of every page comes from the worker; a search before it is complete
        // runs again when it is.
        QCOMPARE(viewer->toolbarModel()->search(QStringLiteral("needle")) <= 1, true);
        // searchCount settles at 1 once the text of every page has arrived.
        QTRY_COMPARE(viewer->toolbarModel()->searchCount(), 1);
        const QRectF page37 = pages->pageRect(36);
        // The view has scrolled so page 37 overlaps the viewport: contentY is above the page's top
        // minus one view height and below its bottom.
        QTRY_VERIFY(flick->property("contentY").toReal() > page37.top() - flick->height());
        QVERIFY(flick->property("contentY").toReal() < page37.bottom());
        QTRY_VERIFY(findItem(pdf->item(), QStringLiteral("ofv-search-match")));
        lumova::test::saveScreenshot(window, "pdf-search-" + theme, 100);

        QVERIFY(viewer->command(QStringLiteral("zoom-out")));
        // One zoom-out step takes 100% to 85%.
        QCOMPARE(viewer->toolbarModel()->zoomLabel(), QStringLiteral("85%"));
        QVERIFY(viewer->command(QStringLiteral("rotate-right")));
        // After the rotation, page 37 must have been drawn again.
        QTRY_VERIFY(!pages->pageImage(36).isNull());
        lumova::test::saveScreenshot(window, "pdf-rotated-" + theme, 100);
    }

    void cards_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("title");
        QTest::newRow("encrypted") << "locked.pdf" << "ofv-encrypted" << "PDF 已加密，无法在线预览";
        QTest::newRow("damaged") << "damaged.pdf" << "ofv-fallback" << "PDF 预览失败";
    }
    void cards() {
        QFETCH(QString, file);
        // The encrypted row is skipped when initTestCase could not produce the file.
        if (file == u"locked.pdf" && m_locked.isEmpty()) QSKIP("qpdf is not installed");
        QQmlApplicationEngine engine;
        QQuickWindow* window = load(engine, m_dir.filePath(file), "light");
        QVERIFY(window);
        FileViewer* viewer = fileViewer(window);
        QTRY_VERIFY(viewer->currentInstance());
        QFETCH(QString, card);
        QQuickItem* item = findItem(window->contentItem(), card);
        QVERIFY(item);
        QTEST(item->property("title").toString(), "title");
        QCOMPARE(item->property("downloadText").toString(), QStringLiteral("下载 PDF"));
        if (card == u"ofv-fallback")
            QCOMPARE(item->property("line").toString(), QStringLiteral("该 PDF 文件可能已损坏或格式无效。 damaged.pdf"));
        // The failure and encrypted cards do not accept zoom commands.
        QVERIFY(!viewer->canCommand(QStringLiteral("zoom-in")));
        lumova::test::saveScreenshot(window, "pdf-card-" + QString::fromLatin1(QTest::currentDataTag()), 50);
    }

    void inlineViewer_data() {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("pages");
        QTest::addColumn<QString>("error");
        // Both plain base64 and a data URL are accepted, and the page count text follows the
        // number of pages.
        QTest::newRow("three pages") << QString::fromLatin1(lumova::test::makeTextPdf(3).toBase64()) << "3 页" << "";
        QTest::newRow("data URL") << "data:application/pdf;base64," + QString::fromLatin1(lumova::test::makeTextPdf(1).toBase64())
                                  << "1 页" << "";
        QTest::newRow("not a PDF") << QString::fromLatin1(QByteArray("hello").toBase64()) << ""
                                   << "PDF 预览失败：InvalidPDFException: invalid or corrupted PDF structure";
        // Bytes that decode but are not a PDF give the parser's error after the prefix, while text
        // that is not base64 gives its own error.
        QTest::newRow("not base64") << "%%%" << "" << "PDF 预览失败：invalid base64 data";
    }
    void inlineViewer() {
        QFETCH(QString, data);
        QQmlApplicationEngine engine;
        QQuickWindow* window = lumova::test::loadScene(engine, QStringLiteral(R"(
            import QtQuick
            import Lumova.Preview.Pdf
            Window {
                width: 800; height: 600; visible: true
                property alias pdf: pdf
                InlinePdfViewer { id: pdf; anchors.fill: parent; anchors.margins: 16; filename: "inline.pdf"; pdfData: "%1" }
            })").arg(data));
        QVERIFY(window);
        auto* doc = window->property("pdf").value<QQuickItem*>()->property("document").value<InlinePdfDocument*>();
        QVERIFY(doc);
        // The test waits for either end state, because success rows and failure rows both run
        // here.
        QTRY_VERIFY(doc->status() == InlinePdfDocument::Status::Ready || doc->status() == InlinePdfDocument::Status::Failed);
        QTEST(doc->pageCountText(), "pages");
        QTEST(doc->errorText(), "error");
        if (doc->status() == InlinePdfDocument::Status::Ready) {
            QTRY_VERIFY(!doc->pageViewer()->pageImage(0).isNull());
            // The inline viewer starts at actual size and 100%, so an A4 page is 595 x 842 px.
            QCOMPARE(doc->pageViewer()->pageRect(0).size(), QSizeF(595, 842));   // actual size
            doc->zoomIn();
            QCOMPARE(doc->zoomText(), QStringLiteral("120%"));
            // Zoom moves in steps of 0.2 with a floor of 0.5: 1.2, 1.0, 0.8, 0.6, 0.5, 0.5.
            for (int i = 0; i < 5; ++i) doc->zoomOut();
            QCOMPARE(doc->zoomText(), QStringLiteral("50%"));
        }
        // Spaces in the data tag become hyphens in the file name.
        lumova::test::saveScreenshot(window, "pdf-inline-" + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'), 100);
    }

private:
    // Returns the full path, or an empty string when the file cannot be opened. The QFile closes
    // when it goes out of scope.
    QString write(const QString& name, const QByteArray& bytes) {
        QFile f(m_dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write(bytes);
        return f.fileName();
    }
    // The path is turned into a file URL and placed in the QML text together with the theme. The
    // toolbar enables zoom, rotate and print.
    QQuickWindow* load(QQmlApplicationEngine& engine, const QString& path, const QString& theme) {
        return lumova::test::loadScene(engine, QStringLiteral(R"(
            import QtQuick
            import Lumova.Preview.Engine
            Window {
                width: 900; height: 700; visible: true
                property alias element: element
                FileViewerElement {
                    id: element
                    anchors.fill: parent
                    files: ['%1']
                    plugins: ["pdf"]
                    theme: "%2"
                    toolbar: ({ zoom: true, rotate: true, print: true })
                }
            })").arg(QUrl::fromLocalFile(path).toString(), theme));
    }
    // Reads the element through the window's alias, then reads that element's viewer property.
    FileViewer* fileViewer(QQuickWindow* window) {
        return window->property("element").value<QQuickItem*>()->property("viewer").value<FileViewer*>();
    }

    // All fixture files live here for the whole test run and are removed when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    QString m_report, m_damaged, m_locked;
};

QTEST_MAIN(TestPdfScene)
#include "tst_pdfscene.moc"
