#pragma once

#include <QColor>
#include <QFont>
#include <QQuickItem>
#include <QTextDocument>
#include <QtQml/qqmlregistration.h>

#include <atomic>

namespace lumova {

class ProseRunTile;

// A run of finished prose (our own escaped rich text) drawn without a TextEdit: one QTextDocument,
// laid out once for the item's width (a run that grows by whole blocks lays out only those), and a painted tile that covers only the part of the item
// near the viewport (visibleTop…visibleBottom, in item coordinates, given by the list). A long
// answer therefore holds one document per run and draws at most a screen or two of it; the tile
// is redrawn only when the viewport leaves what it covers, never while it merely moves.
//
// Reading is kept as in a read-only TextEdit: selection by mouse (drag, double-click selects a
// word), the selection dropped when focus goes, Ctrl+C, links activated on click with a pointing
// cursor over them, `selectedText` and `deselect()` for the message's context menu.
class ProseRunItem : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(ProseRun)
    Q_PROPERTY(QString html READ html WRITE setHtml NOTIFY htmlChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QColor selectionColor READ selectionColor WRITE setSelectionColor NOTIFY colorChanged)
    Q_PROPERTY(QColor selectedTextColor READ selectedTextColor WRITE setSelectedTextColor NOTIFY colorChanged)
    // The widest the text could use: the natural width is measured there (0: the item's width).
    Q_PROPERTY(qreal maxWidth READ maxWidth WRITE setMaxWidth NOTIFY maxWidthChanged)
    Q_PROPERTY(qreal naturalWidth READ naturalWidth NOTIFY naturalWidthChanged)
    // The part of the item in (or near) the viewport; an empty range draws nothing. Without a
    // viewport (clipToViewport false) the whole item is drawn.
    Q_PROPERTY(bool clipToViewport READ clipToViewport WRITE setClipToViewport NOTIFY viewportChanged)
    Q_PROPERTY(qreal visibleTop READ visibleTop WRITE setVisibleTop NOTIFY viewportChanged)
    Q_PROPERTY(qreal visibleBottom READ visibleBottom WRITE setVisibleBottom NOTIFY viewportChanged)
    Q_PROPERTY(QString selectedText READ selectedText NOTIFY selectionChanged)
    Q_PROPERTY(QString hoveredLink READ hoveredLink NOTIFY hoveredLinkChanged)
    Q_PROPERTY(int length READ length NOTIFY htmlChanged)
    // Diagnostics for tests and benchmarks: how often the text was laid out and the tile painted.
    Q_PROPERTY(int layoutCount READ layoutCount NOTIFY layoutCountChanged)
    Q_PROPERTY(int paintCount READ paintCount)
    Q_PROPERTY(qreal tileTop READ tileTop NOTIFY tileChanged)
    Q_PROPERTY(qreal tileHeight READ tileHeight NOTIFY tileChanged)
public:
    // How far beyond the viewport the tile reaches, above and below.
    static constexpr qreal kTileMargin = 400;

    explicit ProseRunItem(QQuickItem* parent = nullptr);
    ~ProseRunItem() override;

    QString html() const { return m_html; }
    void setHtml(const QString& html);
    QFont font() const { return m_doc.defaultFont(); }
    void setFont(const QFont& font);
    QColor color() const { return m_color; }
    void setColor(const QColor& c);
    QColor selectionColor() const { return m_selectionColor; }
    void setSelectionColor(const QColor& c);
    QColor selectedTextColor() const { return m_selectedTextColor; }
    void setSelectedTextColor(const QColor& c);
    qreal maxWidth() const { return m_maxWidth; }
    void setMaxWidth(qreal w);
    qreal naturalWidth() const { return m_naturalWidth; }
    bool clipToViewport() const { return m_clip; }
    void setClipToViewport(bool clip);
    qreal visibleTop() const { return m_visibleTop; }
    void setVisibleTop(qreal y);
    qreal visibleBottom() const { return m_visibleBottom; }
    void setVisibleBottom(qreal y);
    QString selectedText() const;
    QString hoveredLink() const { return m_hoveredLink; }
    int length() const;
    int layoutCount() const { return m_layoutCount; }
    int paintCount() const { return m_paintCount.load(); }
    qreal tileTop() const;
    qreal tileHeight() const;

    Q_INVOKABLE void deselect();
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void copy() const;
    // The link at a point of the item, empty when none.
    Q_INVOKABLE QString linkAt(qreal x, qreal y) const;
    // Selects the characters [start, end) of the plain text.
    Q_INVOKABLE void select(int start, int end);

    // Draws the document's [top, top + height) band at the painter's origin (the tile).
    void paintBand(QPainter* painter, qreal top, qreal height);

signals:
    void htmlChanged();
    void fontChanged();
    void colorChanged();
    void maxWidthChanged();
    void naturalWidthChanged();
    void viewportChanged();
    void selectionChanged();
    void hoveredLinkChanged();
    void layoutCountChanged();
    void tileChanged();
    void linkActivated(const QString& link);

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool append(const QString& tail);
    void relayout();
    void measureNatural();
    void updateTile(bool repaint);
    int positionAt(const QPointF& p) const;
    void setSelection(int anchor, int position);
    void setHoveredLink(const QString& link);

    QTextDocument m_doc;
    QString m_html;
    QColor m_color = Qt::black;
    QColor m_selectionColor = QColor(0x63, 0x66, 0xf1);
    QColor m_selectedTextColor = Qt::white;
    qreal m_maxWidth = 0;
    qreal m_naturalWidth = 0;
    qreal m_layoutWidth = -1;
    bool m_clip = false;
    qreal m_visibleTop = 0;
    qreal m_visibleBottom = 0;
    int m_anchor = -1;   // selection: anchor and cursor position, -1 when none
    int m_position = -1;
    bool m_selecting = false;
    QString m_pressedLink;
    QString m_hoveredLink;
    int m_layoutCount = 0;
    std::atomic<int> m_paintCount = 0;  // counted where the tile paints (the render thread)
    ProseRunTile* m_tile = nullptr;
};

}  // namespace lumova
