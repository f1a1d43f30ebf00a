/*
 * Checks how toolbar options become an ordered list of controls, how labels, titles and custom
 * actions resolve, how SVG icon markup is filtered, and how printing lays content onto sheets.
 * Control lists are compared by id through ids(). The custom-action and flowing-text checks drive
 * a real FileViewer with stub renderers, and the text check finishes the viewer's pending request
 * by hand. Printed output goes to a PDF file that readPdf scans with regular expressions to count
 * pages and read each MediaBox, so sheet count and orientation can be checked without a PDF
 * library.
 */
#include "StubRenderers.h"

#include "preview/engine/FileViewer.h"
#include "preview/engine/PrintJob.h"
#include "preview/engine/PreviewToolbar.h"

#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace lumova::preview;

namespace {

// Reduces controls to their ids so that whole lists compare in one step.
QStringList ids(const QList<ToolbarControl>& controls) {
    QStringList list;
    for (const ToolbarControl& c : controls) list << c.id;
    return list;
}

struct PdfPages {
    int count = 0;
    QList<QSizeF> sizes;   // MediaBox width × height in points
};

PdfPages readPdf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray pdf = file.readAll();
    PdfPages pages;
    // '[^s]' keeps '/Type /Pages', the page-tree node, from being counted as a page.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
    // Latin-1 maps each byte to exactly one character, so binary streams in the file cannot break
    // the scan.
    pages.count = int(QString::fromLatin1(pdf).count(page));
    // Only boxes anchored at 0 0 are read; width and height are the third and fourth numbers.
    static const QRegularExpression box(QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+([\\d.]+)\\s+([\\d.]+)"));
    auto it = box.globalMatch(QString::fromLatin1(pdf));
    while (it.hasNext()) {
        const auto m = it.next();
        pages.sizes.append(QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()));
    }
    return pages;
}

// Printable with a fixed page count and size that paints each page grey with its one-based number,
// which is enough for the print path to lay out sheets.
class Pages final : public Printable {
public:
    Pages(int count, QSizeF size, bool slides) : m_count(count), m_size(size), m_slides(slides) {}
    int printPageCount() const override { return m_count; }
    QSizeF printPageSize(int) const override { return m_size; }
    bool isSlideDeck() const override { return m_slides; }
    void paintPrintPage(int page, QPainter& painter, const QRectF& target) const override {
        painter.fillRect(target, Qt::lightGray);
        painter.drawText(target, Qt::AlignCenter, QString::number(page + 1));
    }

private:
    int m_count;
    QSizeF m_size;
    bool m_slides;
};

}  // namespace

class TestToolbarPrint : public QObject {
    Q_OBJECT
private slots:
    void controls_data();
    void controls();
    void labelsTitlesAndActions();
    void actionsStateFollowsContext();
    void iconMarkup_data();
    void iconMarkup();
    void printFlowingText();
    void printPages_data();
    void printPages();
    void nothingToPrint();
};

void TestToolbarPrint::controls_data() {
    QTest::addColumn<QVariantMap>("record");   // which booleans / order are set
    QTest::addColumn<int>("length");
    QTest::addColumn<QStringList>("expected");
    // Defaults give download, fullscreen and search; previous, next and queue are added only when
    // there is more than one file.
    QTest::newRow("defaults, one file") << QVariantMap{} << 1
                                        << QStringList{"download", "fullscreen", "search"};
    QTest::newRow("defaults, list") << QVariantMap{} << 3
                                    << QStringList{"previous", "next", "queue", "download", "fullscreen", "search"};
    // all() turns on every built-in control, and custom actions follow the built-ins.
    QTest::newRow("all on") << QVariantMap{{"all", true}} << 1
                            << QStringList{"zoom-out", "zoom-in", "zoom-reset", "rotate-right", "download",
                                           "fullscreen", "print", "search", "second", "first"};
    QTest::newRow("explicit false") << QVariantMap{{"download", false}, {"search", false}} << 1
                                    << QStringList{"fullscreen"};
    // With one file 'next' is dropped even when the order lists it, because navigation needs a
    // list.
    QTest::newRow("order: next and an action, one file") << QVariantMap{{"order", QStringList{"next", "first"}}} << 1
                                                         << QStringList{"first"};
    QTest::newRow("order: next and an action, list") << QVariantMap{{"order", QStringList{"next", "first"}}} << 2
                                                     << QStringList{"next", "first"};
    // An order list limits the toolbar to the ids it names, in that order, and skips unknown ids;
    // unlisted defaults and actions disappear.
    QTest::newRow("order ignores unknown ids") << QVariantMap{{"order", QStringList{"print", "nope"}}} << 1
                                               << QStringList{"print"};
}

void TestToolbarPrint::controls() {
    QFETCH(QVariantMap, record);
    QFETCH(int, length);
    ToolbarOptions o = record.value("all").toBool() ? ToolbarOptions::all() : ToolbarOptions{};
    if (record.contains("download")) o.download = record.value("download").toBool();
    if (record.contains("search")) o.search = record.value("search").toBool();
    if (record.contains("order")) o.order = record.value("order").toStringList();
    // Custom actions are added only for the rows that expect them, so the default rows see no
    // extras.
    if (record.value("all").toBool() || record.contains("order")) {
        ToolbarAction first{QStringLiteral("first"), QStringLiteral("First")};
        first.order = 5;
        ToolbarAction second{QStringLiteral("second"), QStringLiteral("Second")};
        o.actions = {first, second};   // sorted by order: second (0) before first (5)
    }
    QTEST(ids(toolbarControls(o, length)), "expected");
}

void TestToolbarPrint::labelsTitlesAndActions() {
    ToolbarOptions o;
    o.labels = {{QStringLiteral("download"), QStringLiteral("Save")}};
    o.titles = {{QStringLiteral("fullscreen"), QStringLiteral("Big")}};
    // With 4 files the list runs previous, next, queue, download, fullscreen, search, which fixes
    // the indices used below.
    const auto controls = toolbarControls(o, 4);
    QCOMPARE(controls[0].label, QStringLiteral("Prev"));
    QCOMPARE(controls[0].title, QStringLiteral("Previous file"));
    // The queue slot shows the position and is not a button.
    QCOMPARE(controls[2].kind, ToolbarControl::Kind::Queue);
    QCOMPARE(controls[3].label, QStringLiteral("Save"));
    QCOMPARE(controls[3].title, QStringLiteral("Save"));   // title falls back to the label override
    QCOMPARE(controls[4].title, QStringLiteral("Big"));
    QCOMPARE(controls[5].kind, ToolbarControl::Kind::Search);
    QCOMPARE(controls[5].label, QStringLiteral("Search"));
}

void TestToolbarPrint::actionsStateFollowsContext() {
    auto any = std::make_shared<stub::Renderer>(QStringLiteral("any"), [](const PreviewFile&) { return true; });
    FileViewer viewer;
    FileViewerOptions o;
    // Two in-memory files, with a stub renderer that accepts anything so every file gets a
    // renderer.
    o.files = {{PreviewSource::bytes("1"), QStringLiteral("a.txt"), {}}, {PreviewSource::bytes("2"), QStringLiteral("b.txt"), {}}};
    o.plugins = {any};
    ToolbarOptions t;
    ToolbarAction share{QStringLiteral("share"), QStringLiteral("Share")};
    // disabled and hidden are callbacks evaluated against the current file and index, so their
    // state changes as the viewer moves.
    share.disabled = [](const ToolbarContext& c) { return c.index() == 0; };
    share.hidden = [](const ToolbarContext& c) { return c.file().extension() == u"txt" && c.index() == 1; };
    int clicks = 0;
    QString clickedOn;
    share.onClick = [&](ToolbarContext& c) { ++clicks; clickedOn = c.file().name(); };
    t.actions = {share};
    o.toolbar = t;
    viewer.setOptions(o);
    PreviewToolbar* toolbar = viewer.toolbarModel();
    QCOMPARE(toolbar->queueText(), QStringLiteral("1 / 2"));
    QVERIFY(!toolbar->isControlEnabled(QStringLiteral("share")));
    // Triggering a disabled control does nothing, so the click count stays 0.
    toolbar->trigger(QStringLiteral("share"));
    QCOMPARE(clicks, 0);
    toolbar->trigger(QStringLiteral("next"));
    QCOMPARE(toolbar->queueText(), QStringLiteral("2 / 2"));
    QVERIFY(toolbar->isControlEnabled(QStringLiteral("share")));
    // On the second file the action is hidden but enabled, and trigger below still runs it.
    QVERIFY(toolbar->isControlHidden(QStringLiteral("share")));
    toolbar->trigger(QStringLiteral("share"));
    QCOMPARE(clicks, 1);
    // onClick receives the context of the file shown at that moment.
    QCOMPARE(clickedOn, QStringLiteral("b.txt"));
}

void TestToolbarPrint::iconMarkup_data() {
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("clean");
    // Allowed elements and attributes pass unchanged, data-* included, and the root gains the SVG
    // namespace.
    QTest::newRow("kept") << R"X(<svg viewBox="0 0 4 4"><path d="M0 0L4 4" stroke-width="2" data-x="1"/></svg>)X"
                          << R"X(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4"><path d="M0 0L4 4" stroke-width="2" data-x="1"/></svg>)X";
    // Script elements, on* handlers and style attributes are removed.
    QTest::newRow("script and handlers dropped")
        << R"X(<svg onload="x()"><script>alert(1)</script><g><rect width="1" onclick="y()" style="a"/></g></svg>)X"
        << R"X(<svg xmlns="http://www.w3.org/2000/svg"><g><rect width="1"/></g></svg>)X";
    // The <a> element goes together with its content, a fill whose value is a script URL goes even
    // with a leading space and mixed case, and prefixed attributes and namespace declarations are
    // dropped.
    QTest::newRow("script URLs and namespaced attributes dropped")
        << R"X(<svg xmlns:xlink="http://www.w3.org/1999/xlink"><a><path d="M0"/></a><path fill=" JavaScript:x" xlink:href="#a" id="p"/></svg>)X"
        << R"X(<svg xmlns="http://www.w3.org/2000/svg"><path id="p"/></svg>)X";
    // Whitespace-only text between elements vanishes, while text inside an element keeps its
    // spaces.
    QTest::newRow("whitespace text dropped") << "<svg>\n  <title> Hi </title>\n</svg>"
                                             << R"X(<svg xmlns="http://www.w3.org/2000/svg"><title> Hi </title></svg>)X";
    // Malformed XML yields an empty string rather than partial markup.
    QTest::newRow("not XML") << "<svg><path></svg>" << "";
}

void TestToolbarPrint::iconMarkup() {
    QFETCH(QString, markup);
    QTEST(sanitizeIconMarkup(markup), "clean");
}

void TestToolbarPrint::printFlowingText() {
    auto any = std::make_shared<stub::Renderer>(QStringLiteral("any"), [](const PreviewFile&) { return true; }, true);
    FileViewer viewer;
    FileViewerOptions o;
    o.file = PreviewSource::bytes("x");
    o.plugins = {any};
    viewer.setOptions(o);
    QStringList lines;
    // 300 lines cannot fit on one A4 sheet, so the text has to flow over several; the accepted
    // range leaves room for font and resolution differences.
    for (int i = 0; i < 300; ++i) lines << QStringLiteral("line %1 of a long text that is printed").arg(i);
    // The viewer's first request is finished by hand with a text instance, which gives printTo
    // something to print.
    any->requests.first().finish(std::make_unique<stub::TextInstance>(lines));

    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("text.pdf")));
    printer.setPageSize(QPageSize(QPageSize::A4));
    const int sheets = viewer.printTo(printer);
    QVERIFY2(sheets >= 3 && sheets <= 12, qPrintable(QString::number(sheets)));
    // The returned count must equal the sheets actually written to the PDF.
    QCOMPARE(readPdf(printer.outputFileName()).count, sheets);
}

void TestToolbarPrint::printPages_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<bool>("slides");
    QTest::addColumn<bool>("landscape");
    // Slides print on sheets sized to the slide, so a wide deck gives landscape sheets and a tall
    // one portrait; ordinary pages use the printer's paper, here portrait.
    QTest::newRow("presentation 1280x720") << 4 << QSizeF(1280, 720) << true << true;
    QTest::newRow("portrait slides") << 2 << QSizeF(540, 960) << true << false;
    QTest::newRow("pdf pages on paper") << 3 << QSizeF(595, 842) << false << false;
}

void TestToolbarPrint::printPages() {
    QFETCH(int, count);
    QFETCH(QSizeF, size);
    QFETCH(bool, slides);
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("pages.pdf")));
    // printPrintable returns the number of sheets it produced.
    QCOMPARE(printPrintable(Pages(count, size, slides), printer), count);
    const PdfPages pdf = readPdf(printer.outputFileName());
    QCOMPARE(pdf.count, count);   // one per sheet, no blank sheet after the last
    QCOMPARE(pdf.sizes.size(), count);
    QFETCH(bool, landscape);
    for (const QSizeF& sheet : pdf.sizes) {
        QCOMPARE(sheet.width() > sheet.height(), landscape);
        if (slides) {   // exactly the slide (1 px = 0.75 pt)
            QVERIFY(qAbs(sheet.width() - size.width() * 0.75) < 1);
            QVERIFY(qAbs(sheet.height() - size.height() * 0.75) < 1);
        }
    }
}

// A viewer with no file has nothing to print and reports 0 sheets.
void TestToolbarPrint::nothingToPrint() {
    FileViewer viewer;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    QCOMPARE(viewer.printTo(printer), 0);
}

QTEST_MAIN(TestToolbarPrint)
#include "tst_toolbarprint.moc"
