// Preview window benchmark (run with QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software):
//   bench_preview_open [RUNS]   for a generated 20 MB PDF and a 24-megapixel JPEG: the time from
//                               the open request a file card sends to the first frame drawn after
//                               the engine reports the file loaded (median and worst of RUNS, 5)

#include "preview/engine/FileViewer.h"
#include "preview/engine/PreviewRequests.h"
#include "preview/window/PreviewWindowPlugins.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace lumova::preview;

namespace {

// Fills an RGB32 image: red rises with x, blue rises with y, and each channel is ORed with random
// bits limited to 0x3f. The noise keeps PDF and JPEG data large, and the seed makes every image
// repeatable.
QImage noise(int w, int h, quint32 seed) {
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) line[x] = 0xff000000u | (random.generate() & 0x3f3f3fu) | (quint32(x * 255 / w) << 16) | quint32(y * 255 / h);
    }
    return image;
}

QString makePdf(const QString& path) {
    QPdfWriter pdf(path);
    pdf.setResolution(150);
    QPainter p(&pdf);
    // Adds pages until the file on disk reaches 20 MiB or 40 pages are written. Each page gets its
    // own seed, page + 1, so no two images are the same.
    for (int page = 0; QFileInfo(path).size() < 20 * 1024 * 1024 && page < 40; ++page) {
        if (page > 0) pdf.newPage();
        // The 1100 × 1100 image is drawn as a square the width of the page, and the caption sits
        // 40 units below it.
        p.drawImage(QRect(0, 0, pdf.width(), pdf.width()), noise(1100, 1100, quint32(page + 1)));
        p.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 24));
        p.drawText(QRect(0, pdf.width() + 40, pdf.width(), 200), Qt::AlignCenter, QStringLiteral("第 %1 页").arg(page + 1));
    }
    p.end();
    return path;
}

QString makeJpeg(const QString& path) {
    // 6000 × 4000 is the 24-megapixel photo, saved at quality 90.
    noise(6000, 4000, 7).save(path, "JPEG", 90);
    return path;
}

// ms from the open request to the first frame after the engine reported the file loaded.
double openOnce(QQuickWindow* window, QQuickItem* host, const QString& path, const QString& mime) {
    QElapsedTimer timer;
    timer.start();
    PreviewRequests::instance()->openPreview({{"filename", QFileInfo(path).fileName()}, {"mimeType", mime},
                                              {"previewBlob", path}, {"fileSize", double(QFileInfo(path).size())}});
    FileViewer* viewer = nullptr;
    bool loaded = false;
    bool drawn = false;
    while (!drawn && timer.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The viewer is looked for on every pass, and the newest (last) FileViewer child is taken.
        // If it is already loaded when found, loaded is set directly, since the signal was already
        // missed.
        if (!viewer) {
            const auto viewers = window->findChildren<FileViewer*>();
            if (!viewers.isEmpty()) {
                viewer = viewers.constLast();
                QObject::connect(viewer, &FileViewer::loaded, window, [&] {
                    loaded = true;
                    window->update();
                });
                if (viewer->currentInstance() && !viewer->isLoading()) loaded = true;
            }
        }
        if (loaded) {
            // The frame with the file, drawn now (the software renderer draws in grabWindow).
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // The grab forces a draw of the current scene; a non-null image counts as the frame
            // being drawn.
            drawn = !window->grabWindow().isNull();
        }
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!viewer) std::fprintf(stderr, "no viewer\n");
    else if (!loaded) std::fprintf(stderr, "not loaded: %s\n", qPrintable(viewer->statusText()));
    // Closing everything and spinning the loop 20 times lets the next run start without an open
    // preview.
    QMetaObject::invokeMethod(host, "closeAll");
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return drawn ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // A missing or non-numeric count gives 0 from atoi, which is raised to 1.
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    importPreviewWindowModules();
    QTemporaryDir dir;
    const QString pdf = makePdf(dir.filePath(QStringLiteral("季度报告.pdf")));
    const QString jpeg = makeJpeg(dir.filePath(QStringLiteral("现场照片.jpg")));

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.loadData("import QtQuick\nimport Lumova.Preview.Window\n"
                    "Window { width: 1000; height: 680; visible: true; PreviewHost { objectName: 'host' } }");
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window) return 1;
    auto* host = window->findChild<QQuickItem*>(QStringLiteral("host"));
    // Spins the loop so the host and window are set up before the first timing starts.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    std::printf("%-28s %10s %10s %10s\n", "file", "MB", "median ms", "worst ms");
    for (const auto& [path, mime] : {std::pair{pdf, QStringLiteral("application/pdf")}, std::pair{jpeg, QStringLiteral("image/jpeg")}}) {
        QList<double> times;
        for (int i = 0; i < runs; ++i) times << openOnce(window, host, path, mime);
        // After sorting, the median is the middle element (index 2 of 5) and the worst is the
        // last.
        std::sort(times.begin(), times.end());
        std::printf("%-28s %10.1f %10.1f %10.1f\n", qPrintable(QFileInfo(path).suffix() + (mime == u"image/jpeg" ? " 6000x4000" : " 20 MB")),
                    double(QFileInfo(path).size()) / (1024 * 1024), times.at(times.size() / 2), times.constLast());
    }
    return 0;
}
