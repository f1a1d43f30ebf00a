// libFuzzer target: the structure summaries of JSON, NDJSON and notebook files, and the strict
// JSON validator behind them. Any text, any nesting depth: no crash, no recursion.
#include "FuzzSupport.h"
#include "preview/text/StructureSummary.h"

using namespace lumova::preview;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = lumova::fuzz::text(data, size);
    summarizeJson(text);
    summarizeNdjson(text);
    summarizeNotebook(text);
    QString kind;
    if (isStrictJson(text, &kind) && kind.isEmpty()) abort();
    return 0;
}
