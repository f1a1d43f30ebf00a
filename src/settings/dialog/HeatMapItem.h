/*
 * Declares the QML-visible heat-map item: a source controller, three style properties, the column
 * count and the hovered cell's text and point. Changing a style property or the source repaints
 * the item, and hovering changes only the hover properties.
 */
#pragma once

#include "UsageController.h"
#include "UsageStats.h"

#include <QColor>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace lumova {

// The year of daily activity as one painted grid: weeks as columns, Monday on top, month labels
// above. Hovering a cell publishes its tooltip text and position.
class HeatMapItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(UsageController* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QColor emptyColor READ emptyColor WRITE setEmptyColor NOTIFY styleChanged)
    Q_PROPERTY(QColor labelColor READ labelColor WRITE setLabelColor NOTIFY styleChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily NOTIFY styleChanged)
    Q_PROPERTY(int columns READ columns NOTIFY layoutChanged)
    Q_PROPERTY(QString hoverText READ hoverText NOTIFY hoverChanged)
    Q_PROPERTY(QPointF hoverPoint READ hoverPoint NOTIFY hoverChanged)

public:
    // Cell side, gap and label strip height in pixels. Together they fix both the painted geometry
    // and the hit-testing in cellAt.
    static constexpr int kCell = 11;
    static constexpr int kGap = 3;
    static constexpr int kLabelHeight = 18;

    explicit HeatMapItem(QQuickItem* parent = nullptr);

    UsageController* source() const { return m_source; }
    void setSource(UsageController* source);
    QColor emptyColor() const { return m_empty; }
    void setEmptyColor(const QColor& c);
    QColor labelColor() const { return m_label; }
    void setLabelColor(const QColor& c);
    QString fontFamily() const { return m_font; }
    void setFontFamily(const QString& f);
    // The number of week columns in the current map, which QML can use for layout.
    int columns() const { return m_map.columns; }
    QString hoverText() const { return m_hoverText; }
    QPointF hoverPoint() const { return m_hoverPoint; }

    // The cell under a point of the item, or -1.
    int cellAt(const QPointF& pos) const;
    static QColor levelColor(int level);

    void paint(QPainter* painter) override;

signals:
    void sourceChanged();
    void styleChanged();
    void layoutChanged();
    void hoverChanged();

protected:
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;

private:
    void reload();
    void setHover(int cell);

    // A QPointer, so it reads as null once the controller is destroyed.
    QPointer<UsageController> m_source;
    // A copy of the source's map, taken on each reload.
    usage::HeatMap m_map;
    QColor m_empty{0xe9, 0xec, 0xf2};
    QColor m_label{0x8a, 0x91, 0xa0};
    QString m_font;
    // The index of the hovered cell, or -1 when no cell is hovered.
    int m_hover = -1;
    QString m_hoverText;
    // The top centre of the hovered cell in item coordinates.
    QPointF m_hoverPoint;
};

}  // namespace lumova
