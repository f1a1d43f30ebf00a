#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace lumova {

// Draws one image of assistant Markdown, loaded through MarkdownImages (allowed sources only,
// decoded off the GUI thread, cached). The image is scaled to fit the item, centred, keeping its
// aspect ratio, with optional rounded corners. implicitWidth/Height are the decoded image's size.
class MarkdownImageItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
public:
    // Null: no address; Refused: an address that may not load (the view shows the alt text).
    enum Status { Null, Loading, Ready, Error, Refused };
    Q_ENUM(Status)

    explicit MarkdownImageItem(QQuickItem* parent = nullptr);

    QString source() const { return m_source; }
    void setSource(const QString& source);
    Status status() const { return m_status; }
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    void paint(QPainter* painter) override;

signals:
    void sourceChanged();
    void statusChanged();
    void radiusChanged();

private:
    void setStatus(Status status);
    void setImage(const QImage& image);

    QString m_source;
    Status m_status = Null;
    QImage m_image;
    qreal m_radius = 0;
    quint64 m_generation = 0;
};

}  // namespace lumova
