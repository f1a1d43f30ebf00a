#pragma once

#include "preview/engine/Renderer.h"

#include <QImage>

class QPrinter;

namespace lumova::preview {

// Prints an instance's Printable onto a configured printer.
// - Flowing content: the document is laid out on the sheet with the print style (white paper,
//   #111827 text, the base font stack, 16 px around the body, preformatted text wrapped at
//   12 px / 1.5) and paginated.
// - Fixed pages: one page per sheet, scaled to fit and centred; a slide deck prints each slide on
//   a sheet of exactly its size without margins (landscape when wider than tall).
// Returns the number of sheets printed (0: nothing to print, or the printer failed).
int printPrintable(const Printable& printable, QPrinter& printer);

// A Printable of one picture (the viewport grabbed when a renderer offers nothing to print).
class ImagePrintable final : public Printable {
public:
    explicit ImagePrintable(QImage image) : m_image(std::move(image)) {}
    int printPageCount() const override { return m_image.isNull() ? 0 : 1; }
    QSizeF printPageSize(int) const override { return QSizeF(m_image.size()); }
    void paintPrintPage(int page, QPainter& painter, const QRectF& target) const override;

private:
    QImage m_image;
};

// The base print style applied to flowing documents.
QString printStyleSheet();

}  // namespace lumova::preview
