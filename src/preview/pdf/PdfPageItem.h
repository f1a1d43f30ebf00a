#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace lumova::preview::pdf {

class PdfPageViewer;

// Draws one page's surface from the viewer, scaled to the item (the surface has the display
// size times the pixel ratio). Draws nothing while the page has no surface.
class PdfPageItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* viewer READ viewer WRITE setViewer NOTIFY viewerChanged)
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(int revision READ revision WRITE setRevision NOTIFY revisionChanged)
public:
    explicit PdfPageItem(QQuickItem* parent = nullptr);

    QObject* viewer() const;
    void setViewer(QObject* viewer);
    int page() const { return m_page; }
    void setPage(int page);
    int revision() const { return m_revision; }
    void setRevision(int revision);

signals:
    void viewerChanged();
    void pageChanged();
    void revisionChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

private:
    QPointer<PdfPageViewer> m_viewer;
    int m_page = -1;
    int m_revision = 0;
    qint64 m_shownKey = 0;
};

}  // namespace lumova::preview::pdf
