#include "formats/DocumentText.h"

#include <QStringList>

namespace lumova::formats {

bool isDocumentExtension(const QString& extension) {
    static const QStringList kinds = {".docx", ".pdf", ".xlsx", ".xls", ".xlsm", ".pptx", ".pptm", ".ppsx"};
    return kinds.contains(extension);
}

DocumentTextResult extractDocumentText(const QByteArray& bytes, const QString& extension,
                                       const std::atomic_bool* cancel) {
    Q_UNUSED(bytes);
    Q_UNUSED(cancel);
    DocumentTextResult result;
    result.supported = isDocumentExtension(extension);
    if (result.supported) result.error = QStringLiteral("暂不支持解析 %1 文档").arg(extension);
    return result;
}

}  // namespace lumova::formats
