#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace lumova::preview {

// The gallery of a message's pictures: which one shows, its zoom (0.25 … 5, steps of 0.25) and
// rotation (steps of 90°), both reset whenever the picture changes; the counter "n / m".
class ImageGroupState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // [{src, name}]
    Q_PROPERTY(QVariantList items READ items WRITE setItems NOTIFY itemsChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
    Q_PROPERTY(int count READ count NOTIFY itemsChanged)
    Q_PROPERTY(double zoom READ zoom NOTIFY viewChanged)
    Q_PROPERTY(int rotation READ rotation NOTIFY viewChanged)
    Q_PROPERTY(QString zoomText READ zoomText NOTIFY viewChanged)
    Q_PROPERTY(QString counterText READ counterText NOTIFY indexChanged)
    Q_PROPERTY(QString currentSrc READ currentSrc NOTIFY indexChanged)
    Q_PROPERTY(QString currentName READ currentName NOTIFY indexChanged)

public:
    static constexpr double kMinZoom = 0.25;
    static constexpr double kMaxZoom = 5;
    static constexpr double kStep = 0.25;

    explicit ImageGroupState(QObject* parent = nullptr) : QObject(parent) {}

    QVariantList items() const { return m_items; }
    void setItems(const QVariantList& items);
    int index() const { return m_index; }
    // Clamped to the pictures; the view resets.
    void setIndex(int index);
    int count() const { return int(m_items.size()); }
    double zoom() const { return m_zoom; }
    int rotation() const { return m_rotation; }
    QString zoomText() const;
    QString counterText() const;
    QString currentSrc() const;
    QString currentName() const;

    Q_INVOKABLE void previous() { if (m_index > 0) setIndex(m_index - 1); }
    Q_INVOKABLE void next() { if (m_index + 1 < count()) setIndex(m_index + 1); }
    Q_INVOKABLE void zoomBy(double delta);
    Q_INVOKABLE void rotate();
    Q_INVOKABLE void reset();
    // Wheel up zooms in, down out.
    Q_INVOKABLE void wheel(int angleDeltaY);
    // The gallery's keys (Qt::Key and the typed text); true when the key was one of them.
    Q_INVOKABLE bool key(int key, const QString& text);

signals:
    void itemsChanged();
    void indexChanged();
    void viewChanged();

private:
    QVariantList m_items;
    int m_index = 0;
    double m_zoom = 1;
    int m_rotation = 0;
};

}  // namespace lumova::preview
