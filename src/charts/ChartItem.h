#pragma once

#include "ChartRenderer.h"

#include <QColor>
#include <QFutureWatcher>
#include <QImage>
#include <QJsonObject>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace lumova {

// A chart drawn natively from an option object. The chart is painted once into an image at the
// screen's pixel ratio and kept until the option, size, theme or legend selection changes; hover
// only paints the pointer and tooltip over it. A legend click shows or hides its series.
//
// Small charts are read, laid out and painted on the GUI thread. Large ones (many items) are read,
// laid out and painted on the thread pool from a copy of the renderer; until the new picture
// arrives the last one stays on screen, and a picture for an option, size or selection that has
// changed since is dropped (a newer one is already on its way).
class ChartItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QJsonObject option READ option WRITE setOption NOTIFY optionChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(QColor surfaceColor READ surfaceColor WRITE setSurfaceColor NOTIFY surfaceColorChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily NOTIFY fontFamilyChanged)
    Q_PROPERTY(QStringList tooltipLines READ tooltipLines NOTIFY hoverChanged)
    // False when the option holds series of a type that is not drawn (radar, gauge …) or none.
    Q_PROPERTY(bool supported READ supported NOTIFY optionChanged)
    Q_PROPERTY(QStringList unsupportedTypes READ unsupportedTypes NOTIFY optionChanged)
    // True once the current option is on screen (large charts arrive from the thread pool).
    Q_PROPERTY(bool painted READ painted NOTIFY paintedChanged)
public:
    explicit ChartItem(QQuickItem* parent = nullptr);
    ~ChartItem() override;

    QJsonObject option() const { return m_option; }
    void setOption(const QJsonObject& option);
    bool dark() const { return m_renderer.dark(); }
    void setDark(bool dark);
    QColor surfaceColor() const { return m_surface; }
    void setSurfaceColor(const QColor& colour);
    QString fontFamily() const { return m_fontFamily; }
    void setFontFamily(const QString& family);
    QStringList tooltipLines();
    bool supported() const;
    QStringList unsupportedTypes() const { return m_renderer.option().unsupportedTypes; }
    bool painted() const { return m_painted; }

    Q_INVOKABLE void toggleLegendItem(const QString& name);
    Q_INVOKABLE bool isLegendItemHidden(const QString& name) const { return m_renderer.isHidden(name); }

    void paint(QPainter* painter) override;

    // Charts with more items than this are laid out on the thread pool.
    static constexpr qsizetype kInlineItems = 4000;

signals:
    void optionChanged();
    void darkChanged();
    void surfaceColorChanged();
    void fontFamilyChanged();
    void hoverChanged();
    void paintedChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Frame {
        charts::ChartRenderer renderer;
        QImage image;
        quint64 generation = 0;
        bool parsed = false;  // the frame read the option (m_renderer still holds the previous one)
    };
    void invalidate();
    void startFrame();
    void frameReady();
    void setPainted(bool painted);
    void setHover(const charts::ChartRenderer::Hover& hover, const QPointF& pos);

    charts::ChartRenderer m_renderer;  // what is asked for: option, size, theme, hidden entries
    charts::ChartRenderer m_shown;     // laid out as on screen: hover and legend clicks read it
    QJsonObject m_option;
    QColor m_surface = Qt::white;
    QString m_fontFamily;
    QImage m_cache;
    bool m_cacheValid = false;
    bool m_large = false;
    bool m_parsed = true;  // m_renderer holds m_option (large options are read by the next frame)
    bool m_painted = false;
    quint64 m_generation = 0;
    bool m_running = false;
    QFutureWatcher<Frame> m_watcher;
    charts::ChartRenderer::Hover m_hover;
    QPointF m_pointer;
};

}  // namespace lumova
