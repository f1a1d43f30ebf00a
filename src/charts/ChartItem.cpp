/*
 * Draws a chart option into a cached image and answers hover and legend clicks against the
 * renderer that drew it. setOption and the look setters update m_renderer and call invalidate.
 * invalidate bumps m_generation, then either marks the cache stale so paint redraws on the GUI
 * thread, or, for options with more than kInlineItems items, starts a thread-pool frame from a
 * copy of the renderer. frameReady installs a frame only if its generation is still current, and
 * otherwise starts a new frame. m_shown holds the renderer that matches the picture on screen, and
 * hover and legend hit tests read it.
 */
#include "ChartItem.h"

#include <QCursor>
#include <QJsonArray>
#include <QPainter>
#include <QQuickWindow>
#include <QtConcurrent/QtConcurrentRun>

namespace lumova {

namespace {

// How many items an option holds, from the sizes of its lists (no parsing).
qsizetype itemCount(const QJsonObject& o)
{
    // Counts the elements of an array and treats any other value as zero.
    auto size = [](const QJsonValue& v) { return v.isArray() ? v.toArray().size() : 0; };
    auto each = [&](const QJsonValue& v, const char* member) {
        qsizetype n = 0;
        // A member that is a single object is wrapped as a one-element list, so both forms count.
        // For example, series [{data:[1,2,3]},{data:[4]}] gives 4.
        for (const QJsonValue& e : v.isArray() ? v.toArray() : QJsonArray{v})
            n += size(e.toObject().value(QLatin1String(member)));
        return n;
    };
    // The total only has to decide whether the option passes kInlineItems, so no values are read.
    return each(o.value(QLatin1String("series")), "data") + each(o.value(QLatin1String("xAxis")), "data")
         + each(o.value(QLatin1String("yAxis")), "data") + each(o.value(QLatin1String("legend")), "data")
         + each(o.value(QLatin1String("dataset")), "source");
}

}  // namespace

ChartItem::ChartItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAntialiasing(true);
    m_renderer.setSurface(m_surface);
    // frameReady runs on the GUI thread once the thread-pool future finishes.
    connect(&m_watcher, &QFutureWatcher<Frame>::finished, this, &ChartItem::frameReady);
}

ChartItem::~ChartItem()
{
    // A frame still being drawn owns copies of everything it reads; its result is dropped.
    m_watcher.disconnect(this);
}

void ChartItem::setOption(const QJsonObject& option)
{
    if (option == m_option)
        return;
    m_option = option;
    // A large option is not read here. m_renderer keeps the previous option until the frame that
    // reads the new one is adopted.
    m_large = itemCount(option) > kInlineItems;
    m_parsed = !m_large;
    if (m_parsed)
        m_renderer.setOption(charts::ChartOption::fromJson(option));
    // A hover from the previous option may no longer point at anything, so it is cleared.
    m_hover = {};
    invalidate();
    emit optionChanged();
}

bool ChartItem::supported() const
{
    if (!m_parsed)
        return true;  // not read yet: no card until it is known
    const charts::ChartOption& o = m_renderer.option();
    // The chart counts as supported only if it has at least one series and none of an undrawn
    // type.
    return o.unsupportedTypes.isEmpty() && !o.series.isEmpty();
}

void ChartItem::setDark(bool dark)
{
    if (dark == m_renderer.dark())
        return;
    m_renderer.setDark(dark);
    invalidate();
    emit darkChanged();
}

void ChartItem::setSurfaceColor(const QColor& colour)
{
    if (colour == m_surface)
        return;
    m_surface = colour;
    m_renderer.setSurface(colour);
    invalidate();
    emit surfaceColorChanged();
}

void ChartItem::setFontFamily(const QString& family)
{
    if (family == m_fontFamily)
        return;
    m_fontFamily = family;
    m_renderer.setFontFamily(family);
    invalidate();
    emit fontFamilyChanged();
}

QStringList ChartItem::tooltipLines()
{
    return m_shown.tooltipLines(m_hover);
}

void ChartItem::toggleLegendItem(const QString& name)
{
    m_renderer.toggleLegendItem(name);
    m_hover = {};
    invalidate();
    emit hoverChanged();
}

void ChartItem::invalidate()
{
    // Bumping the generation makes any frame already running stale; frameReady drops it by
    // comparing generations.
    ++m_generation;
    // painted becomes true again only when the new picture is on screen.
    setPainted(false);
    if (m_large) {
        startFrame();
    } else {
        m_cacheValid = false;
        update();
    }
}

void ChartItem::setPainted(bool painted)
{
    if (painted != m_painted) {
        m_painted = painted;
        emit paintedChanged();
    }
}

void ChartItem::startFrame()
{
    // At zero size no frame starts. The next size change calls invalidate, which starts one.
    if (m_running || width() <= 0 || height() <= 0)
        return;  // a running frame starts the next one when it ends
    m_running = true;
    // The worker gets its own copy, so it never touches m_renderer, which the GUI thread keeps
    // changing.
    charts::ChartRenderer renderer = m_renderer;
    renderer.setSize(QSizeF(width(), height()));
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels = (QSizeF(width(), height()) * dpr).toSize();
    const quint64 generation = m_generation;
    // Only an option that has not been read is sent along. A parsed one is already inside the
    // renderer copy.
    const QJsonObject option = m_parsed ? QJsonObject() : m_option;
    const bool parse = !m_parsed;
    // Everything is captured by value. mutable lets the lambda change its renderer copy.
    m_watcher.setFuture(QtConcurrent::run([renderer, option, parse, dpr, pixels, generation]() mutable {
        Frame frame;
        if (parse)
            renderer.setOption(charts::ChartOption::fromJson(option));
        frame.parsed = parse;
        frame.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        frame.image.setDevicePixelRatio(dpr);
        frame.image.fill(Qt::transparent);
        QPainter p(&frame.image);
        renderer.paint(p);
        p.end();
        // The laid-out renderer travels with the image, so the GUI thread can hit-test exactly
        // what was drawn.
        frame.renderer = std::move(renderer);
        frame.generation = generation;
        return frame;
    }));
}

void ChartItem::frameReady()
{
    m_running = false;
    const Frame frame = m_watcher.result();
    // m_large is checked as well: if the option became small in the meantime, it is painted inline
    // and this frame is thrown away.
    if (frame.generation == m_generation && m_large) {
        // Taking the frame's renderer is possible because every setter calls invalidate. Any
        // change made after this frame started would have changed the generation, and then this
        // branch would not run.
        m_renderer = frame.renderer;
        m_shown = frame.renderer;
        m_cache = frame.image;
        m_cacheValid = true;
        update();
        // The first frame of a new large option is the one that read it, so supported and
        // unsupportedTypes change only now.
        if (frame.parsed && !m_parsed) {
            m_parsed = true;
            emit optionChanged();  // supported and unsupportedTypes are known now
        }
        setPainted(true);
    } else if (m_large) {
        // The frame was stale. Start the frame that startFrame skipped while this one was running.
        startFrame();
    }
}

void ChartItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        // The size goes into m_renderer before invalidate, so the next frame's copy lays out at
        // the new size.
        m_renderer.setSize(newGeometry.size());
        invalidate();
    }
}

void ChartItem::paint(QPainter* painter)
{
    if (width() <= 0 || height() <= 0)
        return;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels = (QSizeF(width(), height()) * dpr).toSize();
    // A small chart is redrawn when the cache is stale, or when the pixel size or pixel ratio has
    // changed. For example, a 300×200 item at ratio 2 needs a 600×400 image.
    if (!m_large && (!m_cacheValid || m_cache.size() != pixels || m_cache.devicePixelRatio() != dpr)) {
        m_renderer.setSize(QSizeF(width(), height()));
        m_cache = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_cache.setDevicePixelRatio(dpr);
        m_cache.fill(Qt::transparent);
        QPainter p(&m_cache);
        m_renderer.paint(p);
        p.end();
        m_shown = m_renderer;
        m_cacheValid = true;
        // Queued, so paintedChanged is emitted after paint has returned, not from inside it.
        QMetaObject::invokeMethod(this, [this] { setPainted(true); }, Qt::QueuedConnection);
    }
    if (m_cache.isNull())
        return;
    // A large chart being redrawn for a new size shows its last picture stretched meanwhile.
    painter->drawImage(QRectF(0, 0, width(), height()), m_cache);
    // The hover overlay is drawn on every paint from m_shown, so its positions match the cached
    // picture.
    m_shown.paintHover(*painter, m_hover, m_pointer);
}

void ChartItem::setHover(const charts::ChartRenderer::Hover& hover, const QPointF& pos)
{
    const bool changed = !(hover == m_hover);
    m_hover = hover;
    // Repaint while pointing at something, so the tooltip follows the pointer, and once more when
    // the hover goes away.
    if (hover.kind != charts::ChartRenderer::Hover::None || changed) {
        m_pointer = pos;
        update();
    }
    if (changed)
        emit hoverChanged();
}

void ChartItem::hoverMoveEvent(QHoverEvent* event)
{
    const QPointF pos = event->position();
    // Until the first picture exists, m_shown has no layout to hit-test against.
    if (!m_cacheValid)
        return;
    setHover(m_shown.hoverAt(pos), pos);
    setCursor(m_shown.legendItemAt(pos).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void ChartItem::hoverLeaveEvent(QHoverEvent*)
{
    // The last pointer position is kept while the hover is cleared.
    setHover({}, m_pointer);
}

void ChartItem::mousePressEvent(QMouseEvent* event)
{
    const QString name = m_cacheValid ? m_shown.legendItemAt(event->position()) : QString();
    // A click that is not on a legend item, or on a legend that is not selectable, is ignored so
    // that it reaches the items underneath.
    if (name.isEmpty() || !m_renderer.option().legend.selectable) {
        event->ignore();
        return;
    }
    toggleLegendItem(name);
    event->accept();
}

}  // namespace lumova
