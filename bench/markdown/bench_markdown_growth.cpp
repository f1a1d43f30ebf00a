// Worst-case growth of the Markdown parser: each hostile input at n and 2n characters (80 KB and
// 160 KB by default), best of five parses, and the ratio of the two times. A linear parser stays
// within 3× (about 2× plus noise); a quadratic one shows ~4×, a cubic one ~8×. Not a timed test:
// it prints the figures (and exits 1 when a ratio is above 3) for docs/robustness.md.
//
// Usage: bench_markdown_growth [--kb N]   (n = N KB, default 80)
#include "preview/text/MarkdownDocument.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <functional>

using lumova::preview::MarkdownDocument;

namespace {

// Repeats `unit` until the text has `size` characters.
QString fill(const QString& unit, qsizetype size) {
    QString s;
    s.reserve(size + unit.size());
    while (s.size() < size) s += unit;
    s.truncate(size);
    return s;
}

struct Case {
    const char* name;
    std::function<QString(qsizetype)> make;
};

const Case kCases[] = {
    // n quote markers, then n opening brackets: the nesting that was quadratic before md4c.
    {"quotes then brackets", [](qsizetype n) { return QString(n / 2, u'>') + QString(n / 2, u'['); }},
    // One table row of n/2 cells after a header.
    {"one wide table row", [](qsizetype n) { return QStringLiteral("| a | b |\n|---|---|\n") + fill(QStringLiteral("x|"), n); }},
    // Unclosed emphasis, links, images and code spans.
    {"unclosed emphasis", [](qsizetype n) { return fill(QStringLiteral("*a **b "), n); }},
    {"unclosed links", [](qsizetype n) { return fill(QStringLiteral("[a]("), n); }},
    {"unclosed images", [](qsizetype n) { return fill(QStringLiteral("![a"), n); }},
    {"backtick runs", [](qsizetype n) {
         QString s;
         for (int k = 1; s.size() < n; ++k) s += QString(k % 40 + 1, u'`') + QStringLiteral("x");
         return s.left(n);
     }},
    // Deep lists and quotes on many lines, and brackets nested inside each other.
    {"nested brackets", [](qsizetype n) { return QString(n / 2, u'[') + QString(n / 2, u']'); }},
    {"nested quote lines", [](qsizetype n) { return fill(QStringLiteral("> > > > > > > > a\n"), n); }},
    {"list items", [](qsizetype n) { return fill(QStringLiteral("- a\n  - b\n    - c\n"), n); }},
    // Raw HTML openings, entities and footnote references without definitions, and with one.
    {"html openings", [](qsizetype n) { return fill(QStringLiteral("<a <b <!-- "), n); }},
    {"entities", [](qsizetype n) { return fill(QStringLiteral("&amp;&#x4E2D;&bogus; "), n); }},
    {"footnote references", [](qsizetype n) { return QStringLiteral("[^1]: note\n\n") + fill(QStringLiteral("[^1][^[^"), n); }},
    // A pretty-printed chart option, as agents write them, in one fence.
    {"chart fence", [](qsizetype n) {
         return QStringLiteral("```echarts\n") + fill(QStringLiteral("  {\"name\": \"a\", \"value\": [1, 2, 3]},\n"), n) + QStringLiteral("```\n");
     }},
};

double bestMs(const QString& text) {
    double best = -1;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        const MarkdownDocument doc = MarkdownDocument::parse(text);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (doc.blocks().isEmpty() && !text.isEmpty()) std::fprintf(stderr, "no blocks?\n");
        if (best < 0 || ms < best) best = ms;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qsizetype kb = 80;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--kb"));
    if (at > 0 && at + 1 < args.size()) kb = std::max<qsizetype>(1, args[at + 1].toLongLong());
    const qsizetype n = kb * 1024;

    std::printf("Markdown parser growth (md4c), best of 5 parses: n = %lld KB and 2n\n", qlonglong(kb));
    std::printf("%-22s %10s %10s %7s\n", "input", "n ms", "2n ms", "ratio");
    bool linear = true;
    for (const Case& c : kCases) {
        const double small = bestMs(c.make(n));
        const double large = bestMs(c.make(2 * n));
        // Below a few milliseconds the ratio is noise: compare against a floor of 2 ms.
        const double ratio = std::max(large, 2.0) / std::max(small, 2.0);
        if (ratio > 3) linear = false;
        std::printf("%-22s %10.2f %10.2f %6.2fx\n", c.name, small, large, ratio);
    }
    std::printf("%s\n", linear ? "all inputs grow linearly (2n <= 3x n)" : "SOME INPUT GROWS FASTER THAN LINEAR");
    return linear ? 0 : 1;
}
