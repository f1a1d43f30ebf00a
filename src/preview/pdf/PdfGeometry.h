#pragma once

// The rules of the PDF page viewer that need no document: zoom and rotation steps, page scale in
// the two fit modes, surface sizes, the page-size summary, the blank-page test and the failure
// texts. Pure functions, shared by the viewer, lumova-inspect and the tests.

#include <QImage>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringView>

namespace lumova::preview::pdf {

inline constexpr QSizeF kDefaultPageSize{612, 792};   // a page whose size cannot be read
inline constexpr double kZoomMin = 0.25;
inline constexpr double kZoomMax = 4;
inline constexpr double kZoomStep = 0.15;
inline constexpr double kFitScaleMin = 0.05;
inline constexpr double kFitScaleMax = 5;
inline constexpr double kRatioMin = 1;
inline constexpr double kRatioMax = 2.5;
inline constexpr double kPreloadMargin = 400;   // px above and below the visible area
inline constexpr int kKeepAllPagesUpTo = 8;     // documents up to this size never release pages
inline constexpr int kResizeDebounceMs = 120;
inline constexpr int kBlankSampleGrid = 96;
// No page surface is larger than this; the pixel ratio is reduced instead.
inline constexpr qint64 kMaxSurfacePixels = qint64(64) * 1000 * 1000;

// The inline viewer's zoom: 0.5 … 4 in steps of 0.2, kept to two decimals.
inline constexpr double kInlineZoomMin = 0.5;
inline constexpr double kInlineZoomMax = 4;
inline constexpr double kInlineZoomStep = 0.2;

enum class FitMode { Width, Actual };

// Zoom and rotation after a command ("zoom-in", "zoom-out", "zoom-reset", "rotate-right",
// "rotate-left"); zoom-reset also resets the rotation. Unknown commands change nothing.
struct ViewTransform {
    double zoom = 1;
    int rotation = 0;   // 0, 90, 180 or 270
    bool operator==(const ViewTransform&) const = default;
};
ViewTransform applyCommand(ViewTransform view, QStringView command);
double initialZoom(double engineZoom);   // the engine zoom limited to 0.25 … 4 (1 when unusable)
double nextInlineZoom(double zoom, bool zoomIn);

// 16 px when the viewport is narrower than 160 px, else 32 px.
double sideAllowance(double viewportWidth);
QSizeF rotatedSize(QSizeF pageSize, int rotation);
// Display pixels per PDF point: the zoom for Actual; otherwise the usable viewport width over the
// effective page width times the zoom, limited to 0.05 … 5.
double pageScale(QSizeF pageSize, int rotation, FitMode fit, double viewportWidth, double zoom);
// The page's display size: ⌊effective width × scale⌋ × ⌊effective height × scale⌋.
QSize displaySize(QSizeF pageSize, int rotation, double scale);
double usedPixelRatio(double screenRatio);   // limited to 1 … 2.5
// The surface's pixel size for a display size at a pixel ratio, reduced (aspect kept) so that it
// never exceeds kMaxSurfacePixels; never empty for a non-empty display size.
QSize surfaceSize(QSize display, double ratio);

// Pages rendered right after layout: 2 for documents of more than 8 pages, otherwise all.
int initialRenderCount(int pageCount);
bool releasesFarPages(int pageCount);

// "595 x 842 (10), 612 x 792 (2)": distinct rounded sizes, most frequent first (ties: first
// seen), at most 4, the count in brackets only when more than one page has the size.
QString pageSizesSummary(const QList<QSizeF>& sizes);
struct SummaryRow {
    QString label;
    QString value;
    bool operator==(const SummaryRow&) const = default;
};
// "页数", "页面尺寸", "适配", "缩放".
QList<SummaryRow> viewerSummary(const QList<QSizeF>& sizes, FitMode fit, double zoom);

// Whether a rendered page shows nothing: samples on a grid of at most 96 × 96; a sample is inked
// when its alpha exceeds 8 and any of red, green, blue is below 248; blank unless more than 0.2 %
// of the samples are inked. An empty image is not blank.
bool isBlankPage(const QImage& image);

// The failure card's reason for an opening error.
QString failureReason(const QString& error);

// Text for the agent's readers: "## 第 n 页", a line break and the page's text (line breaks
// folded into single spaces), for every page with non-blank text, joined with a blank line.
QString pagesAsText(const QStringList& pages);

}  // namespace lumova::preview::pdf
