/*
 * Prints a Printable either as a flowing QTextDocument or as fixed pages, and printPrintable picks
 * the mode. A flowing document gets the print style and font, is laid out in CSS pixels on the
 * printable area, and each page slice is drawn scaled to the printer's resolution. Fixed pages set
 * a page layout per sheet: exactly the slide size for slide decks, otherwise the printer's layout
 * with the page's orientation. Each page is then painted fitted and horizontally centred. Both
 * paths return 0 when the painter cannot begin on the printer.
 */
#include "PrintJob.h"

#include "Palette.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>

namespace lumova::preview {

QString printStyleSheet() {
    return QStringLiteral(
        "body { color: #111827; background: #ffffff; }"
        "pre { white-space: pre-wrap; font-family: 'DejaVu Sans Mono', 'Noto Sans Mono', monospace;"
        " font-size: 12px; line-height: 150%; }"
        "h3 { font-size: 16px; }");
}

// The page index is ignored because this printable has one page; the image is stretched into
// `target`, which printPages has already fitted to the image's aspect ratio.
void ImagePrintable::paintPrintPage(int, QPainter& painter, const QRectF& target) const {
    painter.drawImage(target, m_image);
}

namespace {

int printDocument(QTextDocument& doc, QPrinter& printer) {
    doc.setDefaultStyleSheet(printStyleSheet());
    QFont font;
    font.setFamilies(Palette::fontFamilies());
    font.setPixelSize(14);
    doc.setDefaultFont(font);
    doc.setDocumentMargin(16);   // 16 px around the body
    // Lay the document out in CSS pixels (96 per inch) on the sheet's printable area, then scale
    // to the printer's resolution; the layout breaks pages between lines.
    QPainter painter;
    if (!painter.begin(&printer)) return 0;
    const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
    // A 600 dpi printer gives a scale of 6.25, so a printable area 4800 device pixels wide lays
    // the document out 768 CSS pixels wide.
    const qreal scale = printer.resolution() / 96.0;
    const QSizeF page(area.width() / scale, area.height() / scale);
    doc.setPageSize(page);
    // At least one sheet is printed, even when the layout reports no pages.
    const int pages = qMax(1, doc.pageCount());
    for (int i = 0; i < pages; ++i) {
        // A new sheet is started before every page but the first; if that fails, the number of
        // sheets already printed is returned.
        if (i > 0 && !printer.newPage()) return i;
        painter.save();
        painter.scale(scale, scale);
        // Shifting up by i page heights moves page i's slice, which starts at y = i × height, to
        // the top of the sheet; the clip rectangle keeps neighbouring pages out.
        painter.translate(0, -i * page.height());
        doc.drawContents(&painter, QRectF(QPointF(0, i * page.height()), page));
        painter.restore();
    }
    painter.end();
    return pages;
}

int printPages(const Printable& printable, QPrinter& printer) {
    const int count = printable.printPageCount();
    // With no pages the printer is left untouched and 0 is returned.
    if (count <= 0) return 0;
    const bool slides = printable.isSlideDeck();
    // The layout for the first page is set before the painter begins; later layouts are set before
    // newPage() so that the next sheet takes them.
    auto layoutFor = [&](int page) {
        QSizeF size = printable.printPageSize(page);
        if (size.isEmpty()) size = QSizeF(960, 540);
        const auto orientation = size.width() > size.height() ? QPageLayout::Landscape : QPageLayout::Portrait;
        if (slides) {
            // Exactly the slide: the page size in points is the slide size in pixels (1 px = 0.75 pt).
            const QSizeF points = size * 0.75;
            // QPageSize is given portrait dimensions and the orientation carries landscape: a
            // 960×540 slide becomes 720×405 pt, stored as 405×720 in landscape.
            const QPageSize pageSize(QSizeF(qMin(points.width(), points.height()), qMax(points.width(), points.height())),
                                     QPageSize::Point, QString(), QPageSize::ExactMatch);
            return QPageLayout(pageSize, orientation, QMarginsF(0, 0, 0, 0));
        }
        QPageLayout layout = printer.pageLayout();
        layout.setOrientation(orientation);
        return layout;
    };
    printer.setPageLayout(layoutFor(0));
    QPainter painter;
    if (!painter.begin(&printer)) return 0;
    for (int page = 0; page < count; ++page) {
        if (page > 0) {
            printer.setPageLayout(layoutFor(page));
            // A failed newPage() stops the loop, but the full page count is still returned.
            if (!printer.newPage()) break;
        }
        const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
        const QRectF target(0, 0, area.width(), area.height());
        QSizeF size = printable.printPageSize(page);
        // An empty page size fills the whole printable area.
        if (size.isEmpty()) size = target.size();
        // A 600×800 page in a 4000×4000 area fits to 3000×4000 and is placed at x = 500.
        const QSizeF fitted = size.scaled(target.size(), Qt::KeepAspectRatio);
        const QRectF placed(target.x() + (target.width() - fitted.width()) / 2,
                            target.y() + (slides ? 0 : 0), fitted.width(), fitted.height());
        painter.save();
        printable.paintPrintPage(page, painter, placed);
        painter.restore();
    }
    painter.end();
    return count;
}

}  // namespace

int printPrintable(const Printable& printable, QPrinter& printer) {
    // A non-null document selects flowing mode; the fixed-page methods are then never consulted.
    if (auto doc = printable.printDocument()) return printDocument(*doc, printer);
    return printPages(printable, printer);
}

}  // namespace lumova::preview
