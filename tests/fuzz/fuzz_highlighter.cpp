// libFuzzer target: the syntax highlighter, every grammar. The input's first line names the
// grammar ("python", "yaml" …; an unknown name picks one by its length), the rest is the text.
// Spans must be ordered, non-overlapping and inside the text; rich text must come out for any span.
#include "FuzzSupport.h"
#include "preview/text/HighlightTheme.h"
#include "preview/text/Highlighter.h"

using namespace lumova::preview;

// Grammars and the matcher's per-thread stack are loaded once, up front: they live for the whole
// process, so allocating them inside a run would read as a leak of that run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Highlighter& h = Highlighter::instance();
    for (const QString& key : h.availableLanguages()) {
        if (!h.ensureLoaded(key)) abort();
        h.tokenize(key, QStringLiteral("a = \"b\" # c\n"));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Highlighter& h = Highlighter::instance();
    static const QStringList languages = h.availableLanguages();
    static const HighlightTheme theme = HighlightTheme::light();
    if (languages.isEmpty()) abort();
    auto [key, text] = lumova::fuzz::selectorAndText(data, size);
    if (!h.hasGrammar(key)) key = languages.at(key.size() % languages.size());
    if (!h.ensureLoaded(key)) abort();  // every bundled grammar compiles
    const HighlightSpans spans = h.tokenize(key, text);
    qsizetype end = 0;
    for (const HighlightSpan& s : spans) {
        if (s.start < end || s.length <= 0 || s.start + s.length > text.size()) abort();
        end = s.start + s.length;
    }
    Highlighter::toStyledText(text, spans, theme);
    return 0;
}
