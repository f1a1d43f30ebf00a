#pragma once

#include "ChartRenderer.h"

#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace lumova {

// A chart drawn natively from an option object. The chart is painted once into an image at the
// screen's pixel ratio and kept until the option, size, theme or legend selection changes; hover
// only paints the pointer and tooltip over it. A legend click shows or hides its series.
class ChartItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QJsonObject option READ option WRITE setOption NOTIFY optionChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(QColor surfaceColor READ surfaceColor WRITE setSurfaceColor NOTIFY surfaceColorChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily NOTIFY fontFamilyChanged)
    Q_PROPERTY(QStringList tooltipLines READ tooltipLines NOTIFY hoverChanged)
public:
    explicit ChartItem(QQuickItem* parent = nullptr);

    QJsonObject option() const { return m_option; }
    void setOption(const QJsonObject& option);
    bool dark() const { return m_renderer.dark(); }
    void setDark(bool dark);
    QColor surfaceColor() const { return m_surface; }
    void setSurfaceColor(const QColor& colour);
    QString fontFamily() const { return m_fontFamily; }
    void setFontFamily(const QString& family);
    QStringList tooltipLines();

    Q_INVOKABLE void toggleLegendItem(const QString& name);
    Q_INVOKABLE bool isLegendItemHidden(const QString& name) const { return m_renderer.isHidden(name); }

    void paint(QPainter* painter) override;

signals:
    void optionChanged();
    void darkChanged();
    void surfaceColorChanged();
    void fontFamilyChanged();
    void hoverChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void invalidate();
    void setHover(const charts::ChartRenderer::Hover& hover, const QPointF& pos);

    charts::ChartRenderer m_renderer;
    QJsonObject m_option;
    QColor m_surface = Qt::white;
    QString m_fontFamily;
    QImage m_cache;
    bool m_cacheValid = false;
    charts::ChartRenderer::Hover m_hover;
    QPointF m_pointer;
};

}  // namespace lumova
