// pdf-info FILE                           page count, page sizes, encryption (one JSON object)
// pdf-text FILE                           the text of every page ("## 第 n 页" sections)
// pdf-render FILE --page N --out PNG [--scale S]
//                                         one page (1-based) at S × its size in points (1) as PNG

#include "CommandRegistry.h"

#include "preview/engine/FileSource.h"
#include "preview/pdf/PdfGeometry.h"
#include "preview/pdf/PdfWorker.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <cmath>

namespace lumova::inspect {
namespace {

using namespace preview;
using namespace preview::pdf;

// Loads the whole file named by the argument into bytes. On failure it writes the reader's error,
// prefixed by the argument, to err and leaves bytes untouched, and every caller then exits with 1.
bool readPdf(const QString& argument, QByteArray& bytes, QTextStream& err) {
    const BytesResult read = readFileBytesNow(fileFromArgument(argument), ReadLimits{-1}, true);
    if (!read.ok()) {
        err << "lumova-inspect: " << argument << ": " << read.error << '\n';
        return false;
    }
    bytes = read.bytes;
    return true;
}

// An /Encrypt entry anywhere in the file: documents with only an owner password open without a
// prompt, so the open result alone does not tell.
bool hasEncryptDictionary(const QByteArray& bytes) { return bytes.contains("/Encrypt"); }

// Takes exactly one argument, otherwise it prints usage and exits with 2. The timer starts after
// the read, so openMs covers opening the document and building the descriptor, not the disk read.
int runInfo(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.size() != 1) {
        err << "usage: lumova-inspect pdf-info FILE\n";
        return 2;
    }
    QByteArray bytes;
    if (!readPdf(args.first(), bytes, err)) return 1;
    QElapsedTimer timer;
    timer.start();
    PdfDocumentNow doc(bytes);
    const PdfOpenResult& r = doc.openResult();
    QJsonObject o = descriptorJson(fileFromArgument(args.first()));
    o.insert("openMs", double(timer.elapsed()));
    // True when a password is needed or the raw bytes contain /Encrypt. A file with only an owner
    // password therefore reports encrypted true and passwordRequired false.
    o.insert("encrypted", r.passwordRequired || hasEncryptDictionary(bytes));
    o.insert("passwordRequired", r.passwordRequired);
    // A document that needs a password still counts as inspected and exits with 0, without a
    // reason. Any other open failure adds failureReason(error) and exits with 1.
    if (!r.ok) {
        o.insert("error", r.error);
        if (!r.passwordRequired) o.insert("reason", failureReason(r.error));
        out << jsonLine(o) << '\n';
        return r.passwordRequired ? 0 : 1;
    }
    o.insert("pages", r.pageCount);
    o.insert("pageSizes", pageSizesSummary(r.pageSizes));
    // Only the first 20 pages are listed, as [width, height] pairs; pageSizes summarises them all.
    // A 3-page file gives 3 pairs, a 500-page file gives 20.
    QJsonArray first;
    for (int i = 0; i < std::min<qsizetype>(r.pageSizes.size(), 20); ++i)
        first.append(QJsonArray{r.pageSizes[i].width(), r.pageSizes[i].height()});
    o.insert("firstPageSizes", first);
    out << jsonLine(o) << '\n';
    return 0;
}

// Takes exactly one argument. Every page from index 0 to pageCount - 1 is extracted and joined by
// pagesAsText. A final newline is printed only when the text is not empty, so a document without
// text prints nothing.
int runText(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.size() != 1) {
        err << "usage: lumova-inspect pdf-text FILE\n";
        return 2;
    }
    QByteArray bytes;
    if (!readPdf(args.first(), bytes, err)) return 1;
    PdfDocumentNow doc(bytes);
    if (!doc.openResult().ok) {
        err << "lumova-inspect: " << args.first() << ": " << doc.openResult().error << '\n';
        return 1;
    }
    QStringList pages;
    for (int i = 0; i < doc.openResult().pageCount; ++i) pages << doc.pageText(i);
    const QString text = pagesAsText(pages);
    out << text << (text.isEmpty() ? "" : "\n");
    return 0;
}

// Floors each side after scaling, then passes the result through surfaceSize with 1. For an A4
// page of 595.28 × 841.89 points at scale 2, the floored size is 1190 × 1683.
QSize pagePixels(const QSizeF& points, double scale) {
    return surfaceSize(QSize(int(std::floor(points.width() * scale)), int(std::floor(points.height() * scale))), 1);
}

// The loop stops at the first bad value because ok is part of its condition. A flag with no value
// after it, or a second plain argument, reaches the last branch and clears ok, which leads to the
// usage error.
int runRender(const QStringList& args, QTextStream& out, QTextStream& err) {
    QString path, target;
    int page = 1;
    double scale = 1;
    bool ok = true;
    for (qsizetype i = 0; i < args.size() && ok; ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == u"--page" && hasValue) page = args[++i].toInt(&ok);
        else if (a == u"--out" && hasValue) target = args[++i];
        else if (a == u"--scale" && hasValue) scale = args[++i].toDouble(&ok);
        else if (path.isEmpty() && !a.startsWith(u"--")) path = a;
        else ok = false;
    }
    // Scale must lie in (0, 16]. The negated form also rejects NaN, because both comparisons are
    // false for it.
    if (!ok || path.isEmpty() || target.isEmpty() || !(scale > 0 && scale <= 16)) {
        err << "usage: lumova-inspect pdf-render FILE --page N --out PNG [--scale S]\n";
        return 2;
    }
    QByteArray bytes;
    if (!readPdf(path, bytes, err)) return 1;
    PdfDocumentNow doc(bytes);
    const PdfOpenResult& opened = doc.openResult();
    if (!opened.ok) {
        err << "lumova-inspect: " << path << ": " << opened.error << '\n';
        return 1;
    }
    // The page can only be checked once the document is open and pageCount is known. The 1-based
    // page is then turned into the index page - 1 for render and pageSizes.
    if (page < 1 || page > opened.pageCount) {
        err << "lumova-inspect: page " << page << " out of 1.." << opened.pageCount << '\n';
        return 1;
    }
    // renderMs times doc.render alone, not the PNG encoding or the write.
    QElapsedTimer t;
    t.start();
    const PdfRenderResult r = doc.render(page - 1, pagePixels(opened.pageSizes[page - 1], scale));
    const qint64 ms = t.elapsed();
    if (!r.error.isEmpty()) {
        err << "lumova-inspect: page " << page << ": " << r.error << '\n';
        return 1;
    }
    // On paper, as the viewer shows it.
    QImage sheet(r.image.size(), QImage::Format_RGB32);
    // RGB32 has no alpha channel, so any transparent area of the rendered image shows the white
    // fill once it is painted on top.
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.drawImage(0, 0, r.image);
    painter.end();
    // A failed write exits with 1 and prints no JSON line.
    if (!sheet.save(target, "PNG")) {
        err << "lumova-inspect: cannot write " << target << '\n';
        return 1;
    }
    // The width and height come from the sheet, which has the same size as the rendered image.
    out << jsonLine({{"page", page},
                     {"width", sheet.width()},
                     {"height", sheet.height()},
                     {"blank", r.blank},
                     {"renderMs", double(ms)},
                     {"out", target}})
        << '\n';
    return 0;
}

}  // namespace

// Registers the three commands of this file under their names, each with its usage text and
// runner.
LUMOVA_INSPECT_COMMAND(pdfInfo, {.name = QStringLiteral("pdf-info"), .usage = QStringLiteral("pdf-info FILE"),
                                 .summary = QStringLiteral("page count, page sizes and encryption of a PDF (JSON)"),
                                 .run = runInfo})
LUMOVA_INSPECT_COMMAND(pdfText, {.name = QStringLiteral("pdf-text"), .usage = QStringLiteral("pdf-text FILE"),
                                 .summary = QStringLiteral("the text of every page as \"## 第 n 页\" sections"),
                                 .run = runText})
LUMOVA_INSPECT_COMMAND(pdfRender, {.name = QStringLiteral("pdf-render"), .usage = QStringLiteral("pdf-render FILE --page N --out PNG [--scale S]"),
                                   .summary = QStringLiteral("one page of a PDF as PNG, on white paper"),
                                   .run = runRender})

}  // namespace lumova::inspect
