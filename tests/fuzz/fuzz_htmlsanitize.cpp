// libFuzzer target: the preview window's HTML sanitiser. Any bytes: no crash, output bounded, and
// nothing that runs, submits or loads survives (no script/iframe/form/object/img element, no
// event-handler attribute, no link but http, https, mailto or an anchor).
#include "FuzzSupport.h"
#include "preview/window/HtmlSanitizer.h"

#include <QRegularExpression>

using namespace lumova::preview;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HtmlSanitizeLimits limits;
    limits.maxInputBytes = 256 * 1024;
    limits.maxOutputChars = 2 * 1024 * 1024;
    const SanitizedHtml s = sanitizeHtml(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)), limits);
    if (s.html.size() > limits.maxOutputChars + 64 * 1024) abort();
    // Handlers and links are judged inside tags only: text such as "x onclick=y" is harmless text.
    static const QRegularExpression forbidden(
        QStringLiteral("<(script|iframe|frame|form|input|object|embed|img|svg|math|link|meta|base)\\b|"
                       "<[^<>]*\\son[a-z]+\\s*=|<[^<>]*\\shref=\"(?!https?:|mailto:|#)"),
        QRegularExpression::CaseInsensitiveOption);
    if (forbidden.match(s.html).hasMatch()) abort();
    return 0;
}
