/*
 * A scene-graph item that shows one page's image from a PdfPageViewer. The image is read again on
 * each paint, which a change of the viewer, page or revision property schedules; the texture is
 * rebuilt only when the image's cache key differs from the one last shown, and the node is removed
 * while there is no image or no size.
 */
#include "PdfPageItem.h"

#include "PdfPageViewer.h"

#include <QQuickWindow>
#include <QSGImageNode>

namespace lumova::preview::pdf {

// Without ItemHasContents, updatePaintNode is never called.
PdfPageItem::PdfPageItem(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

QObject* PdfPageItem::viewer() const { return m_viewer; }

void PdfPageItem::setViewer(QObject* viewer) {
    // An object that is not a PdfPageViewer becomes null, which shows nothing.
    auto* v = qobject_cast<PdfPageViewer*>(viewer);
    if (v == m_viewer) return;
    m_viewer = v;
    emit viewerChanged();
    update();
}

void PdfPageItem::setPage(int page) {
    if (page == m_page) return;
    m_page = page;
    emit pageChanged();
    update();
}

// The revision is never read while painting; a change only schedules a repaint so a re-rendered
// page is fetched anew.
void PdfPageItem::setRevision(int revision) {
    if (revision == m_revision) return;
    m_revision = revision;
    emit revisionChanged();
    update();
}

QSGNode* PdfPageItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    const QImage image = m_viewer ? m_viewer->pageImage(m_page) : QImage();
    if (image.isNull() || width() <= 0 || height() <= 0) {
        // Resetting the key makes the next image build a texture in the new node.
        delete old;
        m_shownKey = 0;
        return nullptr;
    }
    auto* node = static_cast<QSGImageNode*>(old);
    if (!node) {
        node = window()->createImageNode();
        // The node owns its texture, so setting a new one frees the previous.
        node->setOwnsTexture(true);
        m_shownKey = 0;
    }
    if (m_shownKey != image.cacheKey()) {
        node->setTexture(window()->createTextureFromImage(image));
        m_shownKey = image.cacheKey();
    }
    node->setFiltering(QSGTexture::Linear);
    // The surface is the display size times the pixel ratio; drawing it into the bounding rect
    // scales it to the item.
    node->setRect(boundingRect());
    return node;
}

}  // namespace lumova::preview::pdf
