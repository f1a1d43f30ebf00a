/*
 * Draws a run of HTML rich text from one QTextDocument and lets the user select, copy and click
 * links in it. Layout works in two steps: measureNatural lays the document out at the widest
 * allowed width to get the natural width, and relayout lays it out again only when the item's real
 * width differs. Painting goes through a child ProseRunTile that, when clipping is on, covers only
 * a band around the visible range, and it calls back into paintBand. Selection is held as m_anchor
 * and m_position, where -1 means no selection. setHtml appends only the new blocks when the html
 * merely grew.
 */
#include "ProseRunItem.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QQuickPaintedItem>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>

#include <cmath>

namespace lumova {

// The painted part of a run: a band of the document as tall as the viewport plus margins.
class ProseRunTile : public QQuickPaintedItem {
public:
    // The tile accepts no mouse buttons, so presses pass to the run, which handles selection.
    explicit ProseRunTile(ProseRunItem* run) : QQuickPaintedItem(run), m_run(run) {
        setAcceptedMouseButtons(Qt::NoButton);
        setAntialiasing(true);
    }
    // The tile is a child of the run, so its y() and height() are already in the run's (document)
    // coordinates.
    void paint(QPainter* painter) override { m_run->paintBand(painter, y(), height()); }

private:
    ProseRunItem* m_run;
};

ProseRunItem::ProseRunItem(QQuickItem* parent) : QQuickItem(parent) {
    // Undo is off, so setHtml and insertFragment keep no undo history; a zero margin puts the text
    // flush with the item's edges.
    m_doc.setUndoRedoEnabled(false);
    m_doc.setDocumentMargin(0);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
#if QT_CONFIG(cursor)
    setCursor(Qt::IBeamCursor);
#endif
    // The tile stays hidden until updateTile places it after the component is complete.
    m_tile = new ProseRunTile(this);
    m_tile->setVisible(false);
}

ProseRunItem::~ProseRunItem() = default;

void ProseRunItem::setHtml(const QString& html) {
    if (html == m_html) return;
    // Grows only from a non-empty html that the new html starts with. For example, old "<p>a</p>"
    // and new "<p>a</p><p>b</p>" give the tail "<p>b</p>".
    const bool grows = !m_html.isEmpty() && html.startsWith(m_html) && isComponentComplete();
    const QString tail = grows ? html.mid(m_html.size()) : QString();
    m_html = html;
    // Any change of html drops the selection, since its positions referred to the old text.
    m_anchor = m_position = -1;
    // If append rejects the tail because it parses empty, control falls through to the full
    // rebuild below.
    if (grows && append(tail)) {
        emit htmlChanged();
        emit selectionChanged();
        return;
    }
    m_doc.setHtml(html);
    // Resetting m_layoutWidth to -1 stops relayout from skipping the new document as "already laid
    // out at this width".
    m_layoutWidth = -1;
    if (isComponentComplete()) {
        measureNatural();
        relayout();
        updateTile(true);
    }
    emit htmlChanged();
    emit selectionChanged();
}

// A run that grew by whole blocks (its html is the old html plus the new blocks): the new blocks
// are added at the end of the document, which lays out only them.
bool ProseRunItem::append(const QString& tail) {
    // The tail is parsed in its own document with the same default font, so the inserted text
    // matches the existing text.
    QTextDocument part;
    part.setDefaultFont(m_doc.defaultFont());
    part.setHtml(tail);
    if (part.isEmpty()) return false;
    const qreal widthBefore = m_layoutWidth;
    QTextCursor cursor(&m_doc);
    cursor.movePosition(QTextCursor::End);
    // A new block carrying the tail's first block formats is opened first, so the fragment starts
    // its own paragraph instead of joining the document's last one.
    cursor.insertBlock(part.firstBlock().blockFormat(), part.firstBlock().charFormat());
    cursor.insertFragment(QTextDocumentFragment(&part));
    const qreal measureWidth = m_maxWidth > 0 ? m_maxWidth : width();
    if (widthBefore != measureWidth) {
        // Laid out narrower than it could be: measure the natural width again.
        m_layoutWidth = -1;
        measureNatural();
        relayout();
    } else {
        // The document is still laid out at the measuring width, so idealWidth is valid as it is
        // and only the inserted blocks needed layout.
        const qreal natural = std::ceil(m_doc.idealWidth());
        if (natural != m_naturalWidth) {
            m_naturalWidth = natural;
            setImplicitWidth(natural);
            emit naturalWidthChanged();
        }
        setImplicitHeight(m_doc.size().height());
    }
    updateTile(true);
    return true;
}

void ProseRunItem::setFont(const QFont& font) {
    // A new default font invalidates every line, so the document is measured and laid out again.
    if (font == m_doc.defaultFont()) return;
    m_doc.setDefaultFont(font);
    m_layoutWidth = -1;
    if (isComponentComplete()) {
        measureNatural();
        relayout();
        updateTile(true);
    }
    emit fontChanged();
}

void ProseRunItem::setColor(const QColor& c) {
    if (c == m_color) return;
    m_color = c;
    updateTile(true);
    emit colorChanged();
}

void ProseRunItem::setSelectionColor(const QColor& c) {
    if (c == m_selectionColor) return;
    m_selectionColor = c;
    updateTile(true);
    emit colorChanged();
}

void ProseRunItem::setSelectedTextColor(const QColor& c) {
    if (c == m_selectedTextColor) return;
    m_selectedTextColor = c;
    updateTile(true);
    emit colorChanged();
}

void ProseRunItem::setMaxWidth(qreal w) {
    // The maximum width is where the natural width is measured, so changing it means measuring
    // again.
    if (qFuzzyCompare(w, m_maxWidth)) return;
    m_maxWidth = w;
    if (isComponentComplete()) {
        measureNatural();
        relayout();
        updateTile(true);
    }
    emit maxWidthChanged();
}

void ProseRunItem::setClipToViewport(bool clip) {
    if (clip == m_clip) return;
    m_clip = clip;
    // Viewport settings only move the tile; with repaint false, updateTile returns early when the
    // current tile still covers the visible range.
    updateTile(false);
    emit viewportChanged();
}

void ProseRunItem::setVisibleTop(qreal y) {
    if (y == m_visibleTop) return;
    m_visibleTop = y;
    updateTile(false);
    emit viewportChanged();
}

void ProseRunItem::setVisibleBottom(qreal y) {
    if (y == m_visibleBottom) return;
    m_visibleBottom = y;
    updateTile(false);
    emit viewportChanged();
}

void ProseRunItem::componentComplete() {
    QQuickItem::componentComplete();
    // Setters called before completion skip layout, so the first measure, layout and tile happen
    // here.
    measureNatural();
    relayout();
    updateTile(true);
}

// The natural width is measured where the text could be widest, and that layout is kept when the
// item gets that width (the usual case for long runs): one layout, not two.
void ProseRunItem::measureNatural() {
    // Measures at maxWidth when it is set, otherwise at the current width; with no positive width
    // nothing is laid out and m_layoutWidth keeps its value.
    const qreal w = m_maxWidth > 0 ? m_maxWidth : width();
    if (w <= 0) return;
    m_doc.setTextWidth(w);
    m_layoutWidth = w;
    // The documentSize call forces the full layout now; m_layoutCount only counts layouts for
    // diagnostics.
    m_doc.documentLayout()->documentSize();  // lays out the whole document
    ++m_layoutCount;
    const qreal natural = std::ceil(m_doc.idealWidth());
    if (natural != m_naturalWidth) {
        m_naturalWidth = natural;
        emit naturalWidthChanged();
    }
    setImplicitWidth(natural);
    setImplicitHeight(m_doc.size().height());
    emit layoutCountChanged();
}

void ProseRunItem::relayout() {
    // Example: measured at maxWidth 600 and given width 600, w equals m_layoutWidth and no second
    // layout runs; at width 400 the document is laid out again.
    const qreal w = width() > 0 ? width() : m_maxWidth;
    if (w <= 0 || w == m_layoutWidth) return;
    m_doc.setTextWidth(w);
    m_layoutWidth = w;
    setImplicitHeight(m_doc.size().height());
    ++m_layoutCount;
    emit layoutCountChanged();
}

void ProseRunItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (!isComponentComplete()) return;
    // A width change rewraps the text, so it needs a relayout and a repaint; a height change alone
    // only moves or resizes the tile.
    if (newGeometry.width() != oldGeometry.width()) {
        relayout();
        updateTile(true);
    } else if (newGeometry.height() != oldGeometry.height()) {
        updateTile(false);
    }
}

// Both accessors report 0 while the tile is hidden.
qreal ProseRunItem::tileTop() const { return m_tile->isVisible() ? m_tile->y() : 0; }
qreal ProseRunItem::tileHeight() const { return m_tile->isVisible() ? m_tile->height() : 0; }

void ProseRunItem::updateTile(bool repaint) {
    if (!isComponentComplete()) return;
    const qreal w = width(), h = height();
    // Without clipping, the tile spans the whole item from 0 to h.
    qreal top = 0, bottom = h;
    if (m_clip) {
        // Nothing near the viewport: no tile at all (its pixels are released).
        const qreal nearTop = std::max<qreal>(0, m_visibleTop - kTileMargin / 2);
        const qreal nearBottom = std::min(h, m_visibleBottom + kTileMargin / 2);
        if (nearBottom <= nearTop) {
            top = bottom = 0;
        } else {
            // The tile still covers what shows: it only moved with the content.
            const qreal needTop = std::max<qreal>(0, m_visibleTop);
            const qreal needBottom = std::min(h, m_visibleBottom);
            // "Covered" means the existing tile has the item's width and spans the visible part
            // clamped to [0, h].
            const bool covered = m_tile->isVisible() && m_tile->width() == w && m_tile->y() <= needTop &&
                                 m_tile->y() + m_tile->height() >= needBottom;
            if (covered && !repaint) return;
            if (covered) {
                top = m_tile->y();
                bottom = std::min(h, m_tile->y() + m_tile->height());
            } else {
                // A new tile reaches a full margin beyond the view, while it is kept until the
                // view comes within half a margin. Small scrolls therefore reuse it without
                // repainting.
                top = std::max<qreal>(0, m_visibleTop - kTileMargin);
                bottom = std::min(h, m_visibleBottom + kTileMargin);
            }
        }
    }
    const bool wasVisible = m_tile->isVisible();
    // An empty band or a zero width hides the tile and sizes it to zero, so its pixels are
    // released.
    if (bottom <= top || w <= 0) {
        if (wasVisible) {
            m_tile->setVisible(false);
            m_tile->setSize(QSizeF(0, 0));
            emit tileChanged();
        }
        return;
    }
    // tileChanged fires only when the tile's position, size or visibility changes; update() is
    // still requested every time.
    const bool moved = !wasVisible || m_tile->y() != top || m_tile->height() != bottom - top || m_tile->width() != w;
    m_tile->setY(top);
    m_tile->setSize(QSizeF(w, bottom - top));
    m_tile->setVisible(true);
    m_tile->update();
    if (moved) emit tileChanged();
}

void ProseRunItem::paintBand(QPainter* painter, qreal top, qreal height) {
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, m_color);
    // The clip is in document coordinates; translating by -top maps document y=top to the tile's
    // y=0.
    ctx.clip = QRectF(0, top, width(), height);
    // A selection is drawn only when it is non-empty.
    if (m_anchor >= 0 && m_anchor != m_position) {
        QTextCursor cursor(&m_doc);
        cursor.setPosition(m_anchor);
        cursor.setPosition(m_position, QTextCursor::KeepAnchor);
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = cursor;
        selection.format.setBackground(m_selectionColor);
        selection.format.setForeground(m_selectedTextColor);
        ctx.selections << selection;
    }
    painter->translate(0, -top);
    m_doc.documentLayout()->draw(painter, ctx);
    ++m_paintCount;
}

// characterCount includes the final paragraph separator, so one is subtracted; the clamp keeps the
// result at 0 or more.
int ProseRunItem::length() const { return std::max(0, m_doc.characterCount() - 1); }

QString ProseRunItem::selectedText() const {
    if (m_anchor < 0 || m_anchor == m_position) return QString();
    // QTextCursor needs a non-const document; this cursor only reads from it.
    QTextCursor cursor(const_cast<QTextDocument*>(&m_doc));
    cursor.setPosition(m_anchor);
    cursor.setPosition(m_position, QTextCursor::KeepAnchor);
    return cursor.selection().toPlainText();
}

void ProseRunItem::setSelection(int anchor, int position) {
    const int n = length();
    // Both ends are clamped to [0, length()]. For example, with length 10, setSelection(-3, 15)
    // becomes (0, 10).
    anchor = std::clamp(anchor, 0, n);
    position = std::clamp(position, 0, n);
    if (anchor == m_anchor && position == m_position) return;
    const bool hadText = m_anchor >= 0 && m_anchor != m_position;
    m_anchor = anchor;
    m_position = position;
    // A repaint happens only when a visible selection existed before or exists now; moving a
    // collapsed caret draws nothing.
    if (hadText || anchor != position) {
        updateTile(true);
        emit selectionChanged();
    }
}

void ProseRunItem::deselect() {
    // An anchor of -1 means there is no selection, not even a collapsed one.
    if (m_anchor < 0) return;
    const bool hadText = m_anchor != m_position;
    m_anchor = m_position = -1;
    if (hadText) {
        updateTile(true);
        emit selectionChanged();
    }
}

void ProseRunItem::selectAll() { setSelection(0, length()); }

void ProseRunItem::select(int start, int end) { setSelection(start, end); }

void ProseRunItem::copy() const {
    const QString text = selectedText();
    if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

QString ProseRunItem::linkAt(qreal x, qreal y) const {
    return m_doc.documentLayout()->anchorAt(QPointF(x, y));
}

int ProseRunItem::positionAt(const QPointF& p) const {
    // hitTest returns -1 when it finds no position; that is clamped to 0.
    return std::max(0, m_doc.documentLayout()->hitTest(p, Qt::FuzzyHit));
}

void ProseRunItem::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    forceActiveFocus(Qt::MouseFocusReason);
    const QPointF p = event->position();
    m_pressedLink = linkAt(p.x(), p.y());
    const int pos = positionAt(p);
    // Shift+press extends the existing selection from its anchor instead of starting a new one.
    if (event->modifiers() & Qt::ShiftModifier && m_anchor >= 0)
        setSelection(m_anchor, pos);
    else
        setSelection(pos, pos);
    // m_selecting limits move and release handling to drags that began with a left press on this
    // item.
    m_selecting = true;
    event->accept();
}

void ProseRunItem::mouseMoveEvent(QMouseEvent* event) {
    if (!m_selecting) return event->ignore();
    setSelection(m_anchor, positionAt(event->position()));
    // Once a drag has selected text, the release no longer activates the pressed link.
    if (m_anchor != m_position) m_pressedLink.clear();
    event->accept();
}

void ProseRunItem::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_selecting) return event->ignore();
    m_selecting = false;
    const QPointF p = event->position();
    const QString link = m_pressedLink;
    m_pressedLink.clear();
    // A link fires only when the press and the release are over the same link and no text is
    // selected.
    if (!link.isEmpty() && m_anchor == m_position && linkAt(p.x(), p.y()) == link) emit linkActivated(link);
    event->accept();
}

void ProseRunItem::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    QTextCursor cursor(&m_doc);
    cursor.setPosition(positionAt(event->position()));
    // A double click selects the word under the pointer; setting m_selecting lets the following
    // moves keep extending the selection.
    cursor.select(QTextCursor::WordUnderCursor);
    setSelection(cursor.anchor(), cursor.position());
    m_selecting = true;
    m_pressedLink.clear();
    event->accept();
}

void ProseRunItem::setHoveredLink(const QString& link) {
    if (link == m_hoveredLink) return;
    m_hoveredLink = link;
#if QT_CONFIG(cursor)
    // The cursor becomes a pointing hand while the pointer is over a link.
    setCursor(link.isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
#endif
    emit hoveredLinkChanged();
}

void ProseRunItem::hoverMoveEvent(QHoverEvent* event) {
    setHoveredLink(linkAt(event->position().x(), event->position().y()));
}

void ProseRunItem::hoverLeaveEvent(QHoverEvent*) { setHoveredLink(QString()); }

void ProseRunItem::keyPressEvent(QKeyEvent* event) {
    // Only Copy and Select All are handled; other keys are ignored so they pass to other items.
    if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else {
        event->ignore();
        return;
    }
    event->accept();
}

void ProseRunItem::focusOutEvent(QFocusEvent* event) {
    QQuickItem::focusOutEvent(event);
    deselect();  // no persistent selection, as in the other message texts
}

}  // namespace lumova
