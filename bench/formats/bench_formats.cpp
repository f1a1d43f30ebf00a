// Document text extraction benchmarks.
//
//   bench_formats growth [WORD...]   each case (or those whose name holds a word) at n and 2n (best of three): t(n), t(2n), the ratio
//                               (linear work stays at or below 3) and the peak resident memory
//   bench_formats make DIR      writes report-200p.docx, rows-100k.xlsx and report-300p.pdf there
#include "OfficeFixtures.h"

#include "formats/DocumentText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace lumova;
namespace fx = lumova::formats::fixtures;

namespace {

// VmHWM is the process's peak resident size in KiB, divided here by 1024 to give MiB. The result
// is 0 when /proc cannot be read or has no such line.
double peakMiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// Writing "5" to clear_refs resets the VmHWM peak to the current size. If the file cannot be
// opened, the peak keeps covering everything since the process started.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// Keeps the fastest of repeats runs. A failed extraction is reported but its time still counts.
double timeMs(const QByteArray& bytes, const QString& extension, int repeats = 3) {
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer t;
        t.start();
        const formats::DocumentTextResult r = formats::extractDocumentText(bytes, extension);
        best = std::min(best, t.nsecsElapsed() / 1e6);
        if (!r.ok()) std::fprintf(stderr, "  extraction failed: %s\n", qPrintable(r.error));
    }
    return best;
}

struct Case {
    const char* name;
    const char* unit;
    int n;
    QString extension;
    std::function<QByteArray(int)> make;
};

int growth(const QStringList& only) {
    const QList<Case> cases = {
        {"docx paragraphs", "paragraphs", 20000, ".docx", fx::docxWithParagraphs},
        {"docx one long paragraph", "runs", 40000, ".docx",
         [](int n) {
             QString body = "<w:p>";
             // Each step adds a text run and a tab run to the same paragraph, so n = 40,000 puts
             // 80,000 runs in one paragraph.
             for (int i = 0; i < n; ++i) body += QStringLiteral("<w:r><w:t>run %1 </w:t></w:r><w:r><w:tab/></w:r>").arg(i);
             return fx::docx(body + "</w:p>");
         }},
        {"docx nested tables", "levels", 2000, ".docx",
         [](int n) {
             QString body;
             // Opens n tables, each inside the previous one's cell, then closes them all, giving
             // nesting n deep.
             for (int i = 0; i < n; ++i) body += "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p>";
             for (int i = 0; i < n; ++i) body += "</w:tc></w:tr></w:tbl>";
             return fx::docx(body + "<w:p/>");
         }},
        {"xlsx rows", "rows", 50000, ".xlsx", fx::xlsxWithRows},
        {"xlsx one wide row", "cells", 16000, ".xlsx",
         [](int n) {
             QString row = "<row r=\"1\">";
             for (int i = 0; i < n; ++i) row += QStringLiteral("<c><v>%1</v></c>").arg(i);
             return fx::xlsx({{"wide", row + "</row>"}}, {});
         }},
        {"pptx slides", "slides", 1000, ".pptx",
         [](int n) {
             QList<QPair<int, QStringList>> slides;
             // Slides are added from n down to 1, so they do not arrive in ascending order.
             for (int i = n; i >= 1; --i) slides.append({i, {QStringLiteral("标题 %1").arg(i), "正文 text"}});
             return fx::pptx(slides);
         }},
    };
    std::printf("%-26s %10s %10s %10s %7s %9s\n", "case", "n", "t(n) ms", "t(2n) ms", "ratio", "peak MiB");
    for (const Case& c : cases) {
        if (!only.isEmpty() && std::none_of(only.begin(), only.end(), [&](const QString& w) { return QString::fromLatin1(c.name).contains(w); }))
            continue;
        // Both inputs are built before any timing, so fixture construction is not measured.
        const QByteArray small = c.make(c.n);
        const QByteArray large = c.make(2 * c.n);
        const double t1 = timeMs(small, c.extension);
        // The peak is reset after the n run, so the peak column covers the 2n run plus what was
        // already resident, including both inputs.
        resetPeak();
        const double t2 = timeMs(large, c.extension);
        // The ratio is t(2n) / t(n), e.g. 40 ms and 85 ms give 2.13.
        std::printf("%-26s %10d %10.1f %10.1f %7.2f %9.1f   (%s; %lld KiB at 2n)\n", c.name, c.n, t1, t2, t2 / t1,
                    peakMiB(), c.unit, (long long)(large.size() / 1024));
        // Flushed so each row shows as soon as it is measured, even when stdout is piped.
        std::fflush(stdout);
    }
    return 0;
}

int make(const QString& dir) {
    QDir().mkpath(dir);
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(QDir(dir).filePath(name));
        // A failed open or a short write ends make with 1. The && chain below then writes no later
        // file.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return false;
        std::printf("%s: %lld KiB\n", qPrintable(f.fileName()), (long long)(bytes.size() / 1024));
        return true;
    };
    // About twenty paragraphs of some 120 characters fill a page.
    const bool ok = write("report-200p.docx", fx::docxWithParagraphs(200 * 20)) &&
                    write("rows-100k.xlsx", fx::xlsxWithRows(100000)) && write("report-300p.pdf", fx::pdfWithPages(300));
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Offscreen is used unless QT_QPA_PLATFORM is already set, so the benchmark runs without a
    // display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // growth takes any number of filter words, while make needs exactly one directory. Anything
    // else prints the usage and returns 2.
    if (args.value(0) == u"growth") return growth(args.mid(1));
    if (args.value(0) == u"make" && args.size() == 2) return make(args[1]);
    std::fprintf(stderr, "usage: bench_formats growth [WORD...] | bench_formats make DIR\n");
    return 2;
}
