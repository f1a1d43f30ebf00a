#pragma once

// One document's render worker: a thread that owns the QPdfDocument (opened there from bytes)
// and answers jobs one at a time: renders, text of every page, match rectangles and selections.
// PDFium is not re-entrant (QtPdf serialises every call behind one lock), so nothing here touches
// a document on the GUI thread and a long render never blocks it.
//
// Jobs wait in one queue by priority (selection and match geometry before renders, renders
// before the background text extraction). A job still waiting can be cancelled; a running
// render cannot be interrupted, so its result is dropped instead. Results come back on the GUI
// thread as signals. Destroying the handle cancels everything; the thread closes the document
// after its current job and ends by itself (destroy never waits for a render).

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>

namespace lumova::preview::pdf {

struct PdfOpenResult {
    bool ok = false;
    bool passwordRequired = false;   // encrypted with a user password (or an unknown scheme)
    QString error;                   // "" when ok
    int pageCount = 0;
    QList<QSizeF> pageSizes;         // points at scale 1; unreadable pages 612 × 792
    // Reading every page's size takes PDFium ~0.3 ms a page: for very long documents the open
    // answers after a time budget with the rest estimated (the last size read), and the true
    // sizes follow (pageSizes signal).
    bool sizesComplete = true;
    int sizesRead = 0;               // sizes really read (the rest are estimates)
};

// A rendered page: the surface, or an error text.
struct PdfRenderResult {
    quint64 job = 0;
    int page = 0;
    QImage image;    // opaque: the page on white paper
    bool blank = false;
    QString error;
};

struct PdfSelectionResult {
    quint64 job = 0;
    int page = 0;
    QString text;
    QList<QRectF> rects;   // page points, origin top-left, unrotated
};

class PdfWorker : public QObject {
    Q_OBJECT
public:
    explicit PdfWorker(QObject* parent = nullptr);
    ~PdfWorker() override;

    // Opens the document from its bytes (answer: opened). Call once.
    void open(QByteArray bytes);
    // Renders `page` into a surface of `pixels` turned by `rotation` degrees (answer: rendered).
    quint64 render(int page, QSize pixels, int rotation);
    // Extracts every page's text in page order, in the background (answers: pageText, then
    // textFinished). Stops early when `maxChars` characters were collected.
    void extractText(qint64 maxChars = qint64(64) * 1024 * 1024);
    // The rectangles of character ranges (start, length) on one page (answer: matchRects).
    quint64 matchRects(int page, QList<QPair<int, int>> ranges);
    // The text between two points of a page, in page points (answer: selected).
    quint64 select(int page, QPointF from, QPointF to);
    void cancel(quint64 job);
    // Jobs still waiting or running (tests and benchmarks).
    int pendingJobs() const;

signals:
    void opened(const lumova::preview::pdf::PdfOpenResult& result);
    void rendered(const lumova::preview::pdf::PdfRenderResult& result);
    // True sizes of pages [from, from + sizes.size()) of a document opened with estimates; then
    // sizesFinished.
    void pageSizes(int from, const QList<QSizeF>& sizes);
    void sizesFinished();
    void pageText(int page, const QString& text);
    void textFinished();
    void matchRectsReady(quint64 job, int page, const QList<QList<QRectF>>& rects);
    void selected(const lumova::preview::pdf::PdfSelectionResult& result);

private:
    struct Shared;
    quint64 enqueue(int priority, int kind, int page, QVariantList args);
    std::shared_ptr<Shared> d;
};

// A document opened on the calling thread, for tools, benchmarks and printing: the same opening
// and render pipeline as the worker (surface, blank test, premultiplied pixels).
class PdfDocumentNow {
public:
    explicit PdfDocumentNow(QByteArray bytes);
    ~PdfDocumentNow();
    const PdfOpenResult& openResult() const { return m_result; }
    PdfRenderResult render(int page, QSize pixels, int rotation = 0);
    // QtPdf's own render alone (for comparing the pipeline's cost).
    QImage renderRaw(int page, QSize pixels);
    QString pageText(int page);

private:
    struct Private;
    std::unique_ptr<Private> d;
    PdfOpenResult m_result;
};

}  // namespace lumova::preview::pdf

Q_DECLARE_METATYPE(lumova::preview::pdf::PdfOpenResult)
Q_DECLARE_METATYPE(lumova::preview::pdf::PdfRenderResult)
Q_DECLARE_METATYPE(lumova::preview::pdf::PdfSelectionResult)
