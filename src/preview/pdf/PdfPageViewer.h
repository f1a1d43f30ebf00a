#pragma once

// The PDF page viewer: every page laid out at its exact size at once (so the scroll bar is right
// before anything is drawn), pages rasterised on the document's worker as they come within
// 400 px of the visible area, far pages released again for documents of more than 8 pages, zoom,
// rotation, the two fit modes, search highlights and mouse selection.
//
// The viewer is also the list model of the "live" pages (those within the preload range): the
// QML view creates page items only for them, so a 10,000-page document costs a handful of items.
// Coordinates: display pixels inside the content (x, y of a page's top-left corner); the QML
// view reports its visible area with setVisibleArea().

#include "PdfGeometry.h"
#include "PdfWorker.h"

#include "preview/engine/Renderer.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

namespace lumova::preview::pdf {

class PdfPageViewer : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the PDF renderer")
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY statusChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY statusChanged)
    Q_PROPERTY(qreal contentWidth READ contentWidth NOTIFY layoutChanged)
    Q_PROPERTY(qreal contentHeight READ contentHeight NOTIFY layoutChanged)
    Q_PROPERTY(double zoom READ zoom NOTIFY layoutChanged)
    Q_PROPERTY(int rotation READ rotation NOTIFY layoutChanged)
    Q_PROPERTY(QVariantList summary READ summaryVariant NOTIFY layoutChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(bool textReady READ isTextReady NOTIFY textReadyChanged)
public:
    enum class Status { Opening, Open, Failed };
    Q_ENUM(Status)
    enum class PageState { Skeleton, Rendering, Rendered, Failed };
    enum Role {
        PageIndexRole = Qt::UserRole + 1,
        PageXRole,
        PageYRole,
        PageWidthRole,
        PageHeightRole,
        StateRole,          // "skeleton", "rendered", "error"
        BlankRole,
        ImageRevisionRole,
        MatchRectsRole,     // display rectangles inside the page
        SelectionRectsRole,
    };

    struct Options {
        FitMode fit = FitMode::Width;
        double zoom = 1;
        QString title;
        double pageGap = 16;     // between pages, and around them
        bool inlineZoom = false; // the inline viewer's zoom steps (0.5 … 4, ±0.2)
    };

    explicit PdfPageViewer(Options options, QObject* parent = nullptr);
    ~PdfPageViewer() override;

    // Opens the document from its bytes (answer: opened). Call once.
    void open(QByteArray bytes);
    const QByteArray& bytes() const { return m_bytes; }

    Status status() const { return m_status; }
    QString errorText() const { return m_errorText; }
    int pageCount() const { return int(m_sizes.size()); }
    const QList<QSizeF>& pageSizes() const { return m_sizes; }
    qreal contentWidth() const { return m_contentWidth; }
    qreal contentHeight() const { return m_contentHeight; }
    double zoom() const { return m_view.zoom; }
    int rotation() const { return m_view.rotation; }
    FitMode fit() const { return m_options.fit; }
    QString title() const { return m_options.title; }
    QList<SummaryRow> summary() const;
    QVariantList summaryVariant() const;

    // The viewport (whole pixels). The first size lays out at once; later ones 120 ms after the
    // last change.
    Q_INVOKABLE void setViewportSize(qreal width, qreal height);
    Q_INVOKABLE void setVisibleArea(qreal top, qreal height);
    Q_INVOKABLE void setDevicePixelRatio(qreal ratio);
    qreal visibleTop() const { return m_visibleTop; }

    // Commands; false when unknown or while the document is not open.
    Q_INVOKABLE bool command(const QString& name);
    bool canCommand(QStringView name) const;

    // Pages.
    QRectF pageRect(int page) const;                 // display rectangle in the content
    double pageScaleAt(int page) const;
    PageState pageState(int page) const;
    bool isPageBlank(int page) const;
    QImage pageImage(int page) const;
    QList<int> renderedPages() const;                // with a surface now
    int renderCount() const { return m_renderCount; } // renders requested since opening
    QPair<int, int> liveRange() const { return {m_liveFirst, m_liveLast}; }

    // Text of each page (extracted in the background after opening).
    bool isTextReady() const { return m_textReady; }
    QString pageText(int page) const { return m_texts.value(page); }

    // Search highlights: matches as (page, start, length) in page text.
    void setMatches(const QList<TextMatch>& matches);
    void revealMatch(const TextMatch& match);

    // Mouse selection inside one page (display coordinates relative to the page).
    Q_INVOKABLE void selectText(int page, qreal fromX, qreal fromY, qreal toX, qreal toY);
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE bool copySelection();
    bool hasSelection() const { return !m_selectionText.isEmpty(); }
    QString selectedText() const { return m_selectionText; }

    // A display point inside a page, in page points (unrotated, origin top-left), and back.
    QPointF toPagePoint(int page, QPointF display) const;
    QRectF toDisplayRect(int page, const QRectF& points) const;

    // QAbstractListModel: the live pages.
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void opened(const lumova::preview::pdf::PdfOpenResult& result);
    void statusChanged();
    void layoutChanged();
    void zoomReported(double zoom);
    void pageUpdated(int page);
    void scrollRequested(qreal top);
    void selectionChanged();
    void textReadyChanged();
    void matchesChanged();

private:
    struct Page {
        PageState state = PageState::Skeleton;
        QImage image;
        quint64 job = 0;
        bool blank = false;
        int revision = 0;
        QList<QRectF> matchRects;   // points
        quint64 matchJob = 0;
        bool matchRectsKnown = false;
    };

    void onOpened(const PdfOpenResult& result);
    void onRendered(const PdfRenderResult& result);
    void layout();
    void updateRange();
    void render(int page);
    void release(int page);
    void requestMatchRects(int page);
    void touch(int page);
    int pageAt(qreal y) const;

    Options m_options;
    ViewTransform m_view;
    PdfWorker* m_worker;
    QByteArray m_bytes;
    Status m_status = Status::Opening;
    QString m_errorText;
    QList<QSizeF> m_sizes;
    bool m_sizesChanged = false;   // true sizes differ from the estimates laid out
    std::vector<Page> m_pages;
    std::vector<QRectF> m_rects;
    std::vector<double> m_scales;
    qreal m_contentWidth = 0;
    qreal m_contentHeight = 0;
    QSizeF m_viewport;
    bool m_viewportKnown = false;
    qreal m_visibleTop = 0;
    qreal m_visibleHeight = 0;
    double m_ratio = 1;
    QTimer m_resizeTimer;
    int m_liveFirst = 0;   // live pages: [first, last]; empty when last < first
    int m_liveLast = -1;
    int m_renderCount = 0;
    QSet<int> m_held;   // pages rendering or holding a surface
    QStringList m_texts;
    bool m_textReady = false;
    QHash<int, QList<QPair<int, int>>> m_matches;
    QHash<int, QList<QList<QRectF>>> m_matchRectsPerMatch;
    std::optional<TextMatch> m_pendingReveal;
    int m_selectionPage = -1;
    QString m_selectionText;
    QList<QRectF> m_selectionRects;   // points
};

}  // namespace lumova::preview::pdf
