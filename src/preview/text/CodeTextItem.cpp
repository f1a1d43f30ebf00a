/*
 * Paints monospace code in a QML item as one QTextLayout per text line. Each setter stores its
 * property and calls invalidate, which rebuilds the layouts at once through relayout and schedules
 * a repaint; text and language changes also start a background tokenize through the shared
 * Highlighter, and its callback replaces the spans and invalidates again. relayout turns highlight
 * spans and search matches into per-line format ranges, stacks the lines at a fixed row step and
 * sets the implicit size, so paint only draws the prepared layouts. The running job is cancelled
 * before a new one starts, when spans are set from outside, and when the item is destroyed.
 */
#include "CodeTextItem.h"

#include "HighlightTheme.h"
#include "LanguageKeys.h"
#include "TextLines.h"

#include <QFontDatabase>
#include <QPainter>
#include <QTextOption>

namespace lumova::preview {

CodeTextItem::CodeTextItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

// The job's callback captures `this`. Cancelling it here, together with the QPointer the
// highlighter keeps to this item, stops that callback from running once the item is gone.
CodeTextItem::~CodeTextItem() { m_job.cancel(); }

// The families are tried in order. The system fixed font's own family comes near the end, followed
// by a CJK monospace family for characters the others lack. The pixel size is rounded and clamped
// to at least 1, so 0.4 gives 1.
QFont CodeTextItem::codeFont(qreal pixelSize) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setFamilies({QStringLiteral("JetBrains Mono"), QStringLiteral("SF Mono"), QStringLiteral("Menlo"),
                   QStringLiteral("DejaVu Sans Mono"), f.family(), QStringLiteral("Noto Sans Mono CJK SC")});
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(std::max(1, qRound(pixelSize)));
    return f;
}

void CodeTextItem::setText(const QString& text) {
    if (text == m_text) return;
    // `grows` is true when the new text extends the old one, e.g. "ab" to "abc". retokenize then
    // keeps the old spans, so the unchanged prefix keeps its colours. An empty old text is a
    // prefix of any text.
    const bool grows = text.startsWith(m_text);
    m_text = text;
    // Without a language the spans are left alone: they came from setSpans and belong to that
    // caller.
    if (!m_language.isEmpty()) retokenize(grows);
    invalidate();
    emit textChanged();
}

void CodeTextItem::setLanguage(const QString& language) {
    if (language == m_language) return;
    m_language = language;
    // The old spans are always dropped here, because colours from one grammar do not fit another.
    retokenize(false);
    invalidate();
    emit languageChanged();
}

void CodeTextItem::retokenize(bool keepPrefixColours) {
    m_job.cancel();
    // The old colours stay on a text that only grew (a streaming block), so that it does not
    // flash plain on every delta; anything else shows plain until the new colours come.
    if (!keepPrefixColours) m_spans.clear();
    Highlighter& h = Highlighter::instance();
    const QString key = fenceLanguageKey(m_language);
    // This covers an empty language, a text over kHighlightCap, or no grammar file. The kept
    // prefix colours are cleared too, because no new result would replace them.
    if (m_language.isEmpty() || m_text.size() > kHighlightCap || !h.hasGrammar(key)) {
        m_spans.clear();
        setPending(false);
        return;
    }
    setPending(true);
    // The callback runs later on the GUI thread. It replaces all spans, clears the pending flag
    // and rebuilds the layouts.
    m_job = h.tokenizeAsync(key, m_text, this, [this](HighlightSpans spans) {
        m_spans = std::move(spans);
        setPending(false);
        invalidate();
        emit spansChanged();
    });
}

// It emits only on a real change, so bindings to highlightPending fire once per transition.
void CodeTextItem::setPending(bool pending) {
    if (pending == m_pending) return;
    m_pending = pending;
    emit highlightPendingChanged();
}

// Spans set from outside override any running job. Cancelling that job keeps its later result from
// overwriting them.
void CodeTextItem::setSpans(const QVariant& spans) {
    m_job.cancel();
    setPending(false);
    m_spans = spans.value<HighlightSpans>();
    invalidate();
    emit spansChanged();
}

// The value can be a typed QList<QPoint> or a generic variant list of points, as an array from QML
// arrives. Each point is (start, length) in text offsets.
void CodeTextItem::setMatches(const QVariant& matches) {
    QList<QPoint> list = matches.value<QList<QPoint>>();
    if (list.isEmpty()) {
        for (const QVariant& v : matches.toList()) list.append(v.toPoint());
    }
    if (list == m_matches) return;
    m_matches = list;
    invalidate();
    emit matchesChanged();
}

void CodeTextItem::setDark(bool dark) {
    if (dark == m_dark) return;
    m_dark = dark;
    invalidate();
    emit darkChanged();
}

void CodeTextItem::setWrap(bool wrap) {
    if (wrap == m_wrap) return;
    m_wrap = wrap;
    invalidate();
    emit wrapChanged();
}

void CodeTextItem::setPixelSize(qreal size) {
    // Non-positive sizes are ignored, which keeps lineStep in relayout above zero.
    if (qFuzzyCompare(size, m_pixelSize) || size <= 0) return;
    m_pixelSize = size;
    invalidate();
    emit pixelSizeChanged();
}

void CodeTextItem::setLineHeight(qreal factor) {
    if (qFuzzyCompare(factor, m_lineHeight) || factor <= 0) return;
    m_lineHeight = factor;
    invalidate();
    emit lineHeightChanged();
}

void CodeTextItem::setMatchColor(const QColor& c) {
    if (c == m_matchColor) return;
    m_matchColor = c;
    invalidate();
    emit matchColorChanged();
}

void CodeTextItem::setTextColor(const QColor& c) {
    if (c == m_textColor) return;
    m_textColor = c;
    invalidate();
    emit textColorChanged();
}

// Only wrapped layouts depend on the width. A resize rebuilds them only when wrapping is on and
// the width really changed.
void CodeTextItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (m_wrap && !qFuzzyCompare(newGeometry.width(), oldGeometry.width())) invalidate();
}

// The layout is rebuilt immediately, not at paint time, so implicitWidth and implicitHeight are
// current as soon as a property changes.
void CodeTextItem::invalidate() {
    m_dirty = true;
    relayout();
    update();
}

// m_dirty makes repeated calls cheap: paint calls this too, but a rebuild happens only after an
// invalidate.
void CodeTextItem::relayout() {
    if (!m_dirty) return;
    m_dirty = false;
    m_layouts.clear();
    const QFont font = codeFont(m_pixelSize);
    const HighlightTheme& theme = HighlightTheme::forDark(m_dark);
    const qreal lineStep = m_pixelSize * m_lineHeight;
    // The wrap width is kept at 20 pixels or more, so a collapsed item still wraps. A value of -1
    // means no wrapping.
    const qreal wrapWidth = m_wrap ? std::max<qreal>(width(), 20) : -1;
    QTextOption option;
    option.setWrapMode(m_wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    // Tab stops fall every four space advances of this font.
    option.setTabStopDistance(QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')) * 4);
    option.setUseDesignMetrics(true);

    qreal y = 0, maxWidth = 0;
    qsizetype start = 0;
    const qsizetype n = m_text.size();
    // Spans and matches are walked once for the whole text (both are in text order), not once per
    // line: a long block has as many of them as it has lines.
    QList<QPoint> matches = m_matches;
    // Matches are sorted by start so the match cursor below only moves forward. Spans are expected
    // to arrive already in text order.
    std::sort(matches.begin(), matches.end(), [](const QPoint& a, const QPoint& b) { return a.x() < b.x(); });
    qsizetype span = 0, match = 0;
    while (true) {
        qsizetype end = m_text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) end = n;
        qsizetype visibleEnd = end;
        // A trailing '\r' of a CRLF line is cut from the shown text. Format offsets still count
        // from `start` in the raw text, so spans stay aligned.
        if (visibleEnd > start && m_text.at(visibleEnd - 1) == QLatin1Char('\r')) --visibleEnd;
        auto layout = std::make_unique<QTextLayout>(m_text.mid(start, visibleEnd - start), font);
        layout->setTextOption(option);
        QList<QTextLayout::FormatRange> formats;
        while (span < m_spans.size() && m_spans[span].start + m_spans[span].length <= start) ++span;
        // Each span that begins before this line's end is clipped to the line. For example, span
        // (5, 10) on a line covering 8..12 gives a = 8 and b = 12, so the local range is start 0,
        // length 4.
        for (qsizetype i = span; i < m_spans.size() && m_spans[i].start < visibleEnd; ++i) {
            const HighlightSpan& s = m_spans[i];
            const qsizetype a = std::max(s.start, start), b = std::min(s.start + s.length, visibleEnd);
            if (b <= a) continue;
            const HighlightTheme::Style& st = theme.style(s.kind);
            QTextLayout::FormatRange r;
            r.start = int(a - start);
            r.length = int(b - a);
            if (st.color.isValid()) r.format.setForeground(st.color);
            if (st.bold) r.format.setFontWeight(QFont::Bold);
            if (st.italic) r.format.setFontItalic(true);
            formats.append(r);
        }
        while (match < matches.size() && matches[match].x() + matches[match].y() <= start) ++match;
        // Matches are clipped the same way and added after the spans, with the match colour as
        // background.
        for (qsizetype i = match; i < matches.size() && matches[i].x() < visibleEnd; ++i) {
            const QPoint& m = matches[i];
            const qsizetype a = std::max<qsizetype>(m.x(), start), b = std::min<qsizetype>(m.x() + m.y(), visibleEnd);
            if (b <= a) continue;
            QTextLayout::FormatRange r;
            r.start = int(a - start);
            r.length = int(b - a);
            r.format.setBackground(m_matchColor);
            // In light mode, matched text takes one fixed dark foreground whatever its token
            // colour.
            if (!m_dark) r.format.setForeground(QColor(0x11, 0x18, 0x27));
            formats.append(r);
        }
        layout->setFormats(formats);
        layout->beginLayout();
        while (true) {
            QTextLine line = layout->createLine();
            if (!line.isValid()) break;
            // Unwrapped rows still need a width for the line to lay out its text.
            line.setLineWidth(wrapWidth > 0 ? wrapWidth : 1e7);
            // Each visual row takes lineStep pixels and the line is centred in it. With pixelSize
            // 13 and lineHeight 1.6 the step is 20.8, so a 16-pixel-high line sits 2.4 below its
            // row's top.
            line.setPosition(QPointF(0, y + (lineStep - line.height()) / 2));
            y += lineStep;
            maxWidth = std::max(maxWidth, line.naturalTextWidth());
        }
        layout->endLayout();
        m_layouts.push_back(std::move(layout));
        // An empty text still yields one layout. A text ending in '\n' gets a final empty line.
        if (end >= n) break;
        start = end + 1;
    }
    // The width is two pixels beyond the widest row. The height is at least one row, even for an
    // empty text.
    setImplicitWidth(std::ceil(maxWidth) + 2);
    setImplicitHeight(std::max(y, lineStep));
}

void CodeTextItem::paint(QPainter* painter) {
    relayout();
    // An explicit textColor replaces the theme's text colour. Spans without a colour of their own
    // draw with this pen.
    const QColor pen = m_textColor.isValid() ? m_textColor : HighlightTheme::forDark(m_dark).text();
    painter->setPen(pen);
    const QRectF clip = boundingRect();
    for (const auto& layout : m_layouts) {
        const QRectF r = layout->boundingRect();
        // Layouts whose bounds fall entirely outside the item's bounding rectangle are not drawn.
        if (r.bottom() < clip.top() || r.top() > clip.bottom()) continue;
        layout->draw(painter, QPointF(0, 0));
    }
}

}  // namespace lumova::preview
