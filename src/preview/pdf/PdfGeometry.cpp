/*
 * Implements the viewer's document-independent arithmetic: zoom and rotation steps, fit scaling,
 * display and surface pixel sizes, how many pages render at once, the page-size and viewer
 * summaries, the sampling blank-page test, and the texts for failures and page contents. Every
 * function reads only its arguments and the shared constants, so they can be called in any order
 * and from any caller.
 */
#include "PdfGeometry.h"

#include "preview/engine/Renderer.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace lumova::preview::pdf {
namespace {

// Rounds to the nearest multiple of unit: roundTo(1.4500000000000002, 1e-4) is 1.45.
double roundTo(double value, double unit) { return std::round(value / unit) * unit; }

}  // namespace

// Rotating left adds 270 rather than subtracting 90 so the value stays non-negative: 0 becomes
// 270, and 90 becomes 0.
ViewTransform applyCommand(ViewTransform view, QStringView command) {
    // Steps are kept to 1/10000 so that repeated steps do not drift (1 + 3 × 0.15 is 1.45).
    if (command == commands::ZoomIn) view.zoom = std::min(kZoomMax, roundTo(view.zoom + kZoomStep, 1e-4));
    else if (command == commands::ZoomOut) view.zoom = std::max(kZoomMin, roundTo(view.zoom - kZoomStep, 1e-4));
    else if (command == commands::ZoomReset) view = ViewTransform{};
    else if (command == commands::RotateRight) view.rotation = (view.rotation + 90) % 360;
    else if (command == commands::RotateLeft) view.rotation = (view.rotation + 270) % 360;
    return view;
}

double initialZoom(double engineZoom) {
    // NaN, infinity, zero or a negative engine zoom fall back to 1; otherwise 10 becomes 4 and 0.1
    // becomes 0.25.
    if (!std::isfinite(engineZoom) || engineZoom <= 0) return 1;
    return std::clamp(engineZoom, kZoomMin, kZoomMax);
}

double nextInlineZoom(double zoom, bool zoomIn) {
    // Limited before rounding to two decimals: at 3.9 zoom-in gives min(4, 4.1) = 4, and at 0.6
    // zoom-out gives max(0.5, 0.4) = 0.5.
    const double next = zoomIn ? std::min(kInlineZoomMax, zoom + kInlineZoomStep)
                               : std::max(kInlineZoomMin, zoom - kInlineZoomStep);
    return roundTo(next, 0.01);
}

double sideAllowance(double viewportWidth) { return viewportWidth < 160 ? 16 : 32; }

QSizeF rotatedSize(QSizeF pageSize, int rotation) {
    return rotation == 90 || rotation == 270 ? pageSize.transposed() : pageSize;
}

double pageScale(QSizeF pageSize, int rotation, FitMode fit, double viewportWidth, double zoom) {
    // Actual size ignores the viewport and the page size; the zoom is used unclamped.
    if (fit == FitMode::Actual) return zoom;
    const double width = rotatedSize(pageSize, rotation).width();
    // A non-finite or non-positive viewport gives 1 px of usable width. A viewport of 800 leaves
    // 768, so a 612-point page at zoom 1 scales by 768 / 612 ≈ 1.255.
    const double usable = std::isfinite(viewportWidth) && viewportWidth > 0
                              ? std::max(1.0, viewportWidth - sideAllowance(viewportWidth))
                              : 1.0;
    // Written as !(width > 0) so a NaN width is caught as well as zero or negative.
    if (!(width > 0)) return std::clamp(zoom, kFitScaleMin, kFitScaleMax);
    return std::clamp(usable / width * zoom, kFitScaleMin, kFitScaleMax);
}

QSize displaySize(QSizeF pageSize, int rotation, double scale) {
    // The small epsilon keeps exact products whole: 134 / 595 × 595 is 133.99999999999997.
    const QSizeF s = rotatedSize(pageSize, rotation) * scale;
    return QSize(int(std::floor(s.width() + 1e-6)), int(std::floor(s.height() + 1e-6)));
}

double usedPixelRatio(double screenRatio) {
    // NaN and both infinities give 1; a ratio of 3 is limited to 2.5.
    if (!std::isfinite(screenRatio)) return kRatioMin;
    return std::clamp(screenRatio, kRatioMin, kRatioMax);
}

QSize surfaceSize(QSize display, double ratio) {
    // An empty display size gives an empty surface, which render() takes as nothing to render.
    if (display.isEmpty()) return {};
    double w = std::floor(display.width() * ratio);
    double h = std::floor(display.height() * ratio);
    // Both sides shrink by the square root so the area falls to the limit with the aspect ratio
    // kept: 10000 × 10000 is 1e8 pixels, shrink is √0.64 = 0.8, giving 8000 × 8000 = 6.4e7.
    if (w * h > double(kMaxSurfacePixels)) {
        const double shrink = std::sqrt(double(kMaxSurfacePixels) / (w * h));
        w = std::floor(w * shrink);
        h = std::floor(h * shrink);
    }
    // Each side is at least 1 px, even for a tiny display size at ratio 1.
    return QSize(std::max(1, int(w)), std::max(1, int(h)));
}

int initialRenderCount(int pageCount) {
    // 20 pages give 2, 5 pages give all 5, and a negative count gives 0.
    return pageCount > kKeepAllPagesUpTo ? std::min(2, pageCount) : std::max(0, pageCount);
}

// Uses the same threshold as initialRenderCount, so small documents keep every surface they draw.
bool releasesFarPages(int pageCount) { return pageCount > kKeepAllPagesUpTo; }

QString pageSizesSummary(const QList<QSizeF>& sizes) {
    struct Entry {
        QString text;
        int count = 0;
        int first = 0;
    };
    QList<Entry> entries;
    // Maps each size text to its index in entries, so a repeated size bumps the existing entry.
    QHash<QString, qsizetype> at;
    for (const QSizeF& size : sizes) {
        // Sizes are rounded to whole points, so 595.3 × 841.9 groups with 595 × 842.
        const QString text = QStringLiteral("%1 x %2").arg(qRound(size.width())).arg(qRound(size.height()));
        const auto it = at.constFind(text);
        if (it == at.cend()) {
            at.insert(text, entries.size());
            entries.append(Entry{text, 1, int(entries.size())});
        } else {
            ++entries[*it].count;
        }
    }
    // A stable sort keeps first-seen order among sizes with equal counts.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.count > b.count; });
    QStringList parts;
    for (const Entry& e : entries) {
        if (parts.size() == 4) break;
        parts << (e.count > 1 ? QStringLiteral("%1 (%2)").arg(e.text).arg(e.count) : e.text);
    }
    return parts.join(QStringLiteral(", "));
}

QList<SummaryRow> viewerSummary(const QList<QSizeF>& sizes, FitMode fit, double zoom) {
    return {{QStringLiteral("页数"), QString::number(sizes.size())},
            {QStringLiteral("页面尺寸"), pageSizesSummary(sizes)},
            {QStringLiteral("适配"), fit == FitMode::Actual ? QStringLiteral("原始大小") : QStringLiteral("适合宽度")},
            {QStringLiteral("缩放"), QStringLiteral("%1%").arg(qRound(zoom * 100))}};
}

bool isBlankPage(const QImage& source) {
    if (source.isNull() || source.width() <= 0 || source.height() <= 0) return false;
    // Other formats are converted to ARGB32 so each scanline can be read as QRgb values.
    const QImage image = source.format() == QImage::Format_ARGB32 || source.format() == QImage::Format_RGB32
                             ? source
                             : source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    // For a width of 1000, min(1000, 96) is 96 and the step is 1000 / 96 = 10, so x runs 0, 10, …,
    // 990; a width of 50 gives step 1, so every column.
    const int stepX = std::max(1, w / std::min(w, kBlankSampleGrid));
    const int stepY = std::max(1, h / std::min(h, kBlankSampleGrid));
    qint64 sampled = 0;
    qint64 inked = 0;
    for (int y = 0; y < h; y += stepY) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; x += stepX) {
            const QRgb p = line[x];
            ++sampled;
            // Nearly transparent samples and near-white samples count as empty paper.
            if (qAlpha(p) > 8 && (qRed(p) < 248 || qGreen(p) < 248 || qBlue(p) < 248)) {
                ++inked;
                // The ratio is checked as samples accumulate, so an inked first sample already
                // gives 1 / 1 and ends the test as not blank.
                if (double(inked) / double(sampled) > 0.002) return false;
            }
        }
    }
    // For any non-empty image at least one sample is taken, so reaching here means blank.
    return sampled > 0;
}

QString failureReason(const QString& error) {
    // The keyword test is case-insensitive; an error naming invalid, missing or corrupt data gets
    // the damaged-file reason, any other the generic cannot-load reason.
    const QString lower = error.toLower();
    if (lower.contains(u"invalid") || lower.contains(u"missing") || lower.contains(u"corrupt"))
        return QStringLiteral("该 PDF 文件可能已损坏或格式无效。");
    return QStringLiteral("当前浏览器无法加载该 PDF。");
}

QString pagesAsText(const QStringList& pages) {
    QStringList parts;
    for (int i = 0; i < pages.size(); ++i) {
        QString text = pages[i];
        // CRLF is replaced first so it becomes one space, not two.
        text.replace(QLatin1String("\r\n"), QLatin1String(" "));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        text = text.trimmed();
        // Pages empty after trimming are skipped, but the heading still uses the page's own
        // number, i + 1.
        if (text.isEmpty()) continue;
        parts << QStringLiteral("## 第 %1 页\n%2").arg(i + 1).arg(text);
    }
    return parts.join(QStringLiteral("\n\n"));
}

}  // namespace lumova::preview::pdf
