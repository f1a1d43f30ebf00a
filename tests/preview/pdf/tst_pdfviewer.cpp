// The page viewer without a scene: lazy rendering and release, layouts that drop stale renders,
// blank pages, search geometry, selection, and the bad documents of every kind.

#include "PdfFixtures.h"

#include "preview/engine/PasswordError.h"
#include "preview/engine/TextSearch.h"
#include "preview/pdf/PdfPageViewer.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace lumova::preview;
using namespace lumova::preview::pdf;
using lumova::test::PdfPage;

namespace {

// Sets the viewport before open() so the first layout already uses it, and attaches the spy before
// open() so an emission during the call is still counted. It returns null only when `opened` does
// not arrive within 20 s. A failed open still returns a viewer, so callers check the viewer and
// nothing more.
std::unique_ptr<PdfPageViewer> openViewer(const QByteArray& bytes, QSizeF viewport = {800, 600},
                                          PdfPageViewer::Options options = {}) {
    auto viewer = std::make_unique<PdfPageViewer>(options);
    viewer->setViewportSize(viewport.width(), viewport.height());
    QSignalSpy opened(viewer.get(), &PdfPageViewer::opened);
    viewer->open(bytes);
    if (!opened.wait(20000)) return nullptr;
    return viewer;
}

// True when no page is in the Rendering state, including when there are no pages at all. The tests
// poll it with QTRY_VERIFY, because renders finish asynchronously.
bool settled(const PdfPageViewer& viewer) {
    for (int i = 0; i < viewer.pageCount(); ++i)
        if (viewer.pageState(i) == PdfPageViewer::PageState::Rendering) return false;
    return true;
}

// Both ends are inclusive, so range(0, 4) gives {0, 1, 2, 3, 4}. When `from` is greater than `to`
// the list is empty.
QList<int> range(int from, int to) {
    QList<int> out;
    for (int i = from; i <= to; ++i) out << i;
    return out;
}

}  // namespace

class TestPdfViewer : public QObject {
    Q_OBJECT
private slots:
    void lazyPages_data() {
        QTest::addColumn<int>("pages");
        QTest::addColumn<QList<int>>("atOpen");
        QTest::addColumn<QList<int>>("afterScroll");
        // 600 px high view, A4 at 768 px wide (1086 px high): only page 1 is within 400 px.
        QTest::newRow("100 pages: first two at once, far pages released") << 100 << QList<int>{0, 1} << QList<int>{49, 50};
        // In this row the target page is 4, so the same five pages are expected both at open and
        // after scrolling.
        QTest::newRow("5 pages: all at once, never released") << 5 << range(0, 4) << range(0, 4);
    }
    void lazyPages() {
        QFETCH(int, pages);
        auto viewer = openViewer(lumova::test::makeTextPdf(pages));
        QVERIFY(viewer);
        QCOMPARE(viewer->pageCount(), pages);
        // Every page is laid out at its exact size before anything is drawn.
        QCOMPARE(viewer->pageRect(pages - 1).size(), QSizeF(768, 1086));
        // Each page is followed by a 16 px gap, with one more gap above the first page. For 5
        // pages that gives 16 + 5 × 1102 = 5526 px.
        QCOMPARE(viewer->contentHeight(), 16 + pages * (1086 + 16.0));
        QTRY_VERIFY(settled(*viewer));
        // QTEST compares the result with the row's "atOpen" column. The order of the list matters.
        QTEST(viewer->renderedPages(), "atOpen");
        // The rendered surface has the page rectangle's size in whole pixels.
        QCOMPARE(viewer->pageImage(0).size(), QSize(768, 1086));

        // Clamped to the last page, so the 5-page row scrolls to page 4 and the 100-page row
        // scrolls to page 50.
        const int target = std::min(50, pages - 1);
        viewer->setVisibleArea(viewer->pageRect(target).top(), 600);
        QTRY_VERIFY(settled(*viewer));
        QTEST(viewer->renderedPages(), "afterScroll");
        // Only the 100-page row gets here. By then page 0 is far above the view, so its surface
        // must have been released.
        if (pages > 8) QVERIFY(viewer->pageImage(0).isNull());
    }

    void layoutDropsRunningRenders() {
        auto viewer = openViewer(lumova::test::makeTextPdf(5));
        QVERIFY(viewer);
        // Renders of the first layout are still running: their surfaces must never be shown.
        QSignalSpy zoom(viewer.get(), &PdfPageViewer::zoomReported);
        // Both commands are issued right after open, while the first renders may still be running.
        // Each command returns true and emits zoomReported synchronously.
        QVERIFY(viewer->command("rotate-right"));
        QVERIFY(viewer->command("zoom-in"));
        QCOMPARE(zoom.size(), 2);
        QCOMPARE(zoom.last().first().toDouble(), 1.15);
        QTRY_VERIFY(settled(*viewer));
        for (int i = 0; i < 5; ++i) {
            const QRectF r = viewer->pageRect(i);
            // A rotated A4 page is wider than tall. An image whose size matches this rect can only
            // come from the final layout.
            QVERIFY(r.width() > r.height());
            QCOMPARE(viewer->pageImage(i).size(), r.size().toSize());
        }
        // An unknown command name is refused with false.
        QVERIFY(!viewer->command("flip"));
    }

    void resizeIsDebounced() {
        auto viewer = openViewer(lumova::test::makeTextPdf(3));
        QVERIFY(viewer);
        // The new width only takes effect after a delay: right after the call the old 768 px
        // layout still holds. Later it becomes 600 − 32 = 568 px, the same 32 px margin as 800 →
        // 768.
        viewer->setViewportSize(600, 600);
        QCOMPARE(viewer->pageRect(0).width(), 768.0);
        QTRY_COMPARE(viewer->pageRect(0).width(), 568.0);
    }

    void keepsPlaceOnZoom() {
        auto viewer = openViewer(lumova::test::makeTextPdf(20));
        QVERIFY(viewer);
        const QRectF page10 = viewer->pageRect(10);
        // Puts the middle of page 10 at the top of the visible area.
        viewer->setVisibleArea(page10.top() + page10.height() / 2, 600);
        QSignalSpy scrolled(viewer.get(), &PdfPageViewer::scrollRequested);
        viewer->command("zoom-out");
        // Zooming emits exactly one scroll request, synchronously. It carries the new y of the
        // same point on page 10, so that spot stays at the top of the view.
        QCOMPARE(scrolled.size(), 1);
        const QRectF after = viewer->pageRect(10);
        QCOMPARE(scrolled.first().first().toReal(), after.top() + after.height() / 2);
    }

    void blankAndScannedPages() {
        auto viewer = openViewer(lumova::test::makePdf({PdfPage{}, PdfPage{QPageSize(QPageSize::A4), PdfPage::Content::Blank, {}},
                                                        PdfPage{QPageSize(QPageSize::A4), PdfPage::Content::Image, {}}}),
                                 {800, 4000});
        QVERIFY(viewer);
        // The test waits for both renders and text extraction before asking about blankness. The
        // image-only page has no text, yet it must not count as blank.
        QTRY_VERIFY(settled(*viewer) && viewer->isTextReady());
        QVERIFY(!viewer->isPageBlank(0));
        QVERIFY(viewer->isPageBlank(1));
        QVERIFY(!viewer->isPageBlank(2));
    }

    void mixedSizesSummary() {
        QList<PdfPage> pages(10, PdfPage{});
        pages << PdfPage{QPageSize(QPageSize::Letter), PdfPage::Content::Text, {}} << PdfPage{QPageSize(QPageSize::Letter), PdfPage::Content::Text, {}};
        auto viewer = openViewer(lumova::test::makePdf(pages));
        QVERIFY(viewer);
        // Ten A4 pages (595 × 842 pt) and two Letter pages (612 × 792 pt). Summary row 1 lists
        // each distinct size once, with its page count.
        QCOMPARE(viewer->summary().at(1).value, QStringLiteral("595 x 842 (10), 612 x 792 (2)"));
    }

    void searchScrollsToMatch() {
        QList<PdfPage> pages(40, PdfPage{});
        pages[36].text = QStringLiteral("The needle is here.");
        auto viewer = openViewer(lumova::test::makePdf(pages));
        QVERIFY(viewer);
        QTRY_VERIFY(viewer->isTextReady());
        QStringList texts;
        for (int i = 0; i < viewer->pageCount(); ++i) texts << viewer->pageText(i);
        // The needle is given in upper case and still matches the lower-case "needle", on page
        // index 36.
        const QList<TextMatch> matches = findTextMatches(texts, QStringLiteral("NEEDLE"));
        QCOMPARE(matches.size(), 1);
        QCOMPARE(matches.first().segment, 36);
        viewer->setMatches(matches);
        QSignalSpy scrolled(viewer.get(), &PdfPageViewer::scrollRequested);
        viewer->revealMatch(matches.first());
        // First the page, then (once its rectangles are known) the match centred.
        QTRY_COMPARE(scrolled.size(), 2);
        const QRectF page = viewer->pageRect(36);
        const qreal top = scrolled.last().first().toReal();
        QVERIFY(top > page.top() - 600 && top < page.top() + 300);
        QCOMPARE(viewer->liveRange().first <= 36 && viewer->liveRange().second >= 36, true);
        // Model rows cover only the live range of pages, so the row for page 36 is its offset from
        // liveRange().first.
        const QModelIndex row = viewer->index(36 - viewer->liveRange().first);
        // Match rectangles are filled in asynchronously and are given in page-local pixels.
        QTRY_COMPARE(viewer->data(row, PdfPageViewer::MatchRectsRole).toList().size(), 1);
        const QRectF hit = viewer->data(row, PdfPageViewer::MatchRectsRole).toList().first().toRectF();
        // "needle" sits on the second line, 120 pt down: about 155 px at 768 / 595.
        QVERIFY2(hit.center().y() > 130 && hit.center().y() < 170, qPrintable(QString::number(hit.center().y())));
    }

    void selectsAndCopies() {
        auto viewer = openViewer(lumova::test::makeTextPdf(2));
        QVERIFY(viewer);
        QSignalSpy changed(viewer.get(), &PdfPageViewer::selectionChanged);
        // The first line is drawn at 60 × 80 pt: 77 × 103 px.
        viewer->selectText(0, 80, 98, 400, 100);
        QVERIFY(changed.wait(5000));
        QVERIFY2(viewer->selectedText().contains(QStringLiteral("of the report")), qPrintable(viewer->selectedText()));
        QVERIFY(viewer->copySelection());
        viewer->clearSelection();
        QVERIFY(!viewer->hasSelection());
    }

    void badDocuments_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("outcome");   // open, encrypted, damaged
        const QByteArray good = lumova::test::makeTextPdf(3);
        QTest::newRow("zero bytes") << QByteArray() << "damaged";
        QTest::newRow("PostScript named .pdf") << QByteArray("%!PS-Adobe-3.0\n/Helvetica findfont 12 scalefont setfont\n72 720 moveto (hi) show showpage\n")
                                               << "damaged";
        QTest::newRow("truncated") << good.left(good.size() / 3) << "damaged";
        // A wrong startxref offset is recovered from, so the document still opens.
        QTest::newRow("startxref points nowhere") << lumova::test::withBrokenStartxref(good) << "open";
        QTest::newRow("AES-256 user password") << lumova::test::encryptPdf(good, "user", "owner", {"256"}) << "encrypted";
        QTest::newRow("RC4 user password") << lumova::test::encryptPdf(good, "user", "owner", {"128", "--use-aes=n", "--allow-weak-crypto"}) << "encrypted";
        // With only an owner password, the document opens without prompting for anything.
        QTest::newRow("owner password only") << lumova::test::encryptPdf(good, "", "owner", {"256"}) << "open";
    }
    void badDocuments() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, outcome);
        // encryptPdf yields empty bytes when qpdf is missing. Only the "zero bytes" row is meant
        // to be empty, so the other empty rows are skipped.
        if (bytes.isEmpty() && QString(QTest::currentDataTag()) != QLatin1String("zero bytes"))
            QSKIP("qpdf is not installed");
        auto viewer = std::make_unique<PdfPageViewer>(PdfPageViewer::Options{});
        viewer->setViewportSize(800, 600);
        QSignalSpy opened(viewer.get(), &PdfPageViewer::opened);
        viewer->open(bytes);
        QVERIFY(opened.wait(10000));
        const auto result = opened.first().first().value<PdfOpenResult>();
        // Maps the result onto the outcome column. A password error becomes "encrypted", and the
        // localized damaged-file message becomes "damaged". Any other error is kept as its own
        // text, so an unexpected failure shows up in the QCOMPARE message.
        const QString got = result.ok ? QStringLiteral("open")
                            : isPasswordError(result.error) ? QStringLiteral("encrypted")
                            : failureReason(result.error) == QStringLiteral("该 PDF 文件可能已损坏或格式无效。") ? QStringLiteral("damaged")
                                                                                                     : result.error;
        QCOMPARE(got, outcome);
        QCOMPARE(viewer->status() == PdfPageViewer::Status::Open, outcome == u"open");
        // Commands are available only when the document actually opened.
        QCOMPARE(viewer->canCommand(u"zoom-in"), outcome == u"open");
        if (result.ok) QTRY_VERIFY(!viewer->pageImage(0).isNull());
    }

    void tenThousandPages() {
        // Every 1000th page is Letter: sizes read after the open correct the layout once.
        auto viewer = openViewer(lumova::test::makeLongPdf(10000, {595, 842}, 1000, {612, 792}));
        QVERIFY(viewer);
        QCOMPARE(viewer->pageCount(), 10000);
        // The model has a single row here, not one per page.
        QCOMPARE(viewer->rowCount(), 1);
        viewer->setVisibleArea(viewer->contentHeight() / 2, 600);
        QTRY_VERIFY(settled(*viewer));
        // In the middle of 10000 pages, at most four surfaces are kept.
        QVERIFY(viewer->renderedPages().size() <= 4);
        QTRY_VERIFY_WITH_TIMEOUT(viewer->isTextReady(), 30000);
        // Page index 999 is Letter: 792 × 768 / 612 ≈ 993.9, which the layout holds as 993 px.
        // Index 1000 is A4 again, at 1086 px.
        QCOMPARE(viewer->pageRect(999).size(), QSizeF(768, 993));
        QCOMPARE(viewer->pageRect(1000).size(), QSizeF(768, 1086));
        // The sizes read after the open give 9990 A4 pages and 10 Letter pages.
        QCOMPARE(viewer->summary().at(1).value, QStringLiteral("595 x 842 (9990), 612 x 792 (10)"));
    }

    void giantPageSurfaceIsCapped() {
        // 200 × 200 inches at actual size: 14400 × 14400 display pixels.
        PdfPageViewer::Options actual;
        actual.fit = FitMode::Actual;
        auto viewer = openViewer(lumova::test::makePdf({PdfPage{QPageSize(QSizeF(14400, 14400), QPageSize::Point), PdfPage::Content::Text, {}}}),
                                 {800, 600}, actual);
        QVERIFY(viewer);
        // The layout keeps the page's full size. Only the rendered surface is limited.
        QCOMPARE(viewer->pageRect(0).size(), QSizeF(14400, 14400));
        QTRY_VERIFY_WITH_TIMEOUT(settled(*viewer), 20000);
        const QImage image = viewer->pageImage(0);
        QVERIFY(!image.isNull());
        // The product is computed in 64 bits, so larger sides cannot overflow int before the
        // comparison with the cap.
        QVERIFY(qint64(image.width()) * image.height() <= kMaxSurfacePixels);
    }
};

QTEST_MAIN(TestPdfViewer)
#include "tst_pdfviewer.moc"
