// The page rules: commands, fit-to-width scale, surfaces, the size summary, the blank-page test
// and the failure texts.

#include "preview/pdf/PdfGeometry.h"

#include <QPainter>
#include <QTest>

using namespace lumova::preview::pdf;

namespace {

// PDF point sizes of A4 and US Letter, used as page sizes throughout the tests.
const QSizeF kA4(595, 842);
const QSizeF kLetter(612, 792);

}  // namespace

class TestPdfGeometry : public QObject {
    Q_OBJECT
private slots:
    void commands_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<double>("expectedZoom");
        QTest::addColumn<int>("expectedRotation");
        // Rotation wraps at 360: four right turns return to 0, and one left turn from 0 gives 270.
        QTest::newRow("rotate right four times") << 1.0 << 0 << QStringList(4, "rotate-right") << 1.0 << 0;
        QTest::newRow("rotate left from 0") << 1.0 << 0 << QStringList{"rotate-left"} << 1.0 << 270;
        QTest::newRow("zoom-out from 0.3 stops at 0.25") << 0.3 << 0 << QStringList{"zoom-out"} << 0.25 << 0;
        QTest::newRow("zoom-in from 3.9 stops at 4") << 3.9 << 0 << QStringList{"zoom-in"} << 4.0 << 0;
        // Toolbar zoom moves in steps of 0.15 (1.0, 1.15, 1.30, 1.45) and is held between 0.25 and
        // 4. This row checks that three steps land on 1.45.
        QTest::newRow("three steps in do not drift") << 1.0 << 0 << QStringList(3, "zoom-in") << 1.45 << 0;
        QTest::newRow("reset clears zoom and rotation") << 2.5 << 180 << QStringList{"zoom-reset"} << 1.0 << 0;
        // An unrecognised command returns the view unchanged.
        QTest::newRow("unknown command") << 1.3 << 90 << QStringList{"flip"} << 1.3 << 90;
    }
    void commands() {
        QFETCH(double, zoom);
        QFETCH(int, rotation);
        QFETCH(QStringList, commands);
        ViewTransform view{zoom, rotation};
        for (const QString& c : commands) view = applyCommand(view, c);
        QTEST(view.zoom, "expectedZoom");
        QTEST(view.rotation, "expectedRotation");
    }

    void inlineZoom_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("in");
        QTest::addColumn<double>("expected");
        // Inline zoom uses its own step of 0.2 and a lower bound of 0.5, not the toolbar's 0.25.
        QTest::newRow("in") << 1.0 << true << 1.2;
        QTest::newRow("out stops at 0.5") << 0.6 << false << 0.5;
        QTest::newRow("in stops at 4") << 3.9 << true << 4.0;
    }
    void inlineZoom() {
        QFETCH(double, zoom);
        QFETCH(bool, in);
        QTEST(nextInlineZoom(zoom, in), "expected");
    }

    void scale_data() {
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<bool>("actual");
        QTest::addColumn<double>("viewport");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QSize>("display");
        // Fit width subtracts sideAllowance from the viewport: 150 - 16 = 134 px, so scale = 134 /
        // 595, and the height 842 * 134 / 595 = 189.6 is truncated to 189.
        QTest::newRow("150 px viewport uses 134 px") << kA4 << 0 << false << 150.0 << 1.0 << QSize(134, 189);
        // At 800 px the allowance is 32, so the page is 768 wide, and 842 * 768 / 595 = 1086.8
        // gives 1086.
        QTest::newRow("800 px viewport uses 768 px") << kA4 << 0 << false << 800.0 << 1.0 << QSize(768, 1086);
        // Turned 90 degrees, the page is 842 wide, so 768 / 842 scales the 595 side to 542.
        QTest::newRow("rotated page fits its height") << kA4 << 90 << false << 800.0 << 1.0 << QSize(768, 542);
        QTest::newRow("zoom multiplies fit width") << kA4 << 0 << false << 800.0 << 0.5 << QSize(384, 543);
        // Actual mode ignores the viewport: 612 * 1.5 = 918 and 792 * 1.5 = 1188.
        QTest::newRow("actual size is the zoom") << kLetter << 0 << true << 300.0 << 1.5 << QSize(918, 1188);
        // 595 x 842 at scale 0.05 gives 29 x 42, so a zero viewport does not produce the raw 1 /
        // 595 scale.
        QTest::newRow("unusable width counts as 1 px") << kA4 << 0 << false << 0.0 << 1.0 << QSize(29, 42);
        // Fitting 2000 px at zoom 4 would give a scale of about 800, but the scale stops at 5, so
        // a 10 pt page shows at 50 px.
        QTest::newRow("scale capped at 5") << QSizeF(10, 10) << 0 << false << 2000.0 << 4.0 << QSize(50, 50);
    }
    void scale() {
        QFETCH(QSizeF, page);
        QFETCH(int, rotation);
        QFETCH(bool, actual);
        QFETCH(double, viewport);
        QFETCH(double, zoom);
        const double s = pageScale(page, rotation, actual ? FitMode::Actual : FitMode::Width, viewport, zoom);
        QTEST(displaySize(page, rotation, s), "display");
    }

    void surfaces_data() {
        QTest::addColumn<QSize>("display");
        QTest::addColumn<double>("screenRatio");
        QTest::addColumn<QSize>("expected");
        // The screen ratio is kept between 1 and 2.5 before it multiplies the display size.
        QTest::newRow("ratio 2") << QSize(400, 500) << 2.0 << QSize(800, 1000);
        QTest::newRow("ratio limited to 2.5") << QSize(400, 500) << 3.0 << QSize(1000, 1250);
        QTest::newRow("ratio at least 1") << QSize(400, 500) << 0.5 << QSize(400, 500);
        // A huge page at a large zoom: 200 MP of display reduced to just under 64 MP, aspect kept.
        QTest::newRow("giant page capped") << QSize(20000, 10000) << 1.0 << QSize(11313, 5656);
    }
    void surfaces() {
        QFETCH(QSize, display);
        QFETCH(double, screenRatio);
        const QSize s = surfaceSize(display, usedPixelRatio(screenRatio));
        QTEST(s, "expected");
        // Every row, not only the giant one, must stay within kMaxSurfacePixels.
        QVERIFY(qint64(s.width()) * s.height() <= kMaxSurfacePixels);
    }

    void renderCounts() {
        // A 100-page document starts by rendering 2 pages, while documents of 8 or fewer pages
        // render all of them. Far pages are released only above 8 pages.
        QCOMPARE(initialRenderCount(100), 2);
        QCOMPARE(initialRenderCount(8), 8);
        QCOMPARE(initialRenderCount(5), 5);
        QVERIFY(releasesFarPages(9));
        QVERIFY(!releasesFarPages(8));
        // The allowance steps from 16 to 32 at a 160 px viewport, which matches the 134 and 768
        // widths in scale_data.
        QCOMPARE(sideAllowance(159), 16.0);
        QCOMPARE(sideAllowance(160), 32.0);
    }

    void sizeSummary_data() {
        QTest::addColumn<QList<QSizeF>>("sizes");
        QTest::addColumn<QString>("expected");
        // Entries are ordered by count, so A4 comes first even though Letter is seen first. A
        // count is shown only when it is above 1.
        QTest::newRow("A4 x 10 and Letter x 2") << (QList<QSizeF>{kLetter} + QList<QSizeF>(10, kA4) + QList<QSizeF>{kLetter})
                                               << "595 x 842 (10), 612 x 792 (2)";
        QTest::newRow("single pages have no count") << QList<QSizeF>{kA4, kLetter} << "595 x 842, 612 x 792";
        // 595.3 and 594.6 both round to 595, and 841.9 and 842.2 both round to 842, so the two
        // pages merge.
        QTest::newRow("rounded to whole points") << QList<QSizeF>{{595.3, 841.9}, {594.6, 842.2}} << "595 x 842 (2)";
        // The most frequent size leads, ties keep the order in which they were first seen, and 4 x
        // 4 is dropped as the fifth size.
        QTest::newRow("at most four sizes")
            << QList<QSizeF>{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {5, 5}} << "5 x 5 (2), 1 x 1, 2 x 2, 3 x 3";
    }
    void sizeSummary() {
        QFETCH(QList<QSizeF>, sizes);
        QTEST(pageSizesSummary(sizes), "expected");
    }

    void summaryRows() {
        const auto rows = viewerSummary(QList<QSizeF>(3, kA4), FitMode::Actual, 1.25);
        // The rows are page count, page sizes, fit mode and zoom as a percentage; a zoom of 1.25
        // gives 125%.
        QCOMPARE(rows, (QList<SummaryRow>{{"页数", "3"}, {"页面尺寸", "595 x 842 (3)"}, {"适配", "原始大小"}, {"缩放", "125%"}}));
        // An empty size list still yields the rows, and index 2 is the fit row.
        QCOMPARE(viewerSummary({}, FitMode::Width, 1).at(2).value, QStringLiteral("适合宽度"));
    }

    void blankPage_data() {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<bool>("blank");
        QImage transparent(300, 400, QImage::Format_ARGB32);
        transparent.fill(Qt::transparent);
        QImage white(300, 400, QImage::Format_ARGB32);
        white.fill(Qt::white);
        QImage scan = white.copy();
        {
            QPainter p(&scan);
            p.fillRect(40, 40, 200, 300, QColor(60, 60, 80));
        }
        // One dark dot after many white samples stays under 0.2 %.
        QImage speck = white.copy();
        speck.setPixelColor(297, 396, Qt::black);   // the last sample of the grid
        QImage faint = white.copy();
        // A grey of 250 still counts as blank, so the test allows some tone rather than requiring
        // pure white.
        faint.fill(QColor(250, 250, 250));
        QTest::newRow("transparent") << transparent << true;
        QTest::newRow("white") << white << true;
        QTest::newRow("near-white") << faint << true;
        // A dark rectangle over most of the page must count as content.
        QTest::newRow("scanned picture") << scan << false;
        QTest::newRow("one speck") << speck << true;
        // A null image reports as not blank.
        QTest::newRow("empty image is not blank") << QImage() << false;
    }
    void blankPage() {
        QFETCH(QImage, image);
        QTEST(isBlankPage(image), "blank");
    }

    void failureReasons_data() {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("reason");
        const QString damaged = QStringLiteral("该 PDF 文件可能已损坏或格式无效。");
        const QString cannot = QStringLiteral("当前浏览器无法加载该 PDF。");
        // Both the invalid and the missing errors give the damaged-file text, while a failed fetch
        // gives the cannot-load text.
        QTest::newRow("invalid") << "InvalidPDFException: invalid or corrupted PDF structure" << damaged;
        QTest::newRow("missing") << "MissingPDFException" << damaged;
        QTest::newRow("fetch failure") << "Failed to fetch file: 500" << cannot;
    }
    void failureReasons() {
        QFETCH(QString, error);
        QTEST(failureReason(error), "reason");
    }

    void agentText() {
        // Each page text gets a numbered heading, and CRLF inside a page becomes a space. The
        // whitespace-only page 2 is left out while page 3 keeps its number, and pages are joined
        // by a blank line.
        QCOMPARE(pagesAsText({"Intro\r\nline two", "  \r\n", "End"}),
                 QStringLiteral("## 第 1 页\nIntro line two\n\n## 第 3 页\nEnd"));
        // An empty page list gives an empty string with no headings.
        QCOMPARE(pagesAsText({}), QString());
    }
};

QTEST_GUILESS_MAIN(TestPdfGeometry)
#include "tst_pdfgeometry.moc"
