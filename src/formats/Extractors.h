#pragma once

// The per-format text extractors behind extractDocumentText (which checks the size cap and the
// extension before calling them). Each answers its text, blank when the document has none.

#include "formats/DocumentText.h"

#include <QByteArray>

#include <atomic>

namespace lumova::formats {

DocumentTextResult extractDocxText(const QByteArray& bytes, const std::atomic_bool* cancel);
DocumentTextResult extractPptxText(const QByteArray& bytes, const std::atomic_bool* cancel);
DocumentTextResult extractXlsxText(const QByteArray& bytes, const std::atomic_bool* cancel);
DocumentTextResult extractXlsText(const QByteArray& bytes, const std::atomic_bool* cancel);
DocumentTextResult extractPdfText(const QByteArray& bytes, const std::atomic_bool* cancel);

// Runs of three or more line breaks become two; leading and trailing white space goes.
QString tidyExtractedText(const QString& text);

}  // namespace lumova::formats
