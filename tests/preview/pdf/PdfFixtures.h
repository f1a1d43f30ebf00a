/*
 * Builds PDF byte arrays for the preview tests in memory. makePdf draws pages with QPdfWriter at
 * 72 dpi, so one painter unit is one PDF point, and makeTextPdf repeats one text page. makeLongPdf
 * writes the objects, cross-reference table and trailer by hand. encryptPdf passes a document
 * through the qpdf command-line tool, and withBrokenStartxref corrupts the final startxref offset.
 * Each helper returns a QByteArray and keeps no shared state; only encryptPdf needs an external
 * program, and it returns an empty array whenever it cannot produce output.
 */
#pragma once

// PDFs made in the test with QPdfWriter (units: points), and their damaged and encrypted forms.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace lumova::test {

// One page to draw: its paper size, what goes on it, and an optional second line for text pages.
// The defaults give an A4 text page.
struct PdfPage {
    enum class Content { Text, Blank, Image };
    QPageSize size = QPageSize(QPageSize::A4);
    Content content = Content::Text;
    QString text;   // extra line drawn on a text page
};

inline QByteArray makePdf(const QList<PdfPage>& pages) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dpi with zero margins a painter unit equals a point, so text at (60, 80) sits 60 pt
    // from the left edge of the page.
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // The first page's size has to be set before the QPainter begins on the writer, because that
    // opens page one; later sizes are set just before newPage.
    if (!pages.isEmpty()) writer.setPageSize(pages.first().size);
    QPainter painter(&writer);
    for (int i = 0; i < pages.size(); ++i) {
        const PdfPage& page = pages[i];
        if (i > 0) {
            writer.setPageSize(page.size);
            writer.newPage();
        }
        switch (page.content) {
        case PdfPage::Content::Blank: break;
        case PdfPage::Content::Image: {
            // A scanned page: one dark picture, no text.
            QImage scan(200, 260, QImage::Format_RGB32);
            QPainter p(&scan);
            QLinearGradient g(0, 0, 200, 260);
            g.setColorAt(0, QColor(40, 40, 60));
            g.setColorAt(1, QColor(200, 180, 150));
            p.fillRect(scan.rect(), g);
            p.end();
            // The 200 x 260 image is stretched to 400 x 520 pt, which leaves the page with no text
            // to extract.
            painter.drawImage(QRectF(40, 40, 400, 520), scan);
            break;
        }
        case PdfPage::Content::Text:
            painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
            // With N counted from 1, this line gives every text page some findable text, such as
            // "Page 1 of the report".
            painter.drawText(QPointF(60, 80), QStringLiteral("Page %1 of the report").arg(i + 1));
            if (!page.text.isEmpty()) painter.drawText(QPointF(60, 120), page.text);
            break;
        }
    }
    // Ending the painter finishes the PDF in the buffer, so the bytes must not be returned before
    // this call.
    painter.end();
    return bytes;
}

inline QByteArray makeTextPdf(int pageCount, QPageSize size = QPageSize(QPageSize::A4)) {
    return makePdf(QList<PdfPage>(pageCount, PdfPage{size, PdfPage::Content::Text, {}}));
}

// A long document written directly (QPdfWriter takes seconds for thousands of pages): empty
// pages of `size`, every `otherEvery`-th page (1-based) `other` instead.
inline QByteArray makeLongPdf(int pageCount, QSizeF size, int otherEvery = 0, QSizeF other = {}) {
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    // Appends one indirect object and records its byte offset first. Objects are numbered 1, 2, 3
    // and so on in call order, and the fixed references below rely on that order.
    auto object = [&](const QByteArray& body) {
        offsets << pdf.size();
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    // Page i is object i + 3, because objects 1 and 2 are the catalog and the page tree. For
    // example, 3 pages give kids "3 0 R 4 0 R 5 0 R ".
    for (int i = 0; i < pageCount; ++i) kids += QByteArray::number(i + 3) + " 0 R ";
    object("<< /Type /Pages /Count " + QByteArray::number(pageCount) + " /Kids [" + kids + "] >>");
    for (int i = 0; i < pageCount; ++i) {
        // With otherEvery set to 3, pages 3, 6, 9 and so on use other. With otherEvery at 0, every
        // page uses size.
        const QSizeF s = otherEvery > 0 && (i + 1) % otherEvery == 0 ? other : size;
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(s.width()) + ' ' +
               QByteArray::number(s.height()) + "] >>");
    }
    const qsizetype xref = pdf.size();
    // The table starts at object 0, the free head entry, so it lists one more entry than the
    // objects written. Each offset is padded to ten digits.
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// qpdf --encrypt USER OWNER BITS [options] -- in out; empty when qpdf is not installed.
inline QByteArray encryptPdf(const QByteArray& pdf, const QString& user, const QString& owner,
                             const QStringList& strength) {
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (qpdf.isEmpty()) return {};
    QTemporaryDir dir;
    QFile in(dir.filePath(QStringLiteral("in.pdf")));
    if (!in.open(QIODevice::WriteOnly)) return {};
    in.write(pdf);
    in.close();
    const QString out = dir.filePath(QStringLiteral("out.pdf"));
    QStringList args;
    QStringList rest = strength;
    // --allow-weak-crypto is lifted out of the strength list and placed before --encrypt, so the
    // remaining entries follow USER and OWNER in their given order.
    if (rest.removeAll(QStringLiteral("--allow-weak-crypto"))) args << QStringLiteral("--allow-weak-crypto");
    args << QStringLiteral("--encrypt") << user << owner << rest << QStringLiteral("--") << in.fileName() << out;
    QProcess process;
    process.start(qpdf, args);
    // Waits up to 20 seconds. A timeout or a non-zero exit yields an empty array, just as a
    // missing qpdf does. The temporary directory and its files are removed when dir is destroyed,
    // which happens after out has been read.
    if (!process.waitForFinished(20000) || process.exitCode() != 0) return {};
    QFile result(out);
    return result.open(QIODevice::ReadOnly) ? result.readAll() : QByteArray();
}

// The same document whose startxref points past the end of the file.
inline QByteArray withBrokenStartxref(QByteArray pdf) {
    const qsizetype at = pdf.lastIndexOf("startxref");
    if (at < 0) return pdf;
    // at + 10 skips "startxref" and its newline, so eol is the end of the offset line. Everything
    // from eol onward, including %%EOF, is kept.
    const qsizetype eol = pdf.indexOf('\n', at + 10);
    return pdf.left(at) + "startxref\n99999999" + pdf.mid(eol);
}

}  // namespace lumova::test
