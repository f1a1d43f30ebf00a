#pragma once

#include "preview/engine/PreviewFile.h"

namespace lumova::preview {

// The match rules of the built-in renderers. They look only at the extension, the MIME type and
// the name. Renderers call them from PreviewRenderer::matches; lumova-inspect and the routing
// tests use them to explain a choice.

// "image": not DXF or Photoshop; a MIME type under image/ or a picture extension.
bool matchesImage(const PreviewFile& file);
// "video": a MIME type under video/, an HLS/DASH playlist type, or a video extension ("ts" is not
// one: it is TypeScript).
bool matchesVideo(const PreviewFile& file);
// "text": a text/ MIME type, a known text MIME type or extension, a known base name (Makefile,
// .gitignore, go.mod …) or a README-like stem (readme, license, changelog …).
bool matchesText(const PreviewFile& file);
// "pdf": application/pdf or the extension pdf.
bool matchesPdf(const PreviewFile& file);
// "office": word-processing, spreadsheet and presentation extensions and MIME types.
bool matchesOffice(const PreviewFile& file);

}  // namespace lumova::preview

namespace lumova::preview {

// The built-in route of a file by the rules above, in the engine's order ("image", "video",
// "text", "pdf", "office"), or "fallback" when none matches. Whether that renderer is built into
// this program is a separate question (RendererRegistry::contains).
QString routeByRules(const PreviewFile& file);

// Content sniffing for files no rule took: whether a bounded prefix of the file's bytes (e.g. its
// first 8 KiB) reads as text: non-empty, no NUL, no control characters other than tab, line
// breaks, form feed and escape, and well-formed UTF-8 (a character cut at the end of the prefix is
// allowed; a UTF-8 or UTF-16 byte-order mark counts as text).
bool looksLikeText(QByteArrayView prefix);
inline constexpr qsizetype kTextSniffBytes = 8 * 1024;
// Sniffs the first kTextSniffBytes of a local file or a byte source whose MIME type is unknown
// (or application/octet-stream); false for typed and remote files.
bool sniffText(const PreviewFile& file);

}  // namespace lumova::preview
