// libFuzzer target: Markdown to blocks (the preview's and the chat's parser), links classified.
// Deeply nested lists and quotes, wide tables and long lines must parse without a crash.
#include "FuzzSupport.h"
#include "preview/text/MarkdownDocument.h"

using namespace lumova::preview;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = lumova::fuzz::text(data, size);
    const MarkdownDocument doc = MarkdownDocument::parse(text);
    for (const MarkdownBlock& b : doc.blocks()) {
        if (b.kind == MarkdownBlock::Kind::Heading && (b.level < 1 || b.level > 6)) abort();
        if (!b.url.isEmpty()) classifyMarkdownLink(b.url);
    }
    doc.plainText();
    return 0;
}
