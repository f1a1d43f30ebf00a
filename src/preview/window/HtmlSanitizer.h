#pragma once

#include <QByteArrayView>
#include <QString>
#include <atomic>

namespace lumova::preview {

// HTML turned into the rich-text subset that Qt's text documents draw, with nothing that could
// run, submit or reach out: scripts, frames, objects, forms and their controls, event handlers,
// styles that load anything (url(), @import), remote images (shown as their alt text) and every
// link that is not http, https, mailto or a same-page anchor are removed. One pass over the
// input, no recursion; the input, the nesting depth and the output are capped.
struct HtmlSanitizeLimits {
    qsizetype maxInputBytes = 8 * 1024 * 1024;
    int maxDepth = 64;
    qsizetype maxOutputChars = 16 * 1024 * 1024;
};

struct SanitizedHtml {
    QString html;
    bool truncated = false;  // the input or the output was cut at its cap
    int removed = 0;         // elements and attributes left out
    bool cancelled = false;
};

SanitizedHtml sanitizeHtml(QByteArrayView input, const HtmlSanitizeLimits& limits = {},
                           const std::atomic_bool* cancel = nullptr);

}  // namespace lumova::preview
