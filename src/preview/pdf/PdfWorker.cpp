/*
 * Runs all QtPdf work for one document on a dedicated low-priority thread. PdfWorker is the
 * GUI-side handle: open, render, matchRects and select push Jobs into a mutex-guarded queue in
 * Shared. The thread's run() loop always takes the lowest priority value first, so an open goes
 * before selections and match rectangles, and those go before renders. When the queue is empty and
 * the document is open, idle steps read the remaining page sizes in batches and then the text of
 * each page. Results return as queued calls on the handle's thread, and none are posted once the
 * handle is destroyed. PdfDocumentNow opens and renders the same way, but synchronously on the
 * caller's thread.
 */
#include "PdfWorker.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDebug>
#include <QMutex>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <QPdfSelection>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QWaitCondition>
#include <algorithm>
#include <functional>

#include "PdfGeometry.h"

namespace lumova::preview::pdf {
namespace {

enum Kind { Open, Select, Rects, Render };
// Lower values run first. Among equal priorities the scan keeps the earliest queued job, because
// it replaces the best only on a strictly lower value.
enum Priority { PriorityOpen = 0, PriorityInteractive = 1, PriorityRender = 2 };

// args depends on kind: Open holds the bytes, Render the pixel size and rotation, Rects one QPoint
// (start, length) per match, and Select the two drag points.
struct Job {
    quint64 id = 0;
    int priority = PriorityRender;
    int kind = Render;
    int page = 0;
    QVariantList args;
};

// Any angle other than 90, 180 or 270, including negative ones, renders unrotated.
QPdfDocumentRenderOptions::Rotation toRotation(int degrees) {
    switch (degrees) {
    case 90: return QPdfDocumentRenderOptions::Rotation::Clockwise90;
    case 180: return QPdfDocumentRenderOptions::Rotation::Clockwise180;
    case 270: return QPdfDocumentRenderOptions::Rotation::Clockwise270;
    default: return QPdfDocumentRenderOptions::Rotation::None;
    }
}

// Each QtPdf open error maps to a text that starts with an exception-style name followed by a
// readable reason. Unlisted errors get the last text.
QString openErrorText(QPdfDocument::Error error) {
    switch (error) {
    case QPdfDocument::Error::IncorrectPassword: return QStringLiteral("PasswordException: the PDF is encrypted with a password");
    case QPdfDocument::Error::UnsupportedSecurityScheme: return QStringLiteral("PasswordException: the PDF is encrypted with an unsupported security scheme");
    case QPdfDocument::Error::InvalidFileFormat: return QStringLiteral("InvalidPDFException: invalid or corrupted PDF structure");
    case QPdfDocument::Error::FileNotFound: return QStringLiteral("MissingPDFException: missing PDF data");
    case QPdfDocument::Error::DataNotYetAvailable: return QStringLiteral("UnexpectedResponseException: PDF data incomplete");
    default: return QStringLiteral("UnknownErrorException: the PDF could not be loaded");
    }
}

// A size that is zero or negative in either dimension becomes kDefaultPageSize, so layout never
// sees an empty page.
QSizeF readPageSize(const QPdfDocument& doc, int page) {
    const QSizeF size = doc.pagePointSize(page);
    return size.width() > 0 && size.height() > 0 ? size : kDefaultPageSize;
}

// `budgetMs` < 0: read every size.
PdfOpenResult openDocument(QPdfDocument& doc, QBuffer& buffer, qint64 budgetMs = -1) {
    // With a budget, the clock is checked only on every 64th page, when (i & 63) == 63. Once past
    // the budget with pages left, the rest are filled with the last size read, and sizesRead marks
    // where background reading resumes. Example: 1,000 pages with the budget exceeded at index 127
    // give sizesRead 128 and 872 copies of page 127's size.
    PdfOpenResult result;
    buffer.open(QIODevice::ReadOnly);
    doc.load(&buffer);
    if (doc.status() != QPdfDocument::Status::Ready) {
        // A failed load that still reports Error::None is treated as Unknown, so it still gets an
        // error text.
        const QPdfDocument::Error error = doc.error() == QPdfDocument::Error::None ? QPdfDocument::Error::Unknown : doc.error();
        // Both password-related errors set passwordRequired.
        result.passwordRequired = error == QPdfDocument::Error::IncorrectPassword ||
                                  error == QPdfDocument::Error::UnsupportedSecurityScheme;
        result.error = openErrorText(error);
        return result;
    }
    result.ok = true;
    result.pageCount = doc.pageCount();
    result.pageSizes.reserve(result.pageCount);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < result.pageCount; ++i) {
        result.pageSizes.append(readPageSize(doc, i));
        if (budgetMs >= 0 && (i & 63) == 63 && clock.elapsed() > budgetMs && i + 1 < result.pageCount) {
            result.sizesComplete = false;
            result.sizesRead = i + 1;
            const QSizeF estimate = result.pageSizes.last();
            while (result.pageSizes.size() < result.pageCount) result.pageSizes.append(estimate);
            break;
        }
    }
    // When the loop read every size, sizesRead equals pageCount.
    if (result.sizesComplete) result.sizesRead = result.pageCount;
    return result;
}

// The page on white paper, in place: an opaque surface is drawn without blending, and this is
// cheaper than converting to premultiplied pixels (most pixels are fully transparent or opaque).
void compositeOnWhite(QImage& image) {
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb p = line[x];
            const uint a = qAlpha(p);
            // Opaque pixels stay as they are, and fully transparent ones become white. For partial
            // alpha each channel becomes (c*a+127)/255 + (255-a). Example: a=128 and red 200 give
            // (25600+127)/255 = 100, plus 127 = 227.
            if (a == 255) continue;
            if (a == 0) {
                line[x] = 0xffffffffu;
                continue;
            }
            const uint white = 255 - a;
            line[x] = qRgb(int((qRed(p) * a + 127) / 255 + white), int((qGreen(p) * a + 127) / 255 + white),
                           int((qBlue(p) * a + 127) / 255 + white));
        }
    }
    // Every pixel now has alpha 255, so the same bytes are relabelled as RGB32 without a copy.
    image.reinterpretAsFormat(QImage::Format_RGB32);
}

PdfRenderResult renderPage(QPdfDocument& doc, int page, QSize pixels, int rotation) {
    PdfRenderResult r;
    r.page = page;
    // Empty sizes, and surfaces above kMaxSurfacePixels, are refused before QtPdf allocates
    // anything. The product is computed in 64 bits so that width times height cannot overflow int.
    if (pixels.isEmpty() || qint64(pixels.width()) * pixels.height() > kMaxSurfacePixels) {
        r.error = QStringLiteral("surface size out of range");
        return r;
    }
    QPdfDocumentRenderOptions options;
    options.setRotation(toRotation(rotation));
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    QImage image = doc.render(page, pixels, options);
    if (image.isNull()) {
        r.error = QStringLiteral("the page could not be rendered");
        return r;
    }
    // Blankness is judged on the image exactly as QtPdf returned it, before compositing onto
    // white.
    r.blank = isBlankPage(image);
    compositeOnWhite(image);
    r.image = std::move(image);
    return r;
}

// QtPdf gives selection bounds as polygons, and each one becomes its axis-aligned bounding
// rectangle.
QList<QRectF> boundingRects(const QPdfSelection& selection) {
    QList<QRectF> rects;
    for (const QPolygonF& polygon : selection.bounds()) rects.append(polygon.boundingRect());
    return rects;
}

// Glyph boxes of one line joined into one rectangle per run (PDFium often gives one per glyph).
QList<QRectF> mergedLines(const QList<QRectF>& rects) {
    // Only neighbouring rectangles are compared, so input order matters. A rectangle joins the
    // current run when three things hold: they overlap vertically by at least half the shorter
    // height, the horizontal gap is under the taller height, and it does not start a full
    // run-width left of the run. Example: a 10-tall run over x 0..10 and a box at x 12..20 give
    // overlap 10 >= 5 and gap 2 < 10, so the run becomes 0..20.
    QList<QRectF> out;
    for (const QRectF& r : rects) {
        if (!out.isEmpty()) {
            QRectF& last = out.last();
            const qreal overlap = std::min(last.bottom(), r.bottom()) - std::max(last.top(), r.top());
            const qreal height = std::min(last.height(), r.height());
            const qreal gap = r.left() - last.right();
            if (overlap >= height / 2 && gap < std::max(last.height(), r.height()) && gap > -last.width()) {
                last = last.united(r);
                continue;
            }
        }
        out.append(r);
    }
    return out;
}

// A point moved onto the nearest text (same line first), so that a drag that starts in a margin
// or ends past the end of a line still selects: PDFium only answers points on characters.
QPointF snapToText(const QList<QRectF>& rects, QPointF p) {
    // Vertical distance counts eight times horizontal, so a box on the same line usually beats a
    // nearer one on another line. A score of 0 means p is inside a box and ends the scan. p is
    // clamped inside the winning box, inset by at most 0.1 or a quarter of its width, and set to
    // the box's vertical centre. With no boxes, p comes back unchanged.
    const QRectF* best = nullptr;
    qreal bestScore = 0;
    for (const QRectF& r : rects) {
        const qreal dy = p.y() < r.top() ? r.top() - p.y() : p.y() > r.bottom() ? p.y() - r.bottom() : 0;
        const qreal dx = p.x() < r.left() ? r.left() - p.x() : p.x() > r.right() ? p.x() - r.right() : 0;
        const qreal score = dy * 8 + dx;
        if (!best || score < bestScore) {
            best = &r;
            bestScore = score;
        }
        if (score == 0) break;
    }
    if (!best) return p;
    const qreal inset = std::min<qreal>(0.1, best->width() / 4);
    return {std::clamp(p.x(), best->left() + inset, best->right() - inset), best->center().y()};
}

// Worker threads still running. The application waits for them when it ends, so that no render
// outlives QtPdf's own teardown.
QMutex g_threadsMutex;
QList<QThread*> g_threads;

// The list is copied under the lock and then waited on without it. Each thread gets up to 5
// seconds.
void waitForWorkers() {
    QList<QThread*> threads;
    {
        QMutexLocker lock(&g_threadsMutex);
        threads = g_threads;
    }
    for (QThread* t : threads) t->wait(5000);
}

}  // namespace

// Both the handle and the thread lambda hold Shared through a shared_ptr, so it outlives whichever
// of the two ends first.
struct PdfWorker::Shared {
    mutable QMutex mutex;
    QWaitCondition wake;
    QList<Job> jobs;
    quint64 nextId = 1;
    // Id of the job being executed, 0 when idle. cancel() uses it to tell a running job from a
    // queued one.
    quint64 running = 0;
    // Render ids cancelled while running. run() drops their results.
    QSet<quint64> cancelledRunning;
    bool stop = false;
    QObject* receiver = nullptr;   // the handle; nullptr once it is gone
    // Background work: the rest of the page sizes, then the text of every page.
    int nextSizePage = -1;     // >= 0 while sizes are still to be read
    bool textWanted = false;
    // Characters of text still allowed. Extraction stops once this reaches zero or below.
    qint64 textBudget = 0;
    int nextTextPage = 0;

    // Runs `f` on the handle's thread, if the handle still exists when it gets there.
    void post(std::function<void(PdfWorker*)> f) {
        QMutexLocker lock(&mutex);
        // The check happens under the lock that the destructor takes to clear receiver, so nothing
        // is posted after that point. If receiver is deleted before the queued call is delivered,
        // Qt discards the call.
        if (!receiver) return;
        QMetaObject::invokeMethod(receiver, [r = receiver, f = std::move(f)] {
            f(static_cast<PdfWorker*>(r));
        }, Qt::QueuedConnection);
    }

    void run();
};

void PdfWorker::Shared::run() {
    QPdfDocument doc;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    bool ready = false;
    int pageCount = 0;
    int textRectsPage = -1;    // the page whose text boxes are cached for selections
    QList<QRectF> textRects;
    while (true) {
        Job job;
        bool textStep = false;
        {
            QMutexLocker lock(&mutex);
            // Sleeps until stopped, until a job is queued, or, once open, while sizes or wanted
            // text remain. Queued jobs always come before background steps, so an arriving job
            // waits at most for one size batch or one page of text.
            while (!stop && jobs.isEmpty() && !(ready && (nextSizePage >= 0 || (textWanted && nextTextPage < pageCount))))
                wake.wait(&mutex);
            // Stopping exits at once, without running the jobs still queued.
            if (stop) break;
            if (!jobs.isEmpty()) {
                auto best = jobs.begin();
                for (auto it = jobs.begin(); it != jobs.end(); ++it)
                    if (it->priority < best->priority) best = it;
                job = *best;
                jobs.erase(best);
                running = job.id;
            } else {
                textStep = true;
            }
        }
        // Sizes come before text, up to 256 pages per step, each step posted as one pageSizes
        // batch, with sizesFinished after the last. Example: 1,000 pages resuming at 128 give the
        // batches 128–383, 384–639, 640–895 and 896–999.
        if (textStep && nextSizePage >= 0) {
            const int from = nextSizePage;
            const int to = std::min(pageCount, from + 256);
            QList<QSizeF> sizes;
            for (int i = from; i < to; ++i) sizes.append(readPageSize(doc, i));
            nextSizePage = to < pageCount ? to : -1;
            post([from, sizes](PdfWorker* w) { emit w->pageSizes(from, sizes); });
            if (nextSizePage < 0) post([](PdfWorker* w) { emit w->sizesFinished(); });
            continue;
        }
        if (textStep) {
            // One page of text per step. The budget is charged after the page is read, so the last
            // page may go past it. Extraction also ends after the final page.
            const int page = nextTextPage++;
            const QString text = doc.getAllText(page).text();
            bool finished = false;
            {
                QMutexLocker lock(&mutex);
                textBudget -= text.size();
                if (textBudget <= 0 || nextTextPage >= pageCount) {
                    textWanted = false;
                    finished = true;
                }
            }
            post([page, text](PdfWorker* w) { emit w->pageText(page, text); });
            if (finished) post([](PdfWorker* w) { emit w->textFinished(); });
            continue;
        }
        switch (job.kind) {
        case Open: {
            bytes = job.args.value(0).toByteArray();
            // Sizes get a 250 ms budget here. A partial read sets nextSizePage so that idle steps
            // read the rest. A failed open leaves ready false, and every later render then answers
            // "no document".
            PdfOpenResult result = openDocument(doc, buffer, 250);
            ready = result.ok;
            pageCount = result.pageCount;
            if (!result.sizesComplete) nextSizePage = result.sizesRead;
            post([result](PdfWorker* w) { emit w->opened(result); });
            break;
        }
        case Render: {
            PdfRenderResult result = ready ? renderPage(doc, job.page, job.args.value(0).toSize(), job.args.value(1).toInt())
                                           : PdfRenderResult{0, job.page, {}, false, QStringLiteral("no document")};
            result.job = job.id;
            QMutexLocker lock(&mutex);
            // remove() returns true only for a render cancelled while it ran, and that result is
            // discarded after the work is done. Other results are posted carrying their job id.
            if (cancelledRunning.remove(job.id)) break;   // released while it ran: dropped
            lock.unlock();
            post([result = std::move(result)](PdfWorker* w) { emit w->rendered(result); });
            break;
        }
        case Rects: {
            QList<QList<QRectF>> rects;
            // Each (start, length) range yields its own list of line-merged rectangles, in the
            // order of args. Without an open document the answer is empty.
            if (ready)
                for (const QVariant& range : job.args) {
                    const QPoint r = range.toPoint();
                    rects.append(mergedLines(boundingRects(doc.getSelectionAtIndex(job.page, r.x(), r.y()))));
                }
            post([id = job.id, page = job.page, rects](PdfWorker* w) { emit w->matchRectsReady(id, page, rects); });
            break;
        }
        case Select: {
            PdfSelectionResult result{job.id, job.page, {}, {}};
            if (ready) {
                // Text boxes are cached for the last page selected on, so a drag within one page
                // reads them only once. Both ends are snapped onto text before QtPdf is asked for
                // the selection.
                if (textRectsPage != job.page) {
                    textRects = boundingRects(doc.getAllText(job.page));
                    textRectsPage = job.page;
                }
                const QPdfSelection s = doc.getSelection(job.page, snapToText(textRects, job.args.value(0).toPointF()),
                                                         snapToText(textRects, job.args.value(1).toPointF()));
                result.text = s.text();
                result.rects = mergedLines(boundingRects(s));
            }
            post([result](PdfWorker* w) { emit w->selected(result); });
            break;
        }
        }
        QMutexLocker lock(&mutex);
        // Only queued jobs set running, so background steps never need to clear it.
        running = 0;
    }
    doc.close();
}

// The static initialiser registers the result types and the exit wait once per process. Each
// handle then starts its own thread.
PdfWorker::PdfWorker(QObject* parent) : QObject(parent), d(std::make_shared<Shared>()) {
    static const bool registered = [] {
        qRegisterMetaType<PdfOpenResult>();
        qRegisterMetaType<PdfRenderResult>();
        qRegisterMetaType<PdfSelectionResult>();
        qAddPostRoutine(waitForWorkers);
        return true;
    }();
    Q_UNUSED(registered);
    d->receiver = this;
    // The lambda copies the shared_ptr, so Shared stays alive until run() returns, even if the
    // handle is gone.
    QThread* thread = QThread::create([shared = d] { shared->run(); });
    thread->setObjectName(QStringLiteral("pdf-render"));
    {
        QMutexLocker lock(&g_threadsMutex);
        g_threads.append(thread);
    }
    // The handler's context is the QThread object, which lives on the creating thread. There the
    // ended thread leaves the global list and is deleted later.
    QObject::connect(thread, &QThread::finished, thread, [thread] {
        {
            QMutexLocker lock(&g_threadsMutex);
            g_threads.removeOne(thread);
        }
        thread->deleteLater();
    });

    thread->start(QThread::LowPriority);
}

// Does not wait for the thread. It stops results from being posted, drops the queued jobs and
// wakes the loop so it exits. A job already running finishes first.
PdfWorker::~PdfWorker() {
    QMutexLocker lock(&d->mutex);
    d->receiver = nullptr;
    d->stop = true;
    d->jobs.clear();
    d->wake.wakeAll();
}

quint64 PdfWorker::enqueue(int priority, int kind, int page, QVariantList args) {
    QMutexLocker lock(&d->mutex);
    // Ids start at 1 and only grow, so 0 can stand for "no job" in running.
    const quint64 id = d->nextId++;
    d->jobs.append(Job{id, priority, kind, page, std::move(args)});
    d->wake.wakeAll();
    return id;
}

void PdfWorker::open(QByteArray bytes) { enqueue(PriorityOpen, Open, 0, {bytes}); }

quint64 PdfWorker::render(int page, QSize pixels, int rotation) {
    return enqueue(PriorityRender, Render, page, {pixels, rotation});
}

// Restarts extraction from page 0 with a new character budget. It begins only once the document is
// open and any pending sizes are read.
void PdfWorker::extractText(qint64 maxChars) {
    QMutexLocker lock(&d->mutex);
    d->textWanted = true;
    d->textBudget = maxChars;
    d->nextTextPage = 0;
    d->wake.wakeAll();
}

quint64 PdfWorker::matchRects(int page, QList<QPair<int, int>> ranges) {
    QVariantList args;
    for (const auto& r : ranges) args.append(QPoint(r.first, r.second));
    return enqueue(PriorityInteractive, Rects, page, args);
}

quint64 PdfWorker::select(int page, QPointF from, QPointF to) {
    {
        // Only the latest selection matters while the mouse moves.
        QMutexLocker lock(&d->mutex);
        d->jobs.removeIf([](const Job& j) { return j.kind == Select; });
    }
    return enqueue(PriorityInteractive, Select, page, {from, to});
}

// A running job cannot be interrupted, so it is marked instead, and only the render path checks
// that mark. A queued job is removed from the queue. An unknown id changes nothing.
void PdfWorker::cancel(quint64 job) {
    QMutexLocker lock(&d->mutex);
    if (d->running == job) {
        d->cancelledRunning.insert(job);
        return;
    }
    d->jobs.removeIf([job](const Job& j) { return j.id == job; });
}

int PdfWorker::pendingJobs() const {
    QMutexLocker lock(&d->mutex);
    // Counts queued jobs plus one for a running job. Background size and text steps are not
    // counted.
    return int(d->jobs.size()) + (d->running ? 1 : 0);
}

// bytes is declared before buffer, and buffer points at it, so the document's data lives exactly
// as long as this object.
struct PdfDocumentNow::Private {
    QByteArray bytes;
    QBuffer buffer{&bytes};
    QPdfDocument doc;
};

PdfDocumentNow::PdfDocumentNow(QByteArray bytes) : d(std::make_unique<Private>()) {
    d->bytes = std::move(bytes);
    // Reads every page size synchronously, with no budget.
    m_result = openDocument(d->doc, d->buffer);
}

PdfDocumentNow::~PdfDocumentNow() { d->doc.close(); }

PdfRenderResult PdfDocumentNow::render(int page, QSize pixels, int rotation) {
    if (!m_result.ok || page < 0 || page >= m_result.pageCount)
        return PdfRenderResult{0, page, {}, false, QStringLiteral("no such page")};
    // Produces the same composited result as the worker's renders.
    return renderPage(d->doc, page, pixels, rotation);
}

QImage PdfDocumentNow::renderRaw(int page, QSize pixels) {
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    // Returns QtPdf's image as it comes: unrotated, with annotations, and without blank detection
    // or compositing onto white.
    return d->doc.render(page, pixels, options);
}

// Returns empty text when the document failed to open.
QString PdfDocumentNow::pageText(int page) { return m_result.ok ? d->doc.getAllText(page).text() : QString(); }

}  // namespace lumova::preview::pdf
