// libFuzzer target: structure summaries, Markdown and the highlighter on arbitrary text.
// The first byte picks the highlighter's language; the rest is decoded as UTF-16 code units so
// that lone surrogates and control characters reach every parser.
#include "preview/text/Highlighter.h"
#include "preview/text/MarkdownDocument.h"
#include "preview/text/StructureSummary.h"

#include <QCoreApplication>

using namespace lumova::preview;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char arg0[] = "fuzz_text";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication app(argc, argv);
    static const QStringList languages = Highlighter::instance().availableLanguages();
    if (size < 1 || languages.isEmpty()) return 0;
    const QString language = languages.at(data[0] % languages.size());
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data + 1), qsizetype((size - 1) / 2));
    summarizeJson(text);
    summarizeNdjson(text);
    summarizeNotebook(text);
    Highlighter::instance().tokenize(language, text);
    MarkdownDocument::parse(text);
    return 0;
}
