/*
 * A list model of the pages near the visible area, driving a PdfWorker that opens the document,
 * renders pages, extracts text and sizes, finds match rectangles and selects text, and answers
 * through signals. open hands the bytes to the worker; onOpened stores the page sizes and creates
 * per-page state; layout computes a rectangle for every page, resets the model and starts the
 * first renders. setViewportSize and setVisibleArea feed updateRange, which moves the live row
 * window m_liveFirst … m_liveLast, releases far surfaces in large documents and requests renders
 * and match rectangles. Layout needs both an open document and a known viewport, in either order;
 * results carry job ids so superseded ones are dropped.
 */
#include "PdfPageViewer.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>

namespace lumova::preview::pdf {
namespace {

// At most this many highlighted matches per page get their rectangles (each costs PDFium a
// page load on the worker).
constexpr int kMaxMatchRectsPerPage = 200;

// CRLF is replaced first so it becomes one line break; lone CRs follow.
QString normalisedLineBreaks(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

}  // namespace

PdfPageViewer::PdfPageViewer(Options options, QObject* parent)
    : QAbstractListModel(parent), m_options(std::move(options)), m_worker(new PdfWorker(this)) {
    // Inline mode limits the zoom to 0.5 … 4; otherwise initialZoom also handles unusable values.
    m_view.zoom = m_options.inlineZoom ? std::clamp(m_options.zoom, kInlineZoomMin, kInlineZoomMax)
                                       : initialZoom(m_options.zoom);
    // Single shot: resizes arriving within 120 ms of each other lead to one layout.
    m_resizeTimer.setSingleShot(true);
    m_resizeTimer.setInterval(kResizeDebounceMs);
    connect(&m_resizeTimer, &QTimer::timeout, this, &PdfPageViewer::layout);
    connect(m_worker, &PdfWorker::opened, this, &PdfPageViewer::onOpened);
    connect(m_worker, &PdfWorker::rendered, this, &PdfPageViewer::onRendered);
    connect(m_worker, &PdfWorker::pageText, this, [this](int page, const QString& text) {
        // A rendered blank page is touched because isPageBlank also depends on the page's text.
        if (page < 0 || page >= m_texts.size()) return;
        m_texts[page] = text;
        if (m_pages[size_t(page)].state == PageState::Rendered && m_pages[size_t(page)].blank) touch(page);
    });
    connect(m_worker, &PdfWorker::pageSizes, this, [this](int from, const QList<QSizeF>& sizes) {
        // A batch covers pages from "from" on; entries past the known page count are ignored, and
        // only real changes set the flag.
        for (int i = 0; i < sizes.size() && from + i < m_sizes.size(); ++i) {
            if (m_sizes[from + i] == sizes[i]) continue;
            m_sizes[from + i] = sizes[i];
            m_sizesChanged = true;
        }
    });
    connect(m_worker, &PdfWorker::sizesFinished, this, [this] {
        // One layout with the true sizes (keeping the place), not one per batch.
        if (m_sizesChanged) layout();
        m_sizesChanged = false;
    });
    connect(m_worker, &PdfWorker::textFinished, this, [this] {
        m_textReady = true;
        emit textReadyChanged();
    });
    connect(m_worker, &PdfWorker::matchRectsReady, this,
            [this](quint64 job, int page, const QList<QList<QRectF>>& rects) {
                if (page < 0 || page >= pageCount()) return;
                Page& p = m_pages[size_t(page)];
                // Only the current request counts; setMatches and a newer request change matchJob,
                // so older results are dropped here.
                if (p.matchJob != job) return;
                p.matchJob = 0;
                p.matchRectsKnown = true;
                p.matchRects.clear();
                // The flat list is drawn; the per-match lists are kept for revealMatch.
                for (const QList<QRectF>& r : rects) p.matchRects += r;
                m_matchRectsPerMatch.insert(page, rects);
                touch(page);
                // A reveal that waited for this page's rectangles is retried now that they are
                // known.
                if (m_pendingReveal && m_pendingReveal->segment == page) {
                    const TextMatch m = *m_pendingReveal;
                    m_pendingReveal.reset();
                    revealMatch(m);
                }
            });
    connect(m_worker, &PdfWorker::selected, this, [this](const PdfSelectionResult& result) {
        // Results for any other page are dropped, including late ones after clearSelection set the
        // page to -1.
        if (result.page != m_selectionPage) return;
        m_selectionText = normalisedLineBreaks(result.text);
        m_selectionRects = result.rects;
        touch(result.page);
        emit selectionChanged();
    });
}

PdfPageViewer::~PdfPageViewer() = default;

void PdfPageViewer::open(QByteArray bytes) {
    // A copy stays in m_bytes while the worker gets the moved buffer.
    m_bytes = bytes;
    m_worker->open(std::move(bytes));
}

void PdfPageViewer::onOpened(const PdfOpenResult& result) {
    // On failure there is no layout; opened is still emitted so the owner can show the error.
    if (!result.ok) {
        m_status = Status::Failed;
        m_errorText = result.error;
        emit statusChanged();
        emit opened(result);
        return;
    }
    m_sizes = result.pageSizes;
    // One Page per size, all starting as skeletons, with an empty text for each page.
    m_pages.assign(size_t(m_sizes.size()), Page{});
    m_texts = QStringList(m_sizes.size(), QString());
    m_status = Status::Open;
    emit statusChanged();
    // layout is a no-op until the viewport is known; text extraction is requested either way.
    layout();
    m_worker->extractText();
    emit opened(result);
}

QList<SummaryRow> PdfPageViewer::summary() const { return viewerSummary(m_sizes, m_options.fit, m_view.zoom); }

QVariantList PdfPageViewer::summaryVariant() const {
    QVariantList out;
    // Each row becomes a map with label and value keys for QML.
    for (const SummaryRow& r : summary())
        out.append(QVariantMap{{QStringLiteral("label"), r.label}, {QStringLiteral("value"), r.value}});
    return out;
}

void PdfPageViewer::setViewportSize(qreal width, qreal height) {
    // Sizes are floored and negatives become 0: 800.7 × 600.2 becomes 800 × 600.
    const QSizeF size(std::max<qreal>(0, std::floor(width)), std::max<qreal>(0, std::floor(height)));
    m_visibleHeight = size.height();
    // The first size lays out at once; later width changes wait for the debounce timer.
    if (!m_viewportKnown) {
        m_viewportKnown = true;
        m_viewport = size;
        layout();
        return;
    }
    if (size == m_viewport) return;
    const bool widthChanged = size.width() != m_viewport.width();
    m_viewport = size;
    // The range is updated for any size change, since the visible height sets its bottom.
    updateRange();
    // Only the width changes the pages' sizes (fit to width); a height change needs no layout.
    if (widthChanged && m_options.fit == FitMode::Width) m_resizeTimer.start();
}

void PdfPageViewer::setVisibleArea(qreal top, qreal height) {
    m_visibleTop = std::max<qreal>(0, top);
    m_visibleHeight = std::max<qreal>(0, height);
    updateRange();
}

void PdfPageViewer::setDevicePixelRatio(qreal ratio) {
    const double used = usedPixelRatio(ratio);
    // Compared after clamping, so moving from 3 to 2.6 (both 2.5) causes no layout.
    if (qFuzzyCompare(used, m_ratio)) return;
    m_ratio = used;
    layout();
}

bool PdfPageViewer::canCommand(QStringView name) const {
    // Only an open document accepts commands, and only names for which requiredCapability reports
    // something other than None.
    return m_status == Status::Open && commands::requiredCapability(name) != Capability::None;
}

bool PdfPageViewer::command(const QString& name) {
    if (!canCommand(name)) return false;
    // In inline mode the zoom steps through nextInlineZoom (0.2, kept to two decimals); rotations
    // and reset still go through applyCommand.
    if (m_options.inlineZoom) {
        if (name == commands::ZoomIn || name == commands::ZoomOut)
            m_view.zoom = nextInlineZoom(m_view.zoom, name == commands::ZoomIn);
        else
            m_view = applyCommand(m_view, name);
    } else {
        m_view = applyCommand(m_view, name);
    }
    layout();
    return true;
}

void PdfPageViewer::layout() {
    // Stopping the timer keeps a pending debounced layout from running again.
    m_resizeTimer.stop();
    if (m_status != Status::Open || !m_viewportKnown) return;
    // Keep the page at the top of the view in place, at the same fraction of its height.
    const bool hadLayout = !m_rects.empty();
    // Example: visible top 1500 in a page spanning 1200 … 1800 gives fraction 0.5; if that page
    // later spans 2400 … 3600, the view goes back to 3000.
    const int anchor = hadLayout ? pageAt(m_visibleTop) : 0;
    const double fraction = hadLayout && m_rects[size_t(anchor)].height() > 0
                                ? (m_visibleTop - m_rects[size_t(anchor)].top()) / m_rects[size_t(anchor)].height()
                                : 0;

    // Sizes or rotation may change, so every job is cancelled and every surface dropped; pages are
    // rendered again as skeletons.
    for (size_t i = 0; i < m_pages.size(); ++i) {
        Page& p = m_pages[i];
        if (p.job) m_worker->cancel(p.job);
        p.job = 0;
        p.image = QImage();
        p.state = PageState::Skeleton;
        p.blank = false;
    }
    m_held.clear();
    const int n = pageCount();
    const double gap = m_options.pageGap;
    const double vw = m_viewport.width();
    m_scales.assign(size_t(n), 1.0);
    std::vector<QSize> sizes(static_cast<size_t>(n));
    int widest = 0;
    for (int i = 0; i < n; ++i) {
        const double s = pageScale(m_sizes[i], m_view.rotation, m_options.fit, vw, m_view.zoom);
        m_scales[size_t(i)] = s;
        sizes[size_t(i)] = displaySize(m_sizes[i], m_view.rotation, s);
        widest = std::max(widest, sizes[size_t(i)].width());
    }
    // Content is at least the viewport's width; each page is centred, floored to a whole x.
    m_contentWidth = std::max(vw, widest + 2 * gap);
    m_rects.assign(size_t(n), QRectF());
    // Pages are stacked with a gap above the first and after each: gap 10 and two pages 100 tall
    // give tops 10 and 120 and a content height of 230.
    double y = gap;
    for (int i = 0; i < n; ++i) {
        const QSize s = sizes[size_t(i)];
        m_rects[size_t(i)] = QRectF(std::floor((m_contentWidth - s.width()) / 2), y, s.width(), s.height());
        y += s.height() + gap;
    }
    m_contentHeight = n > 0 ? y : 0;

    // The model is reset to an empty window; updateRange then rebuilds it from the new rectangles.
    beginResetModel();
    m_liveFirst = 0;
    m_liveLast = -1;
    endResetModel();
    emit layoutChanged();
    emit zoomReported(m_view.zoom);

    // The place is restored only when there was a previous layout; scrollRequested asks the view
    // to move there.
    if (hadLayout && n > 0) {
        const QRectF& r = m_rects[size_t(anchor)];
        const qreal maxTop = std::max<qreal>(0, m_contentHeight - m_visibleHeight);
        m_visibleTop = std::clamp<qreal>(r.top() + fraction * r.height(), 0, maxTop);
        emit scrollRequested(m_visibleTop);
    }
    updateRange();
    // The first pages are drawn whether or not they are in the range.
    const int first = initialRenderCount(n);
    for (int i = 0; i < first; ++i) render(i);
}

int PdfPageViewer::pageAt(qreal y) const {
    // upper_bound finds the first page whose top is below y; the page before it is the answer.
    // With tops 10 and 120, y = 50 gives 0 and y = 120 gives 1, and y above 10 also gives 0.
    if (m_rects.empty()) return 0;
    // The last page whose top is at or above y.
    auto it = std::upper_bound(m_rects.begin(), m_rects.end(), y,
                               [](qreal value, const QRectF& r) { return value < r.top(); });
    if (it == m_rects.begin()) return 0;
    return int(std::distance(m_rects.begin(), it)) - 1;
}

void PdfPageViewer::updateRange() {
    // Does nothing before a layout of an open document.
    if (m_status != Status::Open || m_rects.empty()) return;
    const qreal top = m_visibleTop - kPreloadMargin;
    const qreal bottom = m_visibleTop + m_visibleHeight + kPreloadMargin;
    // First page whose bottom reaches the range, last page whose top is inside it.
    auto firstIt = std::lower_bound(m_rects.begin(), m_rects.end(), top,
                                    [](const QRectF& r, qreal value) { return r.bottom() < value; });
    auto lastIt = std::upper_bound(m_rects.begin(), m_rects.end(), bottom,
                                   [](qreal value, const QRectF& r) { return value < r.top(); });
    int nf = int(std::distance(m_rects.begin(), firstIt));
    int nl = int(std::distance(m_rects.begin(), lastIt)) - 1;
    // An empty range is stored as last = first − 1, which rowCount turns into 0 rows.
    if (nl < nf) nl = nf - 1;

    const int of = m_liveFirst;
    const int ol = m_liveLast;
    // An unchanged window requests no renders or rectangles.
    if (nf == of && nl == ol) return;
    // Failed pages leaving the range are tried again when they come back. In large documents
    // every surface outside the range is released (pages leaving it, and the first pages drawn
    // at once without ever being in it).
    for (int i = of; i <= ol; ++i) {
        if (i >= nf && i <= nl) continue;
        Page& p = m_pages[size_t(i)];
        if (p.state == PageState::Failed) p.state = PageState::Skeleton;
    }
    if (releasesFarPages(pageCount())) {
        // Copied first because release removes pages from m_held while it is being read.
        const QList<int> held(m_held.cbegin(), m_held.cend());
        for (int i : held)
            if (i < nf || i > nl) release(i);
    }
    // The live rows follow the range.
    const bool oldEmpty = ol < of;
    const bool newEmpty = nl < nf;
    // A disjoint or empty window is reset; an overlapping one is trimmed and grown at its ends, so
    // delegates for pages that stay are kept. Row numbers are relative to the current m_liveFirst
    // at each step.
    if (oldEmpty || newEmpty || nl < of || nf > ol) {
        beginResetModel();
        m_liveFirst = nf;
        m_liveLast = nl;
        endResetModel();
    } else {
        if (nf > of) {
            // Example: live pages 3 … 9 becoming 5 … 12 remove rows 0 … 1 (pages 3 and 4), set
            // first to 5, then insert rows 5 … 7 (pages 10 … 12).
            beginRemoveRows({}, 0, nf - of - 1);
            m_liveFirst = nf;
            endRemoveRows();
        }
        if (nl < ol) {
            beginRemoveRows({}, nl - m_liveFirst + 1, ol - m_liveFirst);
            m_liveLast = nl;
            endRemoveRows();
        }
        if (nf < m_liveFirst) {
            beginInsertRows({}, 0, m_liveFirst - nf - 1);
            m_liveFirst = nf;
            endInsertRows();
        }
        if (nl > m_liveLast) {
            beginInsertRows({}, m_liveLast - m_liveFirst + 1, nl - m_liveFirst);
            m_liveLast = nl;
            endInsertRows();
        }
    }
    // Visible pages first, then the rest of the range.
    const qreal visibleBottom = m_visibleTop + m_visibleHeight;
    // render skips pages that are not skeletons, so the passes only order the requests: visible
    // pages go first.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = nf; i <= nl; ++i) {
            const QRectF& r = m_rects[size_t(i)];
            const bool visible = r.bottom() >= m_visibleTop && r.top() <= visibleBottom;
            if (visible == (pass == 0)) render(i);
        }
    for (int i = nf; i <= nl; ++i) requestMatchRects(i);
}

void PdfPageViewer::render(int page) {
    if (page < 0 || page >= pageCount()) return;
    Page& p = m_pages[size_t(page)];
    // Only skeletons start a job; failed pages start again once they left the range or after a
    // layout.
    if (p.state != PageState::Skeleton) return;
    const QSize display = m_rects[size_t(page)].size().toSize();
    const QSize pixels = surfaceSize(display, m_ratio);
    // An empty surface starts no job and leaves the page a skeleton.
    if (pixels.isEmpty()) return;
    p.job = m_worker->render(page, pixels, m_view.rotation);
    p.state = PageState::Rendering;
    // m_held lists pages with a job or a surface, which is what far-page releasing walks.
    m_held.insert(page);
    ++m_renderCount;
}

void PdfPageViewer::release(int page) {
    // A released page is cancelled, emptied and shown as a skeleton again.
    Page& p = m_pages[size_t(page)];
    if (p.job) m_worker->cancel(p.job);
    p.job = 0;
    p.image = QImage();
    p.blank = false;
    p.state = PageState::Skeleton;
    m_held.remove(page);
    touch(page);
}

void PdfPageViewer::onRendered(const PdfRenderResult& result) {
    if (result.page < 0 || result.page >= pageCount()) return;
    Page& p = m_pages[size_t(result.page)];
    if (p.job != result.job) return;   // released, or laid out again since: never shown
    p.job = 0;
    // A failed page leaves m_held and stays failed until it leaves the range or the next layout.
    if (!result.error.isEmpty()) {
        qWarning().noquote() << QStringLiteral("[PdfPreview] Failed to render PDF page %1:").arg(result.page + 1)
                             << result.error;
        p.state = PageState::Failed;
        p.image = QImage();
        m_held.remove(result.page);
    } else {
        p.state = PageState::Rendered;
        p.image = result.image;
        p.blank = result.blank;
        // The revision change lets views tell a new image of the same page from the old one.
        ++p.revision;
    }
    touch(result.page);
}

void PdfPageViewer::touch(int page) {
    // dataChanged is only emitted for live rows; pageUpdated is emitted for every page.
    if (page >= m_liveFirst && page <= m_liveLast) {
        const QModelIndex i = index(page - m_liveFirst);
        emit dataChanged(i, i);
    }
    emit pageUpdated(page);
}

QRectF PdfPageViewer::pageRect(int page) const {
    // Out-of-range pages give an empty rectangle.
    return page >= 0 && size_t(page) < m_rects.size() ? m_rects[size_t(page)] : QRectF();
}

double PdfPageViewer::pageScaleAt(int page) const {
    // The default of 1.0 keeps toPagePoint from dividing by zero.
    return page >= 0 && size_t(page) < m_scales.size() ? m_scales[size_t(page)] : 1.0;
}

PdfPageViewer::PageState PdfPageViewer::pageState(int page) const {
    return page >= 0 && size_t(page) < m_pages.size() ? m_pages[size_t(page)].state : PageState::Skeleton;
}

bool PdfPageViewer::isPageBlank(int page) const {
    if (page < 0 || size_t(page) >= m_pages.size()) return false;
    const Page& p = m_pages[size_t(page)];
    // Blank when nothing was drawn and the page has no text (unknown text counts as none).
    return p.state == PageState::Rendered && p.blank && m_texts.value(page).trimmed().isEmpty();
}

QImage PdfPageViewer::pageImage(int page) const {
    return page >= 0 && size_t(page) < m_pages.size() ? m_pages[size_t(page)].image : QImage();
}

// Pages still rendering count as well as rendered ones.
QList<int> PdfPageViewer::renderedPages() const {
    QList<int> out;
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i].state == PageState::Rendered || m_pages[i].state == PageState::Rendering) out.append(int(i));
    return out;
}

// ---- search ------------------------------------------------------------------------------------

void PdfPageViewer::setMatches(const QList<TextMatch>& matches) {
    // Every page that had matches has its request cancelled, its rectangles cleared and is
    // repainted.
    for (auto it = m_matches.cbegin(); it != m_matches.cend(); ++it) {
        Page& p = m_pages[size_t(it.key())];
        if (p.matchJob) m_worker->cancel(p.matchJob);
        p.matchJob = 0;
        p.matchRects.clear();
        p.matchRectsKnown = false;
        touch(it.key());
    }
    m_matches.clear();
    m_matchRectsPerMatch.clear();
    m_pendingReveal.reset();
    for (const TextMatch& m : matches)
        if (m.segment >= 0 && m.segment < pageCount()) m_matches[m.segment].append({m.start, m.length});
    // Only live pages ask now; others ask when updateRange brings them into the range.
    for (int i = m_liveFirst; i <= m_liveLast; ++i) requestMatchRects(i);
    emit matchesChanged();
}

void PdfPageViewer::requestMatchRects(int page) {
    const auto it = m_matches.constFind(page);
    if (it == m_matches.cend()) return;
    Page& p = m_pages[size_t(page)];
    // At most one request per page: none when known or already in flight.
    if (p.matchRectsKnown || p.matchJob) return;
    // Only the first 200 matches of a page are sent for rectangles.
    p.matchJob = m_worker->matchRects(page, it->mid(0, kMaxMatchRectsPerPage));
}

void PdfPageViewer::revealMatch(const TextMatch& match) {
    if (match.segment < 0 || match.segment >= pageCount()) return;
    const QRectF page = m_rects[size_t(match.segment)];
    // Without rectangles, the centre of the page's top part is used, top + min(height, visible
    // height) / 2, so a tall page shows its top.
    qreal centre = page.top() + std::min<qreal>(page.height(), m_visibleHeight) / 2;
    const auto rects = m_matchRectsPerMatch.value(match.segment);
    // The match's place in the page's list is its index in the per-match rectangles, which come
    // back in request order.
    const int at = int(m_matches.value(match.segment).indexOf(qMakePair(match.start, match.length)));
    if (at >= 0 && at < rects.size() && !rects[at].isEmpty()) {
        // The centre of the match's first rectangle, in display coordinates, offset by the page's
        // top.
        centre = page.top() + toDisplayRect(match.segment, rects[at].first()).center().y();
    } else {
        // The rectangles come from the worker: show the page now, centre the match when they arrive.
        m_pendingReveal = match;
    }
    const qreal maxTop = std::max<qreal>(0, m_contentHeight - m_visibleHeight);
    // The match is centred in the view, limited to the scrollable range.
    m_visibleTop = std::clamp<qreal>(centre - m_visibleHeight / 2, 0, maxTop);
    updateRange();
    requestMatchRects(match.segment);
    emit scrollRequested(m_visibleTop);
}

// ---- selection ---------------------------------------------------------------------------------

void PdfPageViewer::selectText(int page, qreal fromX, qreal fromY, qreal toX, qreal toY) {
    if (page < 0 || page >= pageCount()) return;
    // Switching pages clears the old selection and repaints its page; the new rectangles arrive
    // with the worker's result.
    if (m_selectionPage != page && m_selectionPage >= 0) {
        const int old = m_selectionPage;
        m_selectionRects.clear();
        m_selectionText.clear();
        touch(old);
    }
    m_selectionPage = page;
    // Display points become page points; the worker answers through its selected signal.
    m_worker->select(page, toPagePoint(page, {fromX, fromY}), toPagePoint(page, {toX, toY}));
}

void PdfPageViewer::clearSelection() {
    const int old = m_selectionPage;
    m_selectionPage = -1;
    m_selectionText.clear();
    m_selectionRects.clear();
    // Only a page that had a selection is repainted; selectionChanged is emitted either way.
    if (old >= 0) touch(old);
    emit selectionChanged();
}

bool PdfPageViewer::copySelection() {
    if (m_selectionText.isEmpty()) return false;
    // Without a clipboard nothing is copied and false is returned.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(m_selectionText);
        return true;
    }
    return false;
}

// The inverse of toDisplayRect: divide by the scale, then undo the rotation. At 90° on a 612 × 792
// page with scale 1, display point (100, 50) becomes (50, 692).
QPointF PdfPageViewer::toPagePoint(int page, QPointF d) const {
    const double s = pageScaleAt(page);
    // A page without a known size uses the default page size.
    const QSizeF size = m_sizes.value(page, kDefaultPageSize);
    const double x = d.x() / s;
    const double y = d.y() / s;
    switch (m_view.rotation) {
    case 90: return {y, size.height() - x};
    case 180: return {size.width() - x, size.height() - y};
    case 270: return {size.width() - y, x};
    default: return {x, y};
    }
}

// At 180° on a 612 × 792 page, rect (10, 20, 100 × 50) becomes (502, 722, 100 × 50) before
// scaling.
QRectF PdfPageViewer::toDisplayRect(int page, const QRectF& r) const {
    const double s = pageScaleAt(page);
    const QSizeF size = m_sizes.value(page, kDefaultPageSize);
    QRectF out;
    switch (m_view.rotation) {
    case 90: out = QRectF(size.height() - r.bottom(), r.left(), r.height(), r.width()); break;
    case 180: out = QRectF(size.width() - r.right(), size.height() - r.bottom(), r.width(), r.height()); break;
    case 270: out = QRectF(r.top(), size.width() - r.right(), r.height(), r.width()); break;
    default: out = r; break;
    }
    return QRectF(out.x() * s, out.y() * s, out.width() * s, out.height() * s);
}

// ---- model -------------------------------------------------------------------------------------

int PdfPageViewer::rowCount(const QModelIndex& parent) const {
    // The row count is the live window's length, 0 when it is empty.
    return parent.isValid() ? 0 : std::max(0, m_liveLast - m_liveFirst + 1);
}

QVariant PdfPageViewer::data(const QModelIndex& index, int role) const {
    // Rows map to pages by the window's offset: row 0 is m_liveFirst.
    const int page = m_liveFirst + index.row();
    if (!index.isValid() || page < m_liveFirst || page > m_liveLast) return {};
    const Page& p = m_pages[size_t(page)];
    const QRectF& r = m_rects[size_t(page)];
    switch (role) {
    case PageIndexRole: return page;
    case PageXRole: return r.x();
    case PageYRole: return r.y();
    case PageWidthRole: return r.width();
    case PageHeightRole: return r.height();
    // Rendering pages report "skeleton".
    case StateRole:
        return p.state == PageState::Rendered ? QStringLiteral("rendered")
               : p.state == PageState::Failed ? QStringLiteral("error")
                                              : QStringLiteral("skeleton");
    case BlankRole: return isPageBlank(page);
    case ImageRevisionRole: return p.revision;
    case MatchRectsRole: {
        QVariantList out;
        // Rectangles are kept in page coordinates and converted on each read, so they follow the
        // current scale and rotation.
        for (const QRectF& m : p.matchRects) out.append(toDisplayRect(page, m));
        return out;
    }
    case SelectionRectsRole: {
        QVariantList out;
        if (page == m_selectionPage)
            for (const QRectF& m : m_selectionRects) out.append(toDisplayRect(page, m));
        return out;
    }
    default: return {};
    }
}

// These names are the delegate properties QML reads for each row.
QHash<int, QByteArray> PdfPageViewer::roleNames() const {
    return {{PageIndexRole, "pageIndex"},   {PageXRole, "pageX"},
            {PageYRole, "pageY"},           {PageWidthRole, "pageWidth"},
            {PageHeightRole, "pageHeight"}, {StateRole, "pageState"},
            {BlankRole, "blank"},           {ImageRevisionRole, "imageRevision"},
            {MatchRectsRole, "matchRects"}, {SelectionRectsRole, "selectionRects"}};
}

}  // namespace lumova::preview::pdf
