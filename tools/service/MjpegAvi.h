#pragma once

// A minimal AVI writer: one video stream of Motion-JPEG frames, with the legacy index, as the
// common demuxers expect. Small demo and test videos are built from QImages with it. Header-only
// so that the service and the tests compile it alike; needs QtGui (QImage, the JPEG writer), not
// a QGuiApplication: nothing here draws text.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QtEndian>

namespace lumova::mjpegavi {

namespace detail {

inline void u32(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}
inline void u16(QByteArray& out, quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}
inline void fourcc(QByteArray& out, const char* code) {
    out.append(code, 4);
}
// A chunk: id, little-endian size, data, a pad byte to an even length.
inline QByteArray chunk(const char* id, const QByteArray& data) {
    QByteArray out;
    fourcc(out, id);
    u32(out, quint32(data.size()));
    out.append(data);
    if (data.size() % 2) out.append('\0');
    return out;
}
inline QByteArray list(const char* type, const QByteArray& body) {
    QByteArray data;
    fourcc(data, type);
    data.append(body);
    return chunk("LIST", data);
}

inline QByteArray jpeg(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    return writer.write(image) ? bytes : QByteArray();
}

}  // namespace detail

// The AVI of `frames` (all drawn at the size of the first) at `fps` frames per second; empty when
// there are no frames or one cannot be encoded.
inline QByteArray write(const QList<QImage>& frames, int fps, int quality = 85) {
    using namespace detail;
    if (frames.isEmpty() || fps <= 0 || frames.first().isNull()) return {};
    const QSize size = frames.first().size();

    QList<QByteArray> jpegs;
    quint32 largest = 0;
    for (const QImage& frame : frames) {
        const QImage rgb = (frame.size() == size ? frame : frame.scaled(size)).convertToFormat(QImage::Format_RGB888);
        QByteArray data = jpeg(rgb, quality);
        if (data.isEmpty()) return {};
        largest = qMax(largest, quint32(data.size()));
        jpegs.append(std::move(data));
    }
    const auto count = quint32(jpegs.size());
    const auto w = quint32(size.width()), h = quint32(size.height());

    QByteArray avih;
    u32(avih, quint32(1000000 / fps));  // microseconds per frame
    u32(avih, largest * quint32(fps));  // maximum bytes per second
    u32(avih, 0);                       // padding granularity
    u32(avih, 0x10);                    // AVIF_HASINDEX
    u32(avih, count);                   // total frames
    u32(avih, 0);                       // initial frames
    u32(avih, 1);                       // streams
    u32(avih, largest);                 // suggested buffer size
    u32(avih, w);
    u32(avih, h);
    for (int i = 0; i < 4; ++i) u32(avih, 0);

    QByteArray strh;
    fourcc(strh, "vids");
    fourcc(strh, "MJPG");
    u32(strh, 0);            // flags
    u16(strh, 0);            // priority
    u16(strh, 0);            // language
    u32(strh, 0);            // initial frames
    u32(strh, 1);            // scale
    u32(strh, quint32(fps)); // rate: rate / scale = frames per second
    u32(strh, 0);            // start
    u32(strh, count);        // length in frames
    u32(strh, largest);      // suggested buffer size
    u32(strh, 0xFFFFFFFFu);  // quality: default
    u32(strh, 0);            // sample size: varies
    u16(strh, 0);
    u16(strh, 0);
    u16(strh, quint16(w));
    u16(strh, quint16(h));

    QByteArray strf;  // BITMAPINFOHEADER
    u32(strf, 40);
    u32(strf, w);
    u32(strf, h);
    u16(strf, 1);   // planes
    u16(strf, 24);  // bits per pixel
    fourcc(strf, "MJPG");
    u32(strf, w * h * 3);
    for (int i = 0; i < 4; ++i) u32(strf, 0);

    const QByteArray hdrl = list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));

    QByteArray movi;
    QByteArray idx1;
    for (const QByteArray& data : jpegs) {
        fourcc(idx1, "00dc");
        u32(idx1, 0x10);                           // AVIIF_KEYFRAME
        u32(idx1, quint32(4 + movi.size()));       // from the "movi" type code
        u32(idx1, quint32(data.size()));
        movi.append(chunk("00dc", data));
    }

    QByteArray body;
    fourcc(body, "AVI ");
    body.append(hdrl);
    body.append(list("movi", movi));
    body.append(chunk("idx1", idx1));
    return chunk("RIFF", body);
}

// A demo frame: a diagonal colour gradient whose light drifts with `index`, a soft disc that
// moves across, a title card of blank "text lines" near the top and a progress bar that fills
// over `count` frames. Shapes only, no text.
inline QImage demoFrame(QSize size, int index, int count, QColor from = QColor(0x24, 0x83, 0xf0),
                        QColor to = QColor(0x8b, 0x3d, 0xf5)) {
    QImage image(size, QImage::Format_RGB32);
    const qreal t = count > 1 ? qreal(index) / (count - 1) : 0;
    const qreal w = size.width(), h = size.height();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, w, h);
    gradient.setColorAt(0, from.lighter(100 + int(25 * t)));
    gradient.setColorAt(1, to.darker(100 + int(15 * t)));
    p.fillRect(image.rect(), gradient);
    p.setPen(Qt::NoPen);

    const qreal r = h * 0.45;
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawEllipse(QPointF(w * (0.15 + 0.7 * t), h * 0.2), r, r);

    const QRectF card(w * 0.3, h * 0.1, w * 0.4, h * 0.26);
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawRoundedRect(card, h * 0.03, h * 0.03);
    const qreal line = card.height() * 0.14;
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawRoundedRect(QRectF(card.left() + card.width() * 0.12, card.top() + card.height() * 0.26,
                             card.width() * 0.76, line), line / 2, line / 2);
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawRoundedRect(QRectF(card.left() + card.width() * 0.22, card.top() + card.height() * 0.58,
                             card.width() * 0.56, line * 0.7), line / 3, line / 3);

    const QRectF track(w * 0.3, h * 0.72, w * 0.4, qMax<qreal>(4, h * 0.025));
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * qMax<qreal>(t, 0.04), track.height())),
                      track.height() / 2, track.height() / 2);
    p.end();
    return image;
}

// `count` demo frames of `size`.
inline QList<QImage> demoFrames(QSize size, int count, QColor from = QColor(0x24, 0x83, 0xf0),
                                QColor to = QColor(0x8b, 0x3d, 0xf5)) {
    QList<QImage> frames;
    for (int i = 0; i < count; ++i) frames.append(demoFrame(size, i, count, from, to));
    return frames;
}

}  // namespace lumova::mjpegavi
