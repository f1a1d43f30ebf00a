// PDF viewer benchmark (run with QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software):
//   bench_pdf_viewer scroll [FILE.pdf]   time to the first page drawn, frame times scrolling from
//                                         page 1 to the last at a steady rate, RSS after the scroll
//                                         (without FILE: a generated 300-page text document)
//   bench_pdf_viewer growth               open time of 5,000 vs 10,000 pages (linear: 2n <= 3x n)
//   bench_pdf_viewer make FILE.pdf        writes the generated 300-page document (for the tools)
//   bench_pdf_viewer render FILE.pdf A B S   ms per page for pages A..B at scale S: QtPdf's own
//                                         render call, and the viewer's pipeline around it

#include "BenchMemory.h"
#include "PdfFixtures.h"

#include "preview/engine/FileViewer.h"
#include "preview/pdf/PdfRenderer.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(Lumova_Preview_EnginePlugin)
Q_IMPORT_QML_PLUGIN(Lumova_Preview_PdfPlugin)
LUMOVA_IMPORT_PREVIEW_RENDERER(pdf)

using namespace lumova::preview;

namespace {

// Builds the PDF in memory at 72 dpi, so painter coordinates are PDF points. Each A4 page gets a
// heading and 52 lines spaced 14 points apart from y 90, so the last baseline is at 90 + 51 × 14 =
// 804, inside the 842-point page height.
QByteArray textDocument(int pages) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    for (int p = 0; p < pages; ++p) {
        // The writer already holds the first page, so a new page is started only before page 2
        // onward.
        if (p) writer.newPage();
        painter.drawText(QPointF(56, 60), QStringLiteral("Chapter %1").arg(p + 1));
        for (int l = 0; l < 52; ++l)
            painter.drawText(QPointF(56, 90 + l * 14),
                             QStringLiteral("%1.%2 The quarterly review covers revenue, costs, hiring and the roadmap for next year.")
                                 .arg(p + 1).arg(l + 1));
    }
    // Ending the painter finishes the PDF into the buffer; the bytes are returned only after that.
    painter.end();
    return bytes;
}

// Depth-first search by objectName that returns the first match in pre-order, so the item itself
// wins over its children; a null root yields null.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

// Waits while still running the event loop, so queued results, timers and repaints are handled
// during the wait.
void waitMs(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Nearest-rank percentile on a sorted copy: the index is p × (n − 1) rounded. For example, with 20
// values and p = 0.95, 18.05 + 0.5 truncates to 18, the 19th smallest. A p of 1.0 gives the
// maximum, and an empty list gives 0.
double percentile(QList<double> v, double p) {
    if (v.isEmpty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min<qsizetype>(v.size() - 1, qsizetype(p * (v.size() - 1) + 0.5))];
}

int scroll(const QString& path, QTextStream& out) {
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // RSS is sampled before the QML is loaded, so the later figure includes the viewer, the
    // document and its cached surfaces.
    const long rssBefore = rssKiB();
    QElapsedTimer clock;
    clock.start();
    engine.loadData(QStringLiteral(R"(
        import QtQuick
        import Lumova.Preview.Engine
        Window {
            width: 1000; height: 800; visible: true
            property alias element: element
            FileViewerElement { id: element; anchors.fill: parent; files: ['%1']; plugins: ["pdf"]; toolbar: ({ zoom: true }) }
        })").arg(QUrl::fromLocalFile(path).toString()).toUtf8());
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window) return 1;
    auto* viewer = window->property("element").value<QQuickItem*>()->property("viewer").value<FileViewer*>();
    // First page drawn: the first frame that shows page 1's surface.
    qint64 firstPageMs = -1;
    pdf::PdfInstance* instance = nullptr;
    // Checks after every presented frame whether page 0 has an image yet. The instance found here
    // is also what the rest of the scroll run uses.
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (firstPageMs >= 0) return;
        instance = qobject_cast<pdf::PdfInstance*>(viewer->currentInstance());
        if (instance && !instance->viewer()->pageImage(0).isNull()) firstPageMs = clock.elapsed();
    });
    // A frame is swapped only when something is drawn, so each pass requests a repaint. The loop
    // gives up after 20 s.
    while (firstPageMs < 0 && clock.elapsed() < 20000) {
        window->update();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The instance is still null if no frame was ever swapped or the viewer had no current
    // instance.
    if (!instance) return 1;
    pdf::PdfPageViewer* pages = instance->viewer();
    QQuickItem* flick = findItem(instance->item(), QStringLiteral("ofv-pdf-pages"));
    // Lets the first-page work settle so it does not fall into the first scroll frames.
    waitMs(300);

    // Steady scroll: a fixed step per frame through the whole document.
    const qreal step = 120;
    // The loop stops at the last full step at or below the scroll range. For example, with end =
    // 1000 it visits 0, 120, …, 960, which is 9 frames, and the final 40 pixels are never shown.
    const qreal end = pages->contentHeight() - flick->height();
    QList<double> frames;
    QElapsedTimer frame;
    int shown = 0;
    for (qreal y = 0; y <= end; y += step) {
        frame.start();
        flick->setProperty("contentY", y);
        bool swapped = false;
        // A fresh connection for each frame, disconnected right after, so the lambda never
        // outlives the loop's local flag. There is no timeout here: it waits until a frame is
        // swapped.
        const auto c = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { swapped = true; });
        window->update();
        while (!swapped) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QObject::disconnect(c);
        // Each frame time covers moving contentY, the window's update and the swap.
        frames << double(frame.nsecsElapsed()) / 1e6;
        const int top = pages->liveRange().first;
        // Counts frames whose top visible page already had its image. A negative first index is
        // clamped to page 0.
        if (!pages->pageImage(std::max(0, top)).isNull()) ++shown;
    }
    // Lets renders that are still in flight finish before RSS is read.
    waitMs(500);
    const long rssAfter = rssKiB();
    out << QStringLiteral("pages %1, first page drawn %2 ms, frames %3: median %4 ms, p95 %5 ms, max %6 ms; "
                          "frames with the top page drawn %7 %; RSS %8 MiB before loading, %9 MiB after the scroll; "
                          "surfaces held %10\n")
               .arg(pages->pageCount())
               .arg(firstPageMs)
               .arg(frames.size())
               .arg(percentile(frames, 0.5), 0, 'f', 2)
               .arg(percentile(frames, 0.95), 0, 'f', 2)
               .arg(percentile(frames, 1.0), 0, 'f', 2)
               .arg(100.0 * shown / std::max<qsizetype>(1, frames.size()), 0, 'f', 0)
               .arg(rssBefore / 1024)
               .arg(rssAfter / 1024)
               .arg(pages->renderedPages().size());
    return 0;
}

// Opens with a standalone page viewer, with no QML, and times until the opened signal arrives. A
// 60 s timeout also returns its elapsed time rather than an error.
qint64 openMs(const QByteArray& pdf) {
    pdf::PdfPageViewer viewer({});
    viewer.setViewportSize(800, 600);
    bool opened = false;
    QObject::connect(&viewer, &pdf::PdfPageViewer::opened, &viewer, [&] { opened = true; });
    QElapsedTimer t;
    t.start();
    viewer.open(pdf);
    while (!opened && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return t.elapsed();
}

// Pages from and to are 1-based and inclusive, and to is clamped to the page count.
int renderTimes(const QString& path, int from, int to, double scale, QTextStream& out) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 1;
    pdf::PdfDocumentNow doc(f.readAll());
    if (!doc.openResult().ok) return 1;
    to = std::min(to, doc.openResult().pageCount);
    // One warm-up page (fonts), then raw and pipeline alternately on the same pages.
    doc.render(0, QSize(100, 100));
    qint64 raw = 0, pipeline = 0;
    QElapsedTimer t;
    for (int i = from - 1; i < to; ++i) {
        const QSizeF s = doc.openResult().pageSizes[i] * scale;
        // Pixel size is the page size times the scale, truncated. For example, 595 × 842 at 2
        // gives 1190 × 1684.
        const QSize px(int(s.width()), int(s.height()));
        t.start();
        doc.renderRaw(i, px);
        raw += t.nsecsElapsed();
        t.start();
        doc.render(i, px);
        pipeline += t.nsecsElapsed();
    }
    // Inclusive count: pages 3..7 give n = 5.
    const int n = to - from + 1;
    out << QStringLiteral("render %1 pages at %2x: QtPdf %3 ms/page, viewer pipeline %4 ms/page (%5x)\n")
               .arg(n).arg(scale).arg(raw / 1e6 / n, 0, 'f', 2).arg(pipeline / 1e6 / n, 0, 'f', 2)
               .arg(double(pipeline) / std::max<qint64>(1, raw), 0, 'f', 3);
    return 0;
}

int growth(QTextStream& out) {
    // Only n = 5000 is measured. A linear open gives a ratio near 2.
    for (int n : {5000}) {
        const qint64 a = openMs(lumova::test::makeLongPdf(n, {595, 842}));
        const qint64 b = openMs(lumova::test::makeLongPdf(2 * n, {595, 842}));
        out << QStringLiteral("open %1 pages: %2 ms, %3 pages: %4 ms, ratio %5\n")
                   .arg(n).arg(a).arg(2 * n).arg(b).arg(double(b) / std::max<qint64>(1, a), 0, 'f', 2);
    }
    return 0;
}

}  // namespace

// Without arguments the mode is scroll. Make needs a path and render needs four more arguments;
// otherwise the usage line is printed and 2 is returned.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("scroll");
    if (mode == u"make" && argc > 2) {
        QFile f(QString::fromLocal8Bit(argv[2]));
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(textDocument(300));
        return 0;
    }
    if (mode == u"growth") return growth(out);
    if (mode == u"render" && argc > 5)
        return renderTimes(QString::fromLocal8Bit(argv[2]), atoi(argv[3]), atoi(argv[4]), atof(argv[5]), out);
    if (mode == u"scroll") {
        // The temporary directory lives until scroll returns, so the generated file exists for the
        // whole run and is removed afterwards.
        QTemporaryDir dir;
        QString path = argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.filePath(QStringLiteral("report-300.pdf"));
        if (argc <= 2) {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly)) return 1;
            f.write(textDocument(300));
        }
        return scroll(path, out);
    }
    out << "usage: bench_pdf_viewer scroll [FILE.pdf] | growth | make FILE.pdf | render FILE.pdf A B S\n";
    return 2;
}
