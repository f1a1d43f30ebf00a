#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

namespace lumova::formats {

// Hard limits applied before anything is allocated.
inline constexpr qint64 kMaxDocumentBytes = 50LL * 1024 * 1024;    // a whole document
inline constexpr qint64 kMaxPackageMemberBytes = 64LL * 1024 * 1024;  // one inflated ZIP member
// Extraction stops collecting text here: far beyond what any caller shows, far below what a huge
// sheet or a long PDF would otherwise build.
inline constexpr qsizetype kMaxExtractedChars = 8 * 1024 * 1024;

struct DocumentTextResult {
    bool supported = false;  // false: the extension is not a document type we read
    QString text;            // the extracted text (may be blank)
    QString error;           // non-empty: extraction failed with this message
    bool truncated = false;  // the text stopped at kMaxExtractedChars (or a sheet/page cap)
    bool ok() const { return supported && error.isEmpty(); }
};

// True for the document extensions read as text: .docx .pdf .xlsx .xls .xlsm .pptx .pptm .ppsx
// (the extension with its dot, lower-case).
bool isDocumentExtension(const QString& extension);

// The text of a document held in memory. `extension` is lower-case with its dot (".docx").
// Safe on any thread; `cancel`, when given, is polled and stops the work early (error set).
DocumentTextResult extractDocumentText(const QByteArray& bytes, const QString& extension,
                                       const std::atomic_bool* cancel = nullptr);

}  // namespace lumova::formats
