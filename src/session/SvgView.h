#pragma once

#include <QQuickPaintedItem>
#include <QSvgRenderer>
#include <QtQml/qqmlregistration.h>

namespace lumova {

// Draws SVG markup from the service (the captcha) with QtSvg only: never as rich text, and with
// every external reference removed first so that the markup cannot make us read files.
class SvgView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString svg READ svg WRITE setSvg NOTIFY svgChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY svgChanged)

public:
    explicit SvgView(QQuickItem* parent = nullptr);

    QString svg() const { return m_svg; }
    void setSvg(const QString& svg);
    bool valid() const { return m_renderer.isValid(); }
    void paint(QPainter* painter) override;

    // The markup without <image>, <script>, <foreignObject> and links to anything outside it.
    static QByteArray sanitize(const QString& svg);

signals:
    void svgChanged();

private:
    QString m_svg;
    QSvgRenderer m_renderer;
};

}  // namespace lumova
