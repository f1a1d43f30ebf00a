// Media player window benchmark (run with QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software):
//   bench_media_open FILE [RUNS]   per run: the window is created on FILE as a click on a video
//                                  tile creates it; prints the time to the first video frame on
//                                  screen (the paused picture), then from pressing play to the
//                                  first frame of playback; median and worst over RUNS (5), and
//                                  the process's CPU time for the open (all threads).

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextStream>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

Q_IMPORT_QML_PLUGIN(Lumova_Preview_EnginePlugin)
Q_IMPORT_QML_PLUGIN(Lumova_Preview_MediaPlugin)

namespace {

QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

// Runs the event loop until `done` answers true or `timeoutMs` pass; the elapsed ms, or -1.
template <typename Done>
double waitFor(const QElapsedTimer& clock, Done done, int timeoutMs) {
    const qint64 start = clock.elapsed();
    while (!done()) {
        if (clock.elapsed() - start > timeoutMs) return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return clock.nsecsElapsed() / 1e6;
}

// CPU time of the whole process (every thread: the GUI, GStreamer's decoders) in ms: on a busy
// machine the wall time waits for other processes, this does not.
double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_media_open FILE [RUNS]\n");
        return 2;
    }
    const QString path = QFileInfo(args.at(1)).absoluteFilePath();
    const int runs = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 5;

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.loadData(QByteArrayLiteral(R"(
        import QtQuick
        import Lumova.Preview.Media
        Window {
            id: win
            width: 1280; height: 800; visible: true
            property alias slot: slot
            property string src
            Loader {
                id: slot
                anchors.fill: parent
                active: false
                sourceComponent: MediaPlayerWindow { objectName: "playerWindow"; filename: "bench.mp4"; mimeType: "video/mp4"; src: win.src }
            }
        })"));
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window) return 1;
    QObject* slot = window->property("slot").value<QObject*>();

    QList<double> firstFrame, playFrame, firstCpu;
    for (int run = 0; run < runs; ++run) {
        int swapped = 0;
        auto swaps = QObject::connect(window, &QQuickWindow::frameSwapped, [&swapped] { ++swapped; });
        QElapsedTimer clock;
        const double cpuStart = cpuMs();
        clock.start();
        window->setProperty("src", QUrl::fromLocalFile(path));
        slot->setProperty("active", true);
        QQuickItem* output = findItem(window->contentItem(), QStringLiteral("mediaVideo"));
        auto* sink = output ? output->property("videoSink").value<QVideoSink*>() : nullptr;
        auto* player = findItem(window->contentItem(), QStringLiteral("playerWindow"))
                           ->property("player").value<QMediaPlayer*>();
        if (!sink || !player) return 1;
        int frames = 0;
        QObject::connect(sink, &QVideoSink::videoFrameChanged, [&frames](const QVideoFrame& f) { if (f.isValid()) ++frames; });
        // On screen: a frame arrived and the window has drawn since.
        int swappedAtFrame = -1;
        const double first = waitFor(clock, [&] {
            if (frames > 0 && swappedAtFrame < 0) swappedAtFrame = swapped;
            return swappedAtFrame >= 0 && swapped > swappedAtFrame;
        }, 10000);
        const double cpu = cpuMs() - cpuStart;
        QElapsedTimer playClock;
        playClock.start();
        const int framesBefore = frames;
        player->play();
        swappedAtFrame = -1;
        const double played = waitFor(playClock, [&] {
            if (frames > framesBefore && swappedAtFrame < 0) swappedAtFrame = swapped;
            return swappedAtFrame >= 0 && swapped > swappedAtFrame;
        }, 10000);
        out << "run " << run + 1 << ": open to first frame " << first << " ms (CPU " << cpu
            << " ms), play to next frame " << played << " ms\n";
        out.flush();
        if (first >= 0) firstFrame << first;
        if (first >= 0) firstCpu << cpu;
        if (played >= 0) playFrame << played;
        QObject::disconnect(swaps);
        slot->setProperty("active", false);
        waitFor(clock, [] { return false; }, 200);   // let the pipeline go
    }
    out << "open to first frame: median " << median(firstFrame) << " ms, worst "
        << (firstFrame.isEmpty() ? -1 : *std::max_element(firstFrame.begin(), firstFrame.end())) << " ms\n";
    out << "open to first frame, CPU time of the process: median " << median(firstCpu) << " ms\n";
    out << "play to next frame: median " << median(playFrame) << " ms, worst "
        << (playFrame.isEmpty() ? -1 : *std::max_element(playFrame.begin(), playFrame.end())) << " ms\n";
    return firstFrame.size() == runs ? 0 : 1;
}
