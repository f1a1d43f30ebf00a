#pragma once

#include <QObject>

class QQuickWindow;

namespace lumova {

// With LUMOVA_PERF=1 the app reports, on stderr, the time from process start to its first frame
// and its resident memory once the first page has settled. Benchmarks read these lines.
class PerfProbe : public QObject {
    Q_OBJECT
public:
    static bool enabled();
    static void attach(QQuickWindow* window, int settleMs = 2000);
    // Milliseconds since the process started (from the kernel's start time where available).
    static double sinceProcessStartMs();
    // Resident set size in KiB, 0 when unknown.
    static qint64 residentKiB();
};

}  // namespace lumova
