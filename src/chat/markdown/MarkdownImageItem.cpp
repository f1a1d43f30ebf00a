/*
 * Shows one image by address. setSource checks the address, asks the shared MarkdownImages loader
 * for it and reports progress through status. paint draws whatever image is set, fitted and
 * centred in the item. Every new source bumps m_generation, and each loader callback compares it
 * with the value it captured, so only the latest address's result reaches setImage and setStatus.
 */
#include "MarkdownImageItem.h"

#include "MarkdownImages.h"

#include <QPainter>
#include <QPainterPath>

namespace lumova {

MarkdownImageItem::MarkdownImageItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void MarkdownImageItem::setSource(const QString& source) {
    if (source == m_source) return;
    m_source = source;
    emit sourceChanged();
    // Bumped before any early return, so an empty or refused source also voids callbacks still
    // pending for the previous address.
    const quint64 generation = ++m_generation;
    setImage({});
    if (source.trimmed().isEmpty()) return setStatus(Null);
    if (!MarkdownImages::isAllowedSource(source)) return setStatus(Refused);
    MarkdownImages* images = MarkdownImages::instance();
    if (!images) return setStatus(Error);
    setStatus(Loading);
    // On a cache hit the loader calls back before load returns, so the status goes from Loading
    // straight to Ready within this call.
    images->load(source, this, [this, generation](const QImage& image) {
        if (generation != m_generation) return;  // the address changed meanwhile
        setImage(image);
        setStatus(image.isNull() ? Error : Ready);
    });
}

void MarkdownImageItem::setRadius(qreal radius) {
    if (qFuzzyCompare(radius, m_radius)) return;
    m_radius = radius;
    emit radiusChanged();
    update();
}

void MarkdownImageItem::setStatus(Status status) {
    if (status == m_status) return;
    m_status = status;
    emit statusChanged();
}

void MarkdownImageItem::setImage(const QImage& image) {
    m_image = image;
    setImplicitSize(image.width(), image.height());
    update();
}

void MarkdownImageItem::paint(QPainter* painter) {
    if (m_image.isNull() || width() <= 0 || height() <= 0) return;
    // Example: a 400×200 image in a 100×100 item fits to 100×50 and is drawn from y = 25.
    const QSizeF fitted = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2,
                        fitted.width(), fitted.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(target, m_radius, m_radius);
        painter->setClipPath(clip);
    }
    painter->drawImage(target, m_image);
}

}  // namespace lumova
