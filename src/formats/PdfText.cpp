// PDF: the text of every page through QtPdf (PDFium), lines joined with single spaces; a page with
// text gives "## 第 {n} 页", a line break and the text; pages are separated by a blank line. A
// document that needs a password has no readable text (the blank answer, not an error).

#include "formats/Extractors.h"
#include "formats/TextSink.h"
#include "formats/ZipPackage.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfSelection>

namespace lumova::formats {

namespace {

inline constexpr int kMaxPdfPages = 20000;

// The page's text with every line break and run of white space as one space.
QString pageLine(const QString& text) { return text.simplified(); }

}  // namespace

DocumentTextResult extractPdfText(const QByteArray& bytes, const std::atomic_bool* cancel) {
    DocumentTextResult result;
    result.supported = true;
    QByteArray data = bytes;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("PDF 无法打开");
        return result;
    }
    QPdfDocument doc;
    doc.load(&buffer);
    if (doc.status() != QPdfDocument::Status::Ready) {
        const QPdfDocument::Error error = doc.error();
        if (error == QPdfDocument::Error::IncorrectPassword || error == QPdfDocument::Error::UnsupportedSecurityScheme)
            return result;
        result.error = QStringLiteral("PDF 已损坏或不是有效的 PDF 文件");
        return result;
    }
    TextSink out;
    const int pages = doc.pageCount();
    bool first = true;
    for (int page = 0; page < pages && page < kMaxPdfPages && !out.full(); ++page) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            result.error = cancelledText();
            return result;
        }
        const QString text = pageLine(doc.getAllText(page).text());
        if (text.isEmpty()) continue;
        if (!first) out.append(u"\n\n");
        first = false;
        out.append(QStringLiteral("## 第 %1 页\n").arg(page + 1));
        out.append(text);
    }
    result.truncated = out.full() || pages > kMaxPdfPages;
    result.text = out.take();
    return result;
}

}  // namespace lumova::formats
