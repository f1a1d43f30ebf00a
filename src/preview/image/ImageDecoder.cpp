/*
 * Chooses and runs the image decoder for a file's bytes and provides the size arithmetic that
 * every decoder shares. decodeImage routes by the detected header format and the hints. TIFF and
 * HEIF go to their own decoders, with Qt's reader as a fallback that keeps the first error as a
 * warning when it succeeds. SVG is stripped by cleanSvg and drawn by QtSvg, a failed APNG falls
 * through to its plain picture, large PNGs are reduced row by row, and everything else goes to
 * QImageReader. decodedSize fixes each output size, and reductionFactor with BoxReducer shrinks
 * pictures while their rows arrive.
 */
#include "ImageDecoder.h"

#include "Decoders.h"

#include <QBuffer>
#include <QDebug>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>

namespace lumova::preview {

// Fits natural into target only when natural is larger, so it never enlarges. It keeps the aspect
// ratio, or with cover it fills target, and then shrinks both sides by the square root of the
// pixel excess. For example, 4000 x 3000 into 800 x 800 gives 800 x 600. A 10000 x 10000 picture
// with maxPixels 1,000,000 and no target gives f = 0.1, which is 1000 x 1000.
QSize decodedSize(QSize natural, QSize target, qint64 maxPixels, bool cover) {
    if (natural.isEmpty()) return natural;
    QSize out = natural;
    if (target.isValid() && !target.isEmpty() && (out.width() > target.width() || out.height() > target.height())) {
        const QSize scaled = natural.scaled(target, cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        // Only a narrower result is taken. With cover, 500 x 2000 into 800 x 800 scales to 800 x
        // 3200, which is not narrower, so the size stays 500 x 2000.
        if (scaled.width() < out.width()) out = scaled;
    }
    if (maxPixels > 0 && qint64(out.width()) * out.height() > maxPixels) {
        const double f = std::sqrt(double(maxPixels) / (double(out.width()) * double(out.height())));
        out = QSize(int(std::floor(out.width() * f)), int(std::floor(out.height() * f)));
    }
    // Floor rounding can reach zero for thin pictures: 100000 x 1 with maxPixels 1000 becomes
    // 10000 x 0 and is returned as 10000 x 1.
    return out.expandedTo(QSize(1, 1));
}

QSize decodedSize(QSize natural, const DecodeLimits& limits) {
    return decodedSize(natural, limits.target, limits.maxPixels, limits.cover);
}

namespace decoders {

QImage scaledTo(const QImage& image, QSize size) {
    if (image.isNull() || image.size() == size) return image;
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Uses ceiling division on each axis and takes the larger result, so the reduced picture fits
// inside wanted. For example, 1000 x 600 into 300 x 300 gives fx = 4 and fy = 2, so the factor is
// 4 and the result is 250 x 150.
int reductionFactor(QSize natural, QSize wanted) {
    if (wanted.isEmpty()) return 1;
    const int fx = (natural.width() + wanted.width() - 1) / wanted.width();
    const int fy = (natural.height() + wanted.height() - 1) / wanted.height();
    return std::max({1, fx, fy});
}

// Output sides are rounded up so that a partial last block still gets a pixel: 10 pixels at factor
// 4 give 3. m_sums holds four running totals per output column for the band of rows being
// collected.
BoxReducer::BoxReducer(int width, int height, int factor)
    : m_width(width), m_height(height), m_factor(std::max(1, factor)),
      m_out((width + m_factor - 1) / m_factor, (height + m_factor - 1) / m_factor, QImage::Format_ARGB32_Premultiplied),
      m_sums(qsizetype(m_out.width()) * 4, 0) {
    m_out.fill(Qt::transparent);
}

// Rows past the declared height, or rows arriving after the output image failed to allocate, are
// ignored. A band is written after every factor rows and after the last row, even when that last
// band is short.
void BoxReducer::addRow(const quint32* row) {
    if (m_row >= m_height || m_out.isNull()) return;
    for (int x = 0; x < m_width; ++x) {
        const quint32 p = row[x];
        quint32* s = m_sums.data() + qsizetype(x / m_factor) * 4;
        s[0] += p >> 24;
        s[1] += (p >> 16) & 0xff;
        s[2] += (p >> 8) & 0xff;
        s[3] += p & 0xff;
    }
    ++m_row;
    if (m_row % m_factor == 0 || m_row == m_height) flush();
}

void BoxReducer::flush() {
    // The band being finished is the one holding the last added row, and rows counts its source
    // rows: height 10 at factor 4 ends with a band of 2. Edge columns divide by their real width
    // (10 wide gives 2 columns in the last block), so each partial block is averaged over its own
    // pixels only.
    const int outY = (m_row - 1) / m_factor;
    const int rows = m_row - outY * m_factor;
    auto* line = reinterpret_cast<quint32*>(m_out.scanLine(outY));
    for (int x = 0; x < m_out.width(); ++x) {
        const int columns = std::min(m_factor, m_width - x * m_factor);
        const quint32 n = quint32(rows * columns);
        quint32* s = m_sums.data() + qsizetype(x) * 4;
        line[x] = (s[0] / n) << 24 | (s[1] / n) << 16 | (s[2] / n) << 8 | (s[3] / n);
        s[0] = s[1] = s[2] = s[3] = 0;
    }
}

namespace {

// Delays of 10 ms and below, 0 included, become 100 ms, while 20 ms stays 20.
int frameDelay(int delay) {
    // As browsers do: very short delays (0 or 10 ms) play at 100 ms.
    return delay <= 10 ? 100 : delay;
}

// Frames of a Qt-readable animation (GIF, WebP), decoded one after another while playing.
class QtFrameSource : public FrameSource {
public:
    QtFrameSource(QByteArray bytes, QSize scaledSize, int maxFrames)
        : m_bytes(std::move(bytes)), m_scaledSize(scaledSize), m_maxFrames(maxFrames) {}

    // The first call opens the reader. After maxFrames frames, or once the reader yields no image,
    // the method returns nullopt until rewind restarts from the first frame.
    std::optional<AnimationFrame> next() override {
        if (!m_reader) rewind();
        if (m_read >= m_maxFrames) return std::nullopt;
        QImage image = m_reader->read();
        if (image.isNull()) return std::nullopt;
        ++m_read;
        return AnimationFrame{std::move(image), frameDelay(m_reader->nextImageDelay())};
    }

    // The reader is reset before the buffer is replaced because the reader reads from that buffer.
    // The new reader repeats the auto-transform and scaled size of the first decode.
    bool rewind() override {
        m_reader.reset();
        m_buffer = std::make_unique<QBuffer>();
        m_buffer->setData(m_bytes);
        m_buffer->open(QIODevice::ReadOnly);
        m_reader = std::make_unique<QImageReader>(m_buffer.get());
        m_reader->setAutoTransform(true);
        if (m_scaledSize.isValid()) m_reader->setScaledSize(m_scaledSize);
        m_read = 0;
        return true;
    }

private:
    // The whole file stays here so that every loop can decode the frames again.
    QByteArray m_bytes;
    QSize m_scaledSize;
    int m_maxFrames;
    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QImageReader> m_reader;
    int m_read = 0;
};

QString sizeText(QSize size) { return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()); }

}  // namespace

DecodedImage decodeWithQt(const QByteArray& bytes, const ImageHeaderInfo& header, const DecodeLimits& limits,
                          const Cancelled& cancelled) {
    DecodedImage result;
    result.decoder = QStringLiteral("qt");
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        result.error = QStringLiteral("no image reader recognises the data");
        return result;
    }
    // When the reader cannot tell the size, the header's width and height are used, clamped to 1e9
    // before the conversion to int.
    QSize raw = reader.size();
    if (!raw.isValid() && header.width && header.height)
        raw = QSize(int(std::min(*header.width, 1e9)), int(std::min(*header.height, 1e9)));
    if (!raw.isValid() || raw.isEmpty()) {
        result.error = QStringLiteral("the picture's size cannot be read");
        return result;
    }
    // Only JPEG is checked against maxSourcePixels; every other format must fit within maxPixels
    // at its stored size.
    const bool reducesWhileReading = reader.format() == "jpeg";
    const qint64 pixels = qint64(raw.width()) * raw.height();
    if (pixels > (reducesWhileReading ? limits.maxSourcePixels : limits.maxPixels)) {
        result.error = QStringLiteral("the picture (%1) is larger than the preview allows").arg(sizeText(raw));
        return result;
    }
    // With auto-transform, a 90° turn swaps the sides. naturalSize and out are in shown
    // orientation, but setScaledSize takes the stored orientation. For example, a stored 4000 x
    // 3000 picture shown as 3000 x 4000 fits an 800 x 800 target as 600 x 800, so the reader is
    // asked for 800 x 600.
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    result.naturalSize = turned ? raw.transposed() : raw;
    const QSize out = decodedSize(result.naturalSize, limits);
    const QSize outRaw = turned ? out.transposed() : out;
    if (outRaw != raw) reader.setScaledSize(outRaw);
    result.loopCount = reader.loopCount();

    const bool animated = reader.supportsAnimation() && (header.frames.value_or(0) > 1 || reader.imageCount() > 1);
    if (!animated) {
        QImage image = reader.read();
        if (image.isNull()) {
            result.error = reader.errorString();
            return result;
        }
        result.frames.append({std::move(image), 100});
        return result;
    }
    // When all frames at the output size fit both the cached-bytes limit and maxFrames, every
    // frame is decoded now and kept. For example, 50 frames of 400 x 300 take 50 × 480,000 =
    // 24,000,000 bytes. Otherwise only the first frame is decoded here, and the rest stream from a
    // QtFrameSource.
    const qint64 frameCount = std::max<qint64>({header.frames.value_or(1), qint64(reader.imageCount()), 1});
    const qint64 frameBytes = qint64(out.width()) * out.height() * 4;
    if (frameCount * frameBytes <= limits.maxCachedAnimationBytes && frameCount <= limits.maxFrames) {
        qint64 bytesKept = 0;
        // The limits are checked again per frame because more frames can be read than frameCount
        // announced. Cancellation is checked before each frame.
        while (result.frames.size() < limits.maxFrames && bytesKept + frameBytes <= limits.maxCachedAnimationBytes) {
            if (cancelled && cancelled()) {
                result.error = QStringLiteral("cancelled");
                return result;
            }
            QImage image = reader.read();
            if (image.isNull()) break;
            result.frames.append({std::move(image), frameDelay(reader.nextImageDelay())});
            bytesKept += frameBytes;
        }
        // A partly read animation is returned without error; an error is set only when not one
        // frame could be read.
        if (result.frames.isEmpty()) result.error = reader.errorString();
        return result;
    }
    // The source reads its own buffer, independently of reader, and gets the reduced size only
    // when it differs from the stored one. After its first frame is taken here, further calls to
    // next continue from the second frame.
    auto source = std::make_shared<QtFrameSource>(bytes, outRaw != raw ? outRaw : QSize(), limits.maxFrames);
    std::optional<AnimationFrame> first = source->next();
    if (!first) {
        result.error = QStringLiteral("the first frame cannot be decoded");
        return result;
    }
    result.frames.append(std::move(*first));
    result.stream = source;
    return result;
}

DecodedImage decodeSvg(const QByteArray& bytes, const DecodeLimits& limits) {
    DecodedImage result;
    result.decoder = QStringLiteral("qtsvg");
    QString error;
    const QByteArray clean = cleanSvg(bytes, &error);
    if (!error.isEmpty()) {
        result.error = error;
        return result;
    }
    QSvgRenderer renderer(clean);
    if (!renderer.isValid()) {
        result.error = QStringLiteral("the SVG document cannot be drawn");
        return result;
    }
    // Falls back from the document's own size to its viewBox, and then to 300 x 150.
    QSize natural = renderer.defaultSize();
    if (natural.isEmpty()) natural = renderer.viewBoxF().size().toSize();
    if (natural.isEmpty()) natural = QSize(300, 150);
    result.naturalSize = natural;
    // Drawn at twice the shown size (zooming in stays sharp), within its own budget.
    const QSize target = limits.target.isValid() && !limits.target.isEmpty() ? limits.target * 2 : QSize();
    // Doubles natural and fits it into twice the target, with at most 16 million pixels. For
    // example, with a 400 x 400 target, a 100 x 100 SVG draws at 200 x 200, and a 1000 x 500 one
    // draws at 800 x 400.
    const QSize out = decodedSize(natural * 2, target, std::min<qint64>(limits.maxPixels, 16'000'000));
    QImage image(out, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        result.error = QStringLiteral("out of memory");
        return result;
    }
    image.fill(Qt::transparent);
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(out)));
    painter.end();
    result.frames.append({std::move(image), 100});
    return result;
}

}  // namespace decoders

// Copies the SVG through an XML reader and writer. It drops script and foreignObject elements with
// all their content, every attribute whose local name starts with "on" in any case, and href
// values that are neither #fragments nor data: URLs. DTDs, entity references, comments and
// processing instructions are not written. On malformed XML, nesting beyond 256 levels, more than
// 200,000 elements or no element at all, it returns an empty array and sets error; on success it
// clears error.
QByteArray cleanSvg(const QByteArray& bytes, QString* error) {
    constexpr int kMaxDepth = 256;
    constexpr int kMaxElements = 200'000;
    QXmlStreamReader reader(bytes);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    int depth = 0, elements = 0;
    int skipFrom = 0;   // the depth of a dropped element while inside it
    const auto fail = [&](const QString& message) {
        if (error) *error = message;
        return QByteArray();
    };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (++depth > kMaxDepth) return fail(QStringLiteral("the SVG document nests too deeply"));
            if (++elements > kMaxElements) return fail(QStringLiteral("the SVG document has too many elements"));
            // Inside a dropped element, depth and the element count still advance, so its end tag
            // can be matched and both limits still hold.
            if (skipFrom) break;
            const QStringView name = reader.name();
            if (name == u"script" || name == u"foreignObject") {
                skipFrom = depth;
                break;
            }
            writer.writeStartElement(reader.qualifiedName().toString());
            for (const QXmlStreamNamespaceDeclaration& ns : reader.namespaceDeclarations()) {
                if (ns.prefix().isEmpty())
                    writer.writeDefaultNamespace(ns.namespaceUri().toString());
                else
                    writer.writeNamespace(ns.namespaceUri().toString(), ns.prefix().toString());
            }
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                const QString local = attribute.name().toString().toLower();
                if (local.startsWith(u"on")) continue;
                if (local == u"href") {
                    const QString value = attribute.value().trimmed().toString();
                    if (!value.startsWith(u'#') && !value.startsWith(u"data:", Qt::CaseInsensitive)) continue;
                }
                writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            // Only the end tag at skipFrom's depth closes the dropped element; deeper end tags
            // inside it are just counted off.
            if (!skipFrom) writer.writeEndElement();
            else if (depth == skipFrom) skipFrom = 0;
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (skipFrom) break;
            if (reader.isCDATA()) writer.writeCDATA(reader.text().toString());
            else writer.writeCharacters(reader.text().toString());
            break;
        default:   // DTD, entity references left unresolved, comments, processing instructions
            break;
        }
    }
    if (reader.hasError()) return fail(QStringLiteral("the SVG document is not well-formed: %1").arg(reader.errorString()));
    if (elements == 0) return fail(QStringLiteral("the SVG document is empty"));
    if (error) error->clear();
    return out;
}

DecodedImage decodeImage(const QByteArray& bytes, const ImageHeaderInfo& header, const DecodeHints& hints,
                         const DecodeLimits& limits, const std::function<bool()>& cancelled) {
    using namespace decoders;
    if (bytes.isEmpty()) {
        DecodedImage empty;
        empty.error = hints.tiff ? QStringLiteral("无法读取 TIFF 文件内容。") : QStringLiteral("the file is empty");
        return empty;
    }
    const QString& format = header.format;
    // A TIFF hint is overruled only by a detected SVG header.
    const bool tiff = format == u"TIFF" || format == u"BigTIFF" || (hints.tiff && format != u"SVG");
    if (tiff) {
        DecodedImage result = decodeTiff(bytes, limits, cancelled);
        // Cancellation returns at once, without the Qt fallback. If Qt then succeeds, the TIFF
        // error becomes its warning; if Qt also fails, the TIFF error is the one reported, not
        // Qt's.
        if (result.ok() || result.error == u"cancelled") return result;
        // As a second opinion, Qt's own TIFF reader.
        qWarning().noquote() << "[Preview] TIFF image conversion failed:" << result.error;
        DecodedImage second = decodeWithQt(bytes, header, limits, cancelled);
        if (second.ok()) second.warning = result.error;
        else second.error = result.error;
        return second;
    }
    const bool heif = format == u"HEIF" || format == u"AVIF" || format == u"AVIF Sequence" || hints.heif;
    if (heif) {
        DecodedImage result = decodeHeif(bytes, limits);
        if (result.ok()) return result;
        qWarning().noquote() << "[Preview] HEIC image conversion failed:" << result.error;
        DecodedImage second = decodeWithQt(bytes, header, limits, cancelled);
        if (second.ok()) second.warning = result.error;
        else second.error = result.error;
        return second;
    }
    // A file named .svg whose tag was not found in the first bytes is still given to QtSvg.
    if (format == u"SVG" || (hints.svg && header.note == u"暂未识别图片头结构")) return decodeSvg(bytes, limits);
    if (format == u"APNG") {
        DecodedImage result = decodeApng(bytes, limits, cancelled);
        if (result.ok() || result.error == u"cancelled") return result;
        qWarning().noquote() << "[Preview] APNG frames cannot be assembled, showing the default picture:" << result.error;
    }
    // An APNG whose frames failed above also reaches this check, so a large one is read by the row
    // reader and shown as its default picture.
    if ((format == u"PNG" || format == u"APNG") && header.width && header.height &&
        *header.width * *header.height > double(limits.maxPixels))
        return decodePngRows(bytes, limits, cancelled);
    return decodeWithQt(bytes, header, limits, cancelled);
}

}  // namespace lumova::preview
