/*
 * Measures startup for benchmarks. It prints to stderr the time from process start to the first
 * swapped frame, then the resident memory a set delay later. The start time comes from /proc on
 * Linux; elsewhere the first-frame time prints -1, and memory reads 0 where /proc/self/status
 * cannot be opened.
 */
#include "PerfProbe.h"

#include <QElapsedTimer>
#include <QFile>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>

#ifdef Q_OS_LINUX
#include <time.h>
#include <unistd.h>
#endif

namespace lumova {

bool PerfProbe::enabled() { return qEnvironmentVariable("LUMOVA_PERF") == u"1"; }

double PerfProbe::sinceProcessStartMs() {
#ifdef Q_OS_LINUX
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        // Field 22 (starttime, in clock ticks since boot) follows the parenthesised command name.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 19) {
            // Ticks are turned into seconds with _SC_CLK_TCK and compared with CLOCK_BOOTTIME,
            // which, like starttime, counts from boot.
            const double startSec = fields.at(19).toDouble() / double(sysconf(_SC_CLK_TCK));
            timespec now{};
            clock_gettime(CLOCK_BOOTTIME, &now);
            return (double(now.tv_sec) + double(now.tv_nsec) / 1e9 - startSec) * 1000.0;
        }
    }
#endif
    return -1;
}

qint64 PerfProbe::residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

void PerfProbe::attach(QQuickWindow* window, int settleMs) {
    // once is only a receiver: deleting it in the first frameSwapped cuts the connection, so only
    // the first frame is reported. As a child of window, it also goes when the window does.
    auto* once = new QObject(window);
    QObject::connect(window, &QQuickWindow::frameSwapped, once, [once, window, settleMs] {
        std::fprintf(stderr, "[perf] first-frame-ms %.1f\n", sinceProcessStartMs());
        delete once;
        QTimer::singleShot(settleMs, window, [] {
            std::fprintf(stderr, "[perf] rss-kib %lld\n", static_cast<long long>(residentKiB()));
        });
    });
}

}  // namespace lumova
