// The standalone preview window (`lumova --preview FILE...`): opens over several files with the
// toolbar, moves between them with the keyboard and searches the shown text. With
// LUMOVA_SCREENSHOT_DIR set, each file is saved as a PNG in light and dark.

#include "preview/engine/FileViewer.h"
#include "preview/window/StandalonePreview.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace lumova::preview;

class TestStandalonePreview : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void window_data();
    void window();

private:
    QTemporaryDir m_dir;
    QStringList m_files;
};

void TestStandalonePreview::initTestCase() {
    // Three inputs meant for different renderers: a Python script, a text file whose bytes are not
    // UTF-8, and a large .glb of zero bytes.
    const QList<QPair<QString, QByteArray>> files{
        {QStringLiteral("scheduler.py"),
         "import heapq\n\n\nclass Scheduler:\n    \"\"\"Runs due tasks in order.\"\"\"\n\n"
         "    def __init__(self):\n        self._queue = []  # (due, task)\n\n"
         "    def add(self, due: float, task) -> None:\n        heapq.heappush(self._queue, (due, task))\n\n"
         "    def run_due(self, now: float) -> int:\n        ran = 0\n"
         "        while self._queue and self._queue[0][0] <= now:\n"
         "            _, task = heapq.heappop(self._queue)\n            task()\n            ran += 1\n"
         "        return ran\n"},
        {QStringLiteral("会议纪要.txt"), QByteArray("\xBB\xE1\xD2\xE9\xBC\xCD\xD2\xAA\n"
                                                    "1. \xCF\xC2\xD6\xDC\xB7\xA2\xB2\xBC\n")},
        {QStringLiteral("turbine.glb"), QByteArray(300000, '\0')},
    };
    for (const auto& [name, data] : files) {
        QFile f(m_dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
        // fileName() is the full path, and the list keeps the order in which the viewer opens the
        // files.
        m_files << f.fileName();
    }
}

void TestStandalonePreview::window_data() {
    QTest::addColumn<QString>("scheme");
    QTest::newRow("light") << "light";
    QTest::newRow("dark") << "dark";
}

void TestStandalonePreview::window() {
    QFETCH(QString, scheme);
    // The colour scheme is read from the environment, so it is set before the window is built and
    // cleared at the end to keep it out of later runs.
    qputenv("LUMOVA_COLOR_SCHEME", scheme.toLatin1());
    QQmlApplicationEngine engine;
    QQuickWindow* window = createStandalonePreview(engine, m_files);
    QVERIFY(window);
    window->resize(1000, 640);
    auto* viewer = window->findChild<FileViewer*>();
    QVERIFY(viewer);
    QTRY_VERIFY(viewer->currentInstance());
    QCOMPARE(viewer->count(), 3);
    QCOMPARE(viewer->isDark(), scheme == u"dark");
    // The window title starts with the name of the current file.
    QVERIFY(window->title().startsWith(QStringLiteral("scheduler.py")));
    QVERIFY(viewer->toolbarModel()->isEnabled());
    QCOMPARE(viewer->toolbarModel()->queueText(), QStringLiteral("1 / 3"));

    const QString dir = qEnvironmentVariable("LUMOVA_SCREENSHOT_DIR");
    for (int i = 0; i < 3; ++i) {
        // Each Right key loads the next file asynchronously, so the loop waits for its instance
        // before checking the index.
        QTRY_VERIFY(viewer->currentInstance());
        QCOMPARE(viewer->currentIndex(), i);
        // The search runs only if the script got the text renderer; 'queue' appears five times,
        // each inside '_queue'.
        if (i == 0 && viewer->rendererName() == u"text") {
            QCOMPARE(viewer->toolbarModel()->search(QStringLiteral("queue")), 5);
        }
        QTest::qWait(100);
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            window->grabWindow().save(dir + QStringLiteral("/standalone-%1-%2.png").arg(scheme).arg(i));
        }
        // On the last file Right is pressed once more; the check after the loop shows that it does
        // not wrap.
        QTest::keyClick(window, Qt::Key_Right);
    }
    QCOMPARE(viewer->currentIndex(), 2);   // stays on the last file
    QTest::keyClick(window, Qt::Key_Left);
    QCOMPARE(viewer->currentIndex(), 1);
    qunsetenv("LUMOVA_COLOR_SCHEME");
}

QTEST_MAIN(TestStandalonePreview)
#include "tst_standalonepreview.moc"
