#pragma once

#include <QByteArray>

// Demo PDFs of the seeded conversations, written directly (the service has no GUI application for
// QPdfWriter): a multi-page launch kit with A4 and Letter pages, a rotated page, Chinese text
// (the standard STSong-Light CID font, not embedded) and a scanned image-only page; and a short
// agreement encrypted with a user password (RC4 128-bit, the standard security handler).
namespace lumova::service {

QByteArray demoReportPdf();
QByteArray demoEncryptedPdf();
// The encrypted demo's user password.
inline constexpr const char* kDemoPdfPassword = "lumova";

}  // namespace lumova::service
