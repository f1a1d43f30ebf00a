#include "formats/DocumentText.h"

#include "formats/Extractors.h"

#include <QStringList>

namespace lumova::formats {

namespace {

// A compound file (OLE) where a ZIP package is expected: Office writes password-protected
// documents this way, whatever their extension.
bool isCompoundFile(const QByteArray& bytes) { return bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"); }

}  // namespace

bool isDocumentExtension(const QString& extension) {
    static const QStringList kinds = {".docx", ".pdf", ".xlsx", ".xls", ".xlsm", ".pptx", ".pptm", ".ppsx"};
    return kinds.contains(extension);
}

DocumentTextResult extractDocumentText(const QByteArray& bytes, const QString& extension,
                                       const std::atomic_bool* cancel) {
    DocumentTextResult result;
    result.supported = isDocumentExtension(extension);
    if (!result.supported) return result;
    if (bytes.size() > kMaxDocumentBytes) {
        result.error = QStringLiteral("文档超过 %1 MiB，无法解析").arg(kMaxDocumentBytes / (1024 * 1024));
        return result;
    }
    if (extension == u".pdf") return extractPdfText(bytes, cancel);
    const bool workbook = extension == u".xlsx" || extension == u".xlsm" || extension == u".xls";
    // Workbooks are often saved under the other family's extension: the content decides.
    if (workbook && bytes.startsWith("PK\x03\x04")) return extractXlsxText(bytes, cancel);
    if (extension == u".xls") return extractXlsText(bytes, cancel);
    if (isCompoundFile(bytes)) {
        if (workbook) {
            DocumentTextResult legacy = extractXlsText(bytes, cancel);
            if (legacy.ok()) return legacy;
        }
        // An encrypted OOXML document: no text can be read without the password.
        return result;
    }
    if (extension == u".docx") return extractDocxText(bytes, cancel);
    if (workbook) return extractXlsxText(bytes, cancel);
    return extractPptxText(bytes, cancel);
}

}  // namespace lumova::formats
