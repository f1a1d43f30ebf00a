// The highlighter shared between threads, run under ThreadSanitizer by the tsan preset (and
// without it in the normal suite): workers tokenize with a loaded grammar while two other threads
// load every other grammar, in opposite orders. The state table must never move under a reader,
// loads of the same grammar must not collide, and every reader must see the same tokens.
// Qt's own locks and threads are invisible to TSan in an uninstrumented Qt, so this test uses
// std::thread only and no test framework (QtTest runs a watchdog thread).
#include "preview/text/Highlighter.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using namespace lumova::preview;

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "FAIL: %s\n", what);
    ++failures;
}

QString sample(int lines) {
    QString s;
    for (int i = 0; i < lines; ++i)
        s += QStringLiteral("function f%1(a, b) { return \"x\" + a * %1; } // note\n").arg(i);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Highlighter& h = Highlighter::instance();
    const QString key = QStringLiteral("javascript");
    check(h.ensureLoaded(key), "javascript loads");
    const QString text = sample(200);
    const HighlightSpans expected = h.tokenize(key, text);
    check(!expected.isEmpty(), "javascript has tokens");

    std::atomic_bool loading{true};
    std::atomic_int mismatches{0}, rounds{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < 3; ++w) {
        threads.emplace_back([&] {
            do {
                if (h.tokenize(key, text) != expected) ++mismatches;
                ++rounds;
            } while (loading.load());
        });
    }
    const QStringList languages = h.availableLanguages();
    std::thread forward([&] {
        for (const QString& k : languages) h.ensureLoaded(k);
    });
    std::thread backward([&] {
        for (auto it = languages.crbegin(); it != languages.crend(); ++it) h.ensureLoaded(*it);
    });
    forward.join();
    backward.join();
    loading = false;
    for (std::thread& t : threads) t.join();

    check(mismatches.load() == 0, "readers saw the same tokens while grammars loaded");
    check(rounds.load() >= 3, "readers ran");
    for (const QString& k : languages)
        if (!h.isLoaded(k)) check(false, qPrintable(QStringLiteral("grammar %1 loaded").arg(k)));
    std::printf("%s: %d grammars loaded, %d tokenize rounds beside them\n",
                failures ? "FAIL" : "PASS", int(languages.size()), rounds.load());
    return failures ? 1 : 0;
}
