/*
 * Renders service-supplied SVG in a painted Quick item. setSvg strips the markup with sanitize,
 * loads the result into a QSvgRenderer, and schedules a repaint. paint then scales the image to
 * the item's size while keeping its aspect ratio.
 */
#include "SvgView.h"

#include <QPainter>
#include <QRegularExpression>

namespace lumova {

SvgView::SvgView(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

// The removals run in order. Entity declarations go first, then paired elements together with
// their content, then any remaining lone or self-closing tags, then href attributes whose value
// does not begin with #. So href="#a" stays, while href="pic.png" is removed.
QByteArray SvgView::sanitize(const QString& svg) {
    static const QRegularExpression paired(
        QStringLiteral("<(image|script|foreignObject|use)\\b[^>]*>.*?</\\1\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression single(
        QStringLiteral("<(image|script|foreignObject|use)\\b[^>]*/?>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression externalRef(
        QStringLiteral("\\s(?:xlink:)?href\\s*=\\s*(\"[^\"#][^\"]*\"|'[^'#][^']*')"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression entity(QStringLiteral("<!ENTITY[^>]*>"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString clean = svg;
    clean.remove(entity).remove(paired).remove(single).remove(externalRef);
    return clean.toUtf8();
}

void SvgView::setSvg(const QString& svg) {
    // Unchanged markup is not parsed again.
    if (svg == m_svg) return;
    m_svg = svg;
    m_renderer.load(sanitize(svg));
    m_renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    emit svgChanged();
    update();
}

void SvgView::paint(QPainter* painter) {
    // Invalid or empty markup paints nothing.
    if (!m_renderer.isValid()) return;
    m_renderer.render(painter, QRectF(0, 0, width(), height()));
}

}  // namespace lumova
