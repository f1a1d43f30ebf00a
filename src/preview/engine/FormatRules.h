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
