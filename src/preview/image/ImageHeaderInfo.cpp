/*
 * Identifies a picture from its first bytes and reads what its header says: format, width, height,
 * bit depth, colour model, frame or image count, and a note. inspectImageHeader tries each format
 * inspector in a fixed order, and the first one that claims the bytes wins. Every inspector reads
 * through the bounds-checked Bytes view, so truncated or hostile input yields missing fields
 * rather than reads past the end. The ISO media inspector walks boxes with walkBoxes and searches
 * them with findIspe under a shared work budget. items() and toJson() then turn the collected
 * fields into labelled rows or a JSON object.
 */
#include "ImageHeaderInfo.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <functional>

namespace lumova::preview {

namespace {

// Bounds-checked reads over a byte span. Every read answers 0 (or "") outside the span, so no
// input can make an inspector read past the end; callers check has() where a missing field must
// change the answer.
class Bytes {
public:
    // Only a pointer and a length are kept, so the viewed bytes must outlive this object.
    explicit Bytes(QByteArrayView bytes) : m_data(reinterpret_cast<const quint8*>(bytes.data())), m_size(bytes.size()) {}

    qint64 size() const { return m_size; }
    bool has(qint64 pos, qint64 count) const {
        // Written as count <= size - pos rather than pos + count <= size so a huge count cannot
        // overflow. An empty read at pos == size is allowed.
        return pos >= 0 && count >= 0 && pos <= m_size && count <= m_size - pos;
    }
    quint8 u8(qint64 pos) const { return has(pos, 1) ? m_data[pos] : 0; }
    // The bytes are promoted to int before the shift, and the result is cut back to 16 bits.
    quint16 be16(qint64 pos) const { return has(pos, 2) ? quint16(m_data[pos] << 8 | m_data[pos + 1]) : 0; }
    quint16 le16(qint64 pos) const { return has(pos, 2) ? quint16(m_data[pos + 1] << 8 | m_data[pos]) : 0; }
    quint32 be32(qint64 pos) const {
        return has(pos, 4) ? quint32(m_data[pos]) << 24 | quint32(m_data[pos + 1]) << 16 |
                                 quint32(m_data[pos + 2]) << 8 | quint32(m_data[pos + 3])
                           : 0;
    }
    quint32 le32(qint64 pos) const {
        return has(pos, 4) ? quint32(m_data[pos + 3]) << 24 | quint32(m_data[pos + 2]) << 16 |
                                 quint32(m_data[pos + 1]) << 8 | quint32(m_data[pos])
                           : 0;
    }
    quint32 le24(qint64 pos) const {
        return has(pos, 3) ? quint32(m_data[pos + 2]) << 16 | quint32(m_data[pos + 1]) << 8 | quint32(m_data[pos]) : 0;
    }
    quint16 u16(qint64 pos, bool bigEndian) const { return bigEndian ? be16(pos) : le16(pos); }
    quint32 u32(qint64 pos, bool bigEndian) const { return bigEndian ? be32(pos) : le32(pos); }
    // Two u32 halves in file order.
    quint64 u64(qint64 pos, bool bigEndian) const {
        if (!has(pos, 8)) return 0;
        // Big-endian bytes 00 00 00 01 00 00 00 02 give first=1 and second=2, so the result is
        // 0x0000000100000002. In little-endian order the first half read is the low half.
        const quint64 first = u32(pos, bigEndian), second = u32(pos + 4, bigEndian);
        return bigEndian ? first << 32 | second : second << 32 | first;
    }
    // A four-character code; empty when it would run past the end.
    QString fourcc(qint64 pos) const {
        // Latin-1 maps every byte to exactly one QChar, so a non-empty answer always has four
        // characters.
        return has(pos, 4) ? QString::fromLatin1(reinterpret_cast<const char*>(m_data + pos), 4) : QString();
    }
    bool startsWith(QByteArrayView prefix) const { return view().startsWith(prefix); }
    // The has() check comes first because sliced() must not be asked for a range outside the view.
    bool matches(qint64 pos, QByteArrayView text) const { return has(pos, text.size()) && view().sliced(pos, text.size()) == text; }
    QByteArrayView view() const { return QByteArrayView(reinterpret_cast<const char*>(m_data), m_size); }
    QString latin1(qint64 from, qint64 to) const {
        // Both ends are clamped and `to` is never below `from`. On a 100-byte span, (30, 20)
        // becomes (30, 30), which gives an empty string.
        from = std::clamp<qint64>(from, 0, m_size);
        to = std::clamp<qint64>(to, from, m_size);
        return QString::fromLatin1(reinterpret_cast<const char*>(m_data + from), to - from);
    }

private:
    const quint8* m_data;
    qint64 m_size;
};

QString bits(qint64 n) { return QStringLiteral("%1 bit").arg(n); }

QString numberText(double v) {
    // Whole numbers without decimals; others as JavaScript would print them (shortest form).
    if (std::isfinite(v) && v == std::floor(v) && std::abs(v) < 1e15) return QString::number(qint64(v));
    // Fractions and very large values use up to 15 significant digits: 12.5 gives "12.5".
    return QString::number(v, 'g', 15);
}

// --- PNG ---------------------------------------------------------------------------------------

QString pngColor(int type) {
    // The colour type byte of the IHDR chunk. Types 1 and 5, and all others, are reported with
    // their number.
    switch (type) {
    case 0: return QStringLiteral("Grayscale");
    case 2: return QStringLiteral("Truecolor");
    case 3: return QStringLiteral("Indexed color");
    case 4: return QStringLiteral("Grayscale + alpha");
    case 6: return QStringLiteral("Truecolor + alpha");
    default: return QStringLiteral("Unknown (%1)").arg(type);
    }
}

// --- JPEG --------------------------------------------------------------------------------------

bool isStartOfFrame(quint8 marker) {
    // SOF markers run from C0 to CF, except C4, C8 and CC, which are other segment types in the
    // JPEG standard.
    return (marker >= 0xC0 && marker <= 0xC3) || (marker >= 0xC5 && marker <= 0xC7) ||
           (marker >= 0xC9 && marker <= 0xCB) || (marker >= 0xCD && marker <= 0xCF);
}

QString jpegColor(int components) {
    switch (components) {
    case 1: return QStringLiteral("Grayscale");
    case 4: return QStringLiteral("CMYK");
    // Three components, the usual colour case, falls here and reads "3 component".
    default: return QStringLiteral("%1 component").arg(components);
    }
}

// --- ISO base media boxes ------------------------------------------------------------------------

struct Box {
    QString type;
    // Offset of the box's size field.
    qint64 start = 0;
    // First byte after the 8- or 16-byte header.
    qint64 dataStart = 0;
    // Exclusive end of the box.
    qint64 end = 0;
};

// Cap on the boxes one walkBoxes call returns.
constexpr int kMaxBoxesPerWalk = 512;
// Total boxes one findIspe search may visit, across all nesting levels.
constexpr int kMaxBoxesPerSearch = 4096;
// Deepest nesting findIspe will descend into.
constexpr int kMaxBoxDepth = 16;

// A type made of any other character ends the walk, because the data there is not taken for a box.
bool isBoxTypeChar(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ' ||
           c == u'_' || c == u'-';
}

// The boxes of [from, to). `budget` (shared by a whole search) bounds the total work.
QList<Box> walkBoxes(const Bytes& b, qint64 from, qint64 to, int* budget = nullptr) {
    QList<Box> boxes;
    qint64 pos = from;
    // The walk stops at the per-walk cap, when fewer than 8 header bytes remain before `to`, or
    // when the shared budget runs out.
    while (boxes.size() < kMaxBoxesPerWalk && pos + 8 <= to && (!budget || *budget > 0)) {
        const quint32 size32 = b.be32(pos);
        const QString type = b.fourcc(pos + 4);
        if (type.size() != 4 || !std::all_of(type.begin(), type.end(), isBoxTypeChar)) break;
        qint64 header = 8;
        qint64 size = size32;
        // Size 1 means a 64-bit size follows. A non-zero high word is taken as reaching to `to`.
        // With fewer than 16 bytes, size stays 1 against an 8-byte header and the check below ends
        // the walk.
        if (size32 == 1) {
            if (pos + 16 <= to) {
                const quint32 high = b.be32(pos + 8), low = b.be32(pos + 12);
                size = high != 0 ? to - pos : qint64(low);
                header = 16;
            }
        } else if (size32 == 0) {
            // Size 0 means the box extends to the end of the range.
            size = to - pos;
        }
        // A size below the header length also rules out a zero-length box, which would never
        // advance `pos`. For example, at pos 0 with to=100 and size32=40 of type "ftyp", the box
        // is {ftyp, 0, 8, 40} and the next box starts at 40.
        if (size < header || size > to - pos) break;
        boxes.append(Box{type, pos, pos + header, pos + size});
        if (budget) --*budget;
        pos += size;
    }
    return boxes;
}

std::optional<Box> findIspe(const Bytes& b, qint64 from, qint64 to, int depth, int* budget) {
    static const QStringList containers = {QStringLiteral("meta"), QStringLiteral("iprp"), QStringLiteral("ipco"),
                                           QStringLiteral("moov"), QStringLiteral("trak"), QStringLiteral("mdia"),
                                           QStringLiteral("minf"), QStringLiteral("stbl")};
    // Depth counts from 0 at the top level, so at most 17 levels are visited.
    if (depth > kMaxBoxDepth) return std::nullopt;
    // Depth-first and in file order, so the first ispe found anywhere is returned.
    for (const Box& box : walkBoxes(b, from, to, budget)) {
        if (box.type == u"ispe") return box;
        if (containers.contains(box.type)) {
            // meta carries 4 bytes of version and flags before its child boxes.
            const qint64 childStart = box.type == u"meta" ? box.dataStart + 4 : box.dataStart;
            // A meta box shorter than those 4 bytes has no children to search.
            if (childStart > box.end) continue;
            if (auto found = findIspe(b, childStart, box.end, depth + 1, budget)) return found;
        }
    }
    return std::nullopt;
}

bool isWordChar(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

bool containsWord(const QString& text, const QString& word) {
    // Every occurrence is tried, so a later whole-word match still counts after an earlier
    // embedded one.
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        const bool startOk = at == 0 || !isWordChar(text.at(at - 1));
        const qsizetype after = at + word.size();
        // For example, "heic" matches in "mif1 heic" but not in "xheic" or "heic2".
        const bool endOk = after >= text.size() || !isWordChar(text.at(after));
        if (startOk && endOk) return true;
    }
    return false;
}

// --- TIFF --------------------------------------------------------------------------------------

// Bytes per value of a TIFF field type; 2 for types this reader does not know (read as SHORT).
int tiffTypeSize(int type) {
    // Unknown types fall back to 2 bytes, so the value is read as a SHORT.
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;      // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: return 2;                      // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4;    // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: return 8;            // RATIONAL, SRATIONAL, DOUBLE
    case 16: case 17: case 18: return 8;           // LONG8, SLONG8, IFD8 (BigTIFF)
    default: return 2;
    }
}

// Values of the TIFF Compression tag (259). Unlisted codes are shown by number.
QString tiffCompression(quint64 value) {
    switch (value) {
    case 1: return QStringLiteral("Uncompressed");
    case 3: return QStringLiteral("CCITT Group 3");
    case 4: return QStringLiteral("CCITT Group 4");
    case 5: return QStringLiteral("LZW");
    case 6: return QStringLiteral("Old JPEG");
    case 7: return QStringLiteral("JPEG");
    case 8: return QStringLiteral("Deflate");
    case 32773: return QStringLiteral("PackBits");
    default: return QStringLiteral("Compression %1").arg(value);
    }
}

// --- SVG ---------------------------------------------------------------------------------------

bool isSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

// The attributes of one start tag's text (after the element name), lower-cased names.
QHash<QString, QString> tagAttributes(QStringView tag) {
    // Names are lower-cased and values kept as written. For example, ` width="24px" Height=10
    // viewBox='0 0 24 24'` gives width→"24px", height→"10" and viewbox→"0 0 24 24".
    QHash<QString, QString> attributes;
    qsizetype i = 0;
    const qsizetype n = tag.size();
    while (i < n) {
        while (i < n && (isSpace(tag[i]) || tag[i] == u'/')) ++i;
        const qsizetype nameStart = i;
        while (i < n && !isSpace(tag[i]) && tag[i] != u'=' && tag[i] != u'>' && tag[i] != u'/') ++i;
        // Lower-casing lets callers look up "viewbox" whatever case the document used.
        const QString name = tag.sliced(nameStart, i - nameStart).toString().toLower();
        while (i < n && isSpace(tag[i])) ++i;
        QString value;
        if (i < n && tag[i] == u'=') {
            ++i;
            while (i < n && isSpace(tag[i])) ++i;
            // An unterminated quote takes the rest of the text as the value.
            if (i < n && (tag[i] == u'"' || tag[i] == u'\'')) {
                const QChar quote = tag[i++];
                const qsizetype valueStart = i;
                while (i < n && tag[i] != quote) ++i;
                value = tag.sliced(valueStart, i - valueStart).toString();
                // Steps over the closing quote only when there is one.
                if (i < n) ++i;
            } else {
                // An unquoted value ends at whitespace or '>'.
                const qsizetype valueStart = i;
                while (i < n && !isSpace(tag[i]) && tag[i] != u'>') ++i;
                value = tag.sliced(valueStart, i - valueStart).toString();
            }
        }
        if (name.isEmpty()) {
            // A character such as a lone '=' or '>' leaves the name empty, and stepping over it
            // guarantees the loop advances.
            if (i < n) ++i;   // a stray character: step over it
            continue;
        }
        // Of duplicate attributes, the first one wins.
        if (!attributes.contains(name)) attributes.insert(name, value);
    }
    return attributes;
}

// The leading number of a length ("24px" → 24): its run of digits and points.
std::optional<double> leadingNumber(const QString& value) {
    // Only digits and points count, with no sign or exponent. "1.5em" gives 1.5, "100%" gives 100,
    // and "-5", "" and "1.2.3" give nullopt because the run fails to parse.
    const QString trimmed = value.trimmed();
    qsizetype end = 0;
    while (end < trimmed.size() && (trimmed[end].isDigit() || trimmed[end] == u'.')) ++end;
    bool ok = false;
    const double v = trimmed.left(end).toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

// --- ImageHeaderInfo ---------------------------------------------------------------------------

QString dimensionText(double width, double height) {
    // For example, (1920, 1080) gives "1920 x 1080px".
    return QStringLiteral("%1 x %2px").arg(numberText(width), numberText(height));
}

// Rows come in a fixed order. The format row is always present, and each other row appears only
// when its field is set.
QList<ImageHeaderInfo::Item> ImageHeaderInfo::items() const {
    QList<Item> out;
    out.append({QStringLiteral("格式"), format});
    // A size row needs both values and neither may be zero. toJson keeps a zero size.
    if (width && height && *width != 0 && *height != 0)
        out.append({QStringLiteral("尺寸"), dimensionText(*width, *height)});
    if (!bitDepth.isEmpty()) out.append({QStringLiteral("位深"), bitDepth});
    if (!color.isEmpty()) out.append({QStringLiteral("颜色"), color});
    if (frames) out.append({QStringLiteral("帧"), QString::number(*frames)});
    if (count) out.append({QStringLiteral("图像"), QString::number(*count)});
    if (!note.isEmpty()) out.append({QStringLiteral("说明"), note});
    return out;
}

QJsonObject ImageHeaderInfo::toJson() const {
    QJsonObject o{{QStringLiteral("format"), format}};
    if (width) o.insert(QStringLiteral("width"), *width);
    if (height) o.insert(QStringLiteral("height"), *height);
    if (!bitDepth.isEmpty()) o.insert(QStringLiteral("bitDepth"), bitDepth);
    if (!color.isEmpty()) o.insert(QStringLiteral("color"), color);
    // JSON numbers are doubles, so the counts are converted explicitly.
    if (frames) o.insert(QStringLiteral("frames"), double(*frames));
    if (count) o.insert(QStringLiteral("count"), double(*count));
    if (!note.isEmpty()) o.insert(QStringLiteral("note"), note);
    return o;
}

// Order of preference: upper-cased extension, then MIME type, then the name's own suffix as
// written, then "image". A name ending in a dot, such as "a.", falls through to "image".
QString fallbackFormatLabel(const PreviewFile& file) {
    if (!file.extension().isEmpty()) return file.extension().toUpper();
    if (!file.mimeType().isEmpty()) return file.mimeType();
    const qsizetype dot = file.name().lastIndexOf(u'.');
    if (dot >= 0 && dot + 1 < file.name().size()) return file.name().mid(dot + 1);
    return QStringLiteral("image");
}

ImageHeaderInfo inspectImageHeader(QByteArrayView bytes, const QString& fallbackLabel) {
    // No bytes: the fallback label with a note and no other fields.
    if (bytes.isEmpty()) return {fallbackLabel, {}, {}, {}, {}, {}, {}, QStringLiteral("无法读取本地头信息")};
    using Inspector = std::optional<ImageHeaderInfo> (*)(QByteArrayView);
    // The first inspector that returns a value wins, so this order decides the answer for input
    // that more than one would accept. The ICO test only needs two zero bytes and a type of 1 or
    // 2, and SVG searches free text, so both come late.
    static constexpr Inspector inspectors[] = {inspectPng, inspectJpeg, inspectGif, inspectWebp, inspectIsoMedia,
                                               inspectBmp, inspectIco,  inspectTiff, inspectSvg};
    for (Inspector inspect : inspectors)
        if (auto info = inspect(bytes)) return *info;
    // No inspector claimed the bytes: the fallback label with a note.
    return {fallbackLabel, {}, {}, {}, {}, {}, {}, QStringLiteral("暂未识别图片头结构")};
}

std::optional<ImageHeaderInfo> inspectPng(QByteArrayView bytes) {
    const Bytes b(bytes);
    // 33 bytes is the 8-byte signature plus the IHDR chunk (length, type, 13 data bytes, CRC).
    // Width sits at 16, height at 20, bit depth at 24 and colour type at 25.
    if (b.size() < 33 || !b.startsWith("\x89PNG\r\n\x1a\n")) return std::nullopt;
    ImageHeaderInfo info;
    info.width = b.be32(16);
    info.height = b.be32(20);
    info.bitDepth = bits(b.u8(24));
    info.color = pngColor(b.u8(25));
    qint64 animationControls = 0;
    // Each chunk takes 12 bytes plus its data length (length, type, data, CRC). The walk ends when
    // fewer than 12 bytes remain, so a truncated file counts only the fcTL chunks it holds.
    for (qint64 pos = 8; b.size() - pos >= 12;) {
        if (b.fourcc(pos + 4) == u"fcTL") ++animationControls;
        pos += 12 + qint64(b.be32(pos));
    }
    if (animationControls > 0) {
        info.format = QStringLiteral("APNG");
        info.frames = animationControls;
    } else {
        info.format = QStringLiteral("PNG");
    }
    return info;
}

std::optional<ImageHeaderInfo> inspectJpeg(QByteArrayView bytes) {
    const Bytes b(bytes);
    // FF D8 is the JPEG start-of-image marker.
    if (b.size() < 4 || b.u8(0) != 0xFF || b.u8(1) != 0xD8) return std::nullopt;
    ImageHeaderInfo info;
    info.format = QStringLiteral("JPEG");
    qint64 pos = 2;
    // The scan stops while enough bytes remain for a marker and the SOF fields read below.
    while (pos + 9 < b.size()) {
        if (b.u8(pos) != 0xFF) {
            ++pos;   // resynchronise
            continue;
        }
        // Fill bytes (any run of FF) may stand before a marker.
        while (pos < b.size() && b.u8(pos) == 0xFF) ++pos;
        const quint8 marker = b.u8(pos);
        ++pos;
        // EOI ends the image and SOS starts entropy-coded data, so no header segment is looked for
        // past either.
        if (marker == 0xD9 || marker == 0xDA || b.size() - pos < 2) break;
        const qint64 length = b.be16(pos);
        // The length includes its own two bytes, so a value below 2 cannot be a segment.
        if (length < 2 || length > b.size() - pos) break;
        if (isStartOfFrame(marker)) {
            // SOF layout after the marker: length (2), precision (1), height (2), width (2),
            // component count (1), hence offsets 2, 3, 5 and 7.
            info.height = b.be16(pos + 3);
            info.width = b.be16(pos + 5);
            info.bitDepth = bits(b.u8(pos + 2));
            info.color = jpegColor(b.u8(pos + 7));
            return info;
        }
        // Skips the whole segment, length field included.
        pos += length;
    }
    // No SOF before the scan or the end: the format is still JPEG, with a note instead of a size.
    info.note = QStringLiteral("未在头部扫描到 SOF 尺寸段");
    return info;
}

qint64 countGifFrames(QByteArrayView bytes) {
    const Bytes b(bytes);
    if (b.size() < 13) return 1;
    const auto colorTableBytes = [](quint8 packed) -> qint64 {
        // Bit 0x80 flags a colour table of 3 × 2^(n+1) bytes. For example, packed 0xF7 gives 3 ×
        // 256 = 768.
        return (packed & 0x80) ? 3 * (qint64(1) << ((packed & 7) + 1)) : 0;
    };
    // Steps over data sub-blocks (a length byte, then that many bytes; a zero length ends them).
    // False when they run past the end.
    const auto skipSubBlocks = [&b](qint64& pos) {
        while (b.has(pos, 1)) {
            const quint8 length = b.u8(pos);
            pos += 1 + length;
            if (length == 0) return true;
        }
        return false;
    };
    // Data starts after the 6-byte signature, the 7-byte logical screen descriptor and any global
    // colour table.
    qint64 pos = 13 + colorTableBytes(b.u8(10));
    qint64 frames = 0;
    while (b.has(pos, 1)) {
        const quint8 introducer = b.u8(pos);
        if (introducer == 0x21) {   // extension: label, then sub-blocks
            // Skips the introducer and the label byte.
            pos += 2;
            if (!skipSubBlocks(pos)) break;
        } else if (introducer == 0x2C) {   // image descriptor, local colour table, LZW code size
            if (!b.has(pos, 10)) break;
            ++frames;
            // A 10-byte image descriptor (local table flag in byte 9), then any local table, then
            // the one-byte LZW minimum code size.
            pos += 10 + colorTableBytes(b.u8(pos + 9)) + 1;
            if (!skipSubBlocks(pos)) break;
        } else {
            break;   // the trailer (3B) or something that is not a GIF block
        }
    }
    // A file with no complete image descriptor still counts as one frame.
    return std::max<qint64>(frames, 1);
}

std::optional<ImageHeaderInfo> inspectGif(QByteArrayView bytes) {
    const Bytes b(bytes);
    if (!b.startsWith("GIF87a") && !b.startsWith("GIF89a")) return std::nullopt;
    ImageHeaderInfo info;
    // The format label is the signature text itself, "GIF87a" or "GIF89a".
    info.format = QString::fromLatin1(bytes.first(6));
    info.width = b.le16(6);
    info.height = b.le16(8);
    const quint8 packed = b.u8(10);
    // The low three bits plus one: a value of 7 gives "8 bit".
    info.bitDepth = bits((packed & 7) + 1);
    info.color = (packed & 0x80) ? QStringLiteral("Global color table") : QStringLiteral("No global color table");
    info.frames = countGifFrames(bytes);
    return info;
}

std::optional<ImageHeaderInfo> inspectWebp(QByteArrayView bytes) {
    const Bytes b(bytes);
    // The RIFF size field at 4 is not used.
    if (b.size() < 16 || !b.matches(0, "RIFF") || !b.matches(8, "WEBP")) return std::nullopt;
    ImageHeaderInfo info;
    info.format = QStringLiteral("WebP");
    const QString code = b.fourcc(12);
    // Extended format: flags at 20, then canvas width−1 and height−1 as 24-bit values at 24 and
    // 27.
    if (code == u"VP8X" && b.size() >= 30) {
        const quint8 flags = b.u8(20);
        info.width = 1 + double(b.le24(24));
        info.height = 1 + double(b.le24(27));
        if (flags & 0x02) {
            qint64 frames = 0;
            // Chunks are walked from the VP8X chunk on. Each takes 8 header bytes plus its data,
            // padded to an even length.
            for (qint64 pos = 12; b.has(pos, 8);) {
                if (b.fourcc(pos) == u"ANMF") ++frames;
                const qint64 size = b.le32(pos + 4);
                pos += 8 + size + (size & 1);
            }
            info.frames = std::max<qint64>(frames, 1);
        }
        // Flag 0x10 marks alpha.
        if (flags & 0x10) info.color = QStringLiteral("Alpha");
    } else if (code == u"VP8 " && b.size() >= 30 && b.u8(23) == 0x9D && b.u8(24) == 0x01 && b.u8(25) == 0x2A) {
        info.width = b.le16(26) & 0x3FFF;
        info.height = b.le16(28) & 0x3FFF;
    } else if (code == u"VP8L" && b.size() >= 25) {
        // Lossless VP8L packs width−1 and height−1 as 14 bits each across bytes 21 to 24. For
        // example, b0=0xFF and b1=0x3F give a width of 1 + 63×256 + 255 = 16384.
        const int b0 = b.u8(21), b1 = b.u8(22), b2 = b.u8(23), b3 = b.u8(24);
        info.width = 1 + ((b1 & 0x3F) * 256 + b0);
        info.height = 1 + ((b3 & 0x0F) * 1024 + b2 * 4 + (b1 & 0xC0) / 64);
        info.color = QStringLiteral("Lossless");
    } else {
        info.note = QStringLiteral("未知 %1 头").arg(code.isEmpty() ? QStringLiteral("chunk") : code);
    }
    return info;
}

std::optional<ImageHeaderInfo> inspectIsoMedia(QByteArrayView bytes) {
    const Bytes b(bytes);
    std::optional<Box> ftyp;
    // Only top-level boxes are searched here, with no shared budget, under the per-walk cap.
    for (const Box& box : walkBoxes(b, 0, b.size())) {
        if (box.type == u"ftyp") {
            ftyp = box;
            break;
        }
    }
    if (!ftyp) return std::nullopt;
    // The major brand needs 4 bytes inside ftyp. The minor version follows it, and the compatible
    // brands start at offset 8.
    const QString major = ftyp->dataStart + 4 <= ftyp->end ? b.fourcc(ftyp->dataStart) : QString();
    // The compatible brands are read as one Latin-1 string running to the end of ftyp.
    const QString compatible = b.latin1(ftyp->dataStart + 8, ftyp->end);
    const QString brands = major + u' ' + compatible;
    static const QStringList known = {QStringLiteral("avif"), QStringLiteral("avis"), QStringLiteral("mif1"),
                                      QStringLiteral("msf1"), QStringLiteral("heic"), QStringLiteral("heix"),
                                      QStringLiteral("hevc"), QStringLiteral("hevx")};
    // One known brand must appear as a whole word in "major compatible…". Otherwise the file is
    // left to the later inspectors.
    if (!std::any_of(known.begin(), known.end(), [&](const QString& brand) { return containsWord(brands, brand); }))
        return std::nullopt;

    ImageHeaderInfo info;
    const bool hevcMajor = major.startsWith(u"hei") || major == u"hevc" || major == u"hevx";
    // A sequence brand wins first. Next comes AVIF, whose compatible-list form counts only when
    // the major brand is not HEVC. For example, major "mif1" with "avif" listed gives AVIF, while
    // major "heic" with "avif" listed gives HEIF.
    if (major == u"avis" || compatible.contains(u"avis"))
        info.format = QStringLiteral("AVIF Sequence");
    else if (major == u"avif" || (!hevcMajor && compatible.contains(u"avif")))
        info.format = QStringLiteral("AVIF");
    else   // HEVC brands, and the generic HEIF brands (mif1, msf1) without an AVIF brand
        info.format = QStringLiteral("HEIF");

    // One budget is shared across the whole recursive search, so deep or wide box trees stay
    // bounded.
    int budget = kMaxBoxesPerSearch;
    // ispe holds 4 bytes of version and flags, then 32-bit width and height, so 12 data bytes are
    // needed.
    if (auto ispe = findIspe(b, 0, b.size(), 0, &budget); ispe && ispe->end - ispe->dataStart >= 12) {
        info.width = b.be32(ispe->dataStart + 4);
        info.height = b.be32(ispe->dataStart + 8);
    }
    info.note = QStringLiteral("brand %1").arg(major);
    if (!compatible.trimmed().isEmpty()) {
        QStringList groups;
        // At most six 4-character groups are shown. Groups that trim to empty are skipped.
        for (qsizetype at = 0; at < compatible.size() && groups.size() < 6; at += 4) {
            const QString group = compatible.mid(at, 4).trimmed();
            if (!group.isEmpty()) groups.append(group);
        }
        info.note += QStringLiteral(" · ") + groups.join(QStringLiteral(", "));
    }
    return info;
}

std::optional<ImageHeaderInfo> inspectBmp(QByteArrayView bytes) {
    const Bytes b(bytes);
    // 30 bytes reaches the bit count at 28 of the common info header.
    if (b.size() < 30 || !b.startsWith("BM")) return std::nullopt;
    ImageHeaderInfo info;
    info.format = QStringLiteral("BMP");
    const quint32 dibSize = b.le32(14);
    // A DIB header below 12 bytes has no size fields, so only a note is set.
    if (dibSize < 12) {
        info.note = QStringLiteral("DIB header 太短");
    } else if (dibSize == 12) {   // OS/2 BITMAPCOREHEADER: 16-bit sizes
        info.width = b.le16(18);
        info.height = b.le16(20);
        info.bitDepth = bits(b.le16(24));
    } else {
        // Width is read as signed 32-bit.
        info.width = qint32(b.le32(18));
        info.height = std::abs(qint64(qint32(b.le32(22))));   // negative: stored top-down
        info.bitDepth = bits(b.le16(28));
    }
    return info;
}

// Two zero reserved bytes, then type 1 (icon) or 2 (cursor), then the image count.
std::optional<ImageHeaderInfo> inspectIco(QByteArrayView bytes) {
    const Bytes b(bytes);
    if (b.size() < 6 || b.le16(0) != 0) return std::nullopt;
    const quint16 type = b.le16(2);
    if (type != 1 && type != 2) return std::nullopt;
    const qint64 count = b.le16(4);
    ImageHeaderInfo info;
    info.count = count;
    // With no images, or a directory of 16-byte entries that does not fit, the count is kept under
    // a generic label.
    if (count < 1 || b.size() < 6 + count * 16) {
        info.format = QStringLiteral("ICO/CUR");
        return info;
    }
    info.format = type == 1 ? QStringLiteral("ICO") : QStringLiteral("CUR");
    // The first directory entry stores width and height in one byte each, where 0 stands for 256.
    info.width = b.u8(6) == 0 ? 256 : b.u8(6);
    info.height = b.u8(7) == 0 ? 256 : b.u8(7);
    // The entry's bit count sits at 12, after the planes field at 10.
    if (type == 1) info.bitDepth = bits(b.le16(12));   // for cursors this field is the hotspot
    return info;
}

std::optional<ImageHeaderInfo> inspectTiff(QByteArrayView bytes) {
    const Bytes b(bytes);
    if (b.size() < 8) return std::nullopt;
    bool big = false;
    // The byte order is named by its mark: "MM" is big-endian and "II" little-endian.
    if (b.startsWith("MM")) big = true;
    else if (!b.startsWith("II")) return std::nullopt;
    const bool bigEndian = big;
    const quint16 magic = b.u16(2, bigEndian);
    // 42 is classic TIFF and 43 BigTIFF.
    if (magic != 42 && magic != 43) return std::nullopt;
    const bool bigTiff = magic == 43;
    ImageHeaderInfo info;
    info.format = bigTiff ? QStringLiteral("BigTIFF") : QStringLiteral("TIFF");

    // The first directory's offset, its entry count and the entry layout.
    const quint64 offset = bigTiff ? (b.has(8, 8) ? b.u64(8, bigEndian) : ~quint64(0)) : b.u32(4, bigEndian);
    const qint64 countSize = bigTiff ? 8 : 2;
    // The directory and its entry count must lie inside the bytes, or only a note is returned.
    if (offset >= quint64(b.size()) || !b.has(qint64(offset), countSize)) {
        info.note = QStringLiteral("IFD 偏移超出文件范围");
        return info;
    }
    const qint64 directory = qint64(offset);
    const quint64 entryCount = bigTiff ? b.u64(directory, bigEndian) : b.u16(directory, bigEndian);
    const qint64 entrySize = bigTiff ? 20 : 12;
    const qint64 fieldSize = bigTiff ? 8 : 4;
    const qint64 first = directory + countSize;
    // At most 256 entries are read, whatever the count claims.
    const qint64 entries = qint64(std::min<quint64>(entryCount, 256));

    const auto readValue = [&](int type, qint64 pos) -> quint64 {
        switch (tiffTypeSize(type)) {
        case 1: return b.u8(pos);
        case 4: return b.u32(pos, bigEndian);
        // 8-byte RATIONAL and DOUBLE values give only their first 32-bit word. LONG8, SLONG8 and
        // IFD8 are read whole.
        case 8: return (type == 16 || type == 17 || type == 18) ? b.u64(pos, bigEndian) : b.u32(pos, bigEndian);
        default: return b.u16(pos, bigEndian);
        }
    };
    for (qint64 i = 0; i < entries; ++i) {
        const qint64 entry = first + i * entrySize;
        if (!b.has(entry, entrySize)) break;
        const quint16 tag = b.u16(entry, bigEndian);
        // Only ImageWidth, ImageLength, BitsPerSample and Compression (256–259) are used.
        if (tag < 256 || tag > 259) continue;
        const int type = b.u16(entry + 2, bigEndian);
        const quint64 valueCount = bigTiff ? b.u64(entry + 4, bigEndian) : b.u32(entry + 4, bigEndian);
        const qint64 field = entry + (bigTiff ? 12 : 8);
        const qint64 typeSize = tiffTypeSize(type);
        std::optional<quint64> value;
        // Values that fit in the entry's field are stored inline; otherwise the field holds an
        // offset. For example, classic BitsPerSample as 3 SHORTs needs 6 > 4 bytes, so the first
        // value is read at the offset.
        if (valueCount <= quint64(fieldSize / typeSize)) {
            value = readValue(type, field);
        } else {
            const quint64 at = bigTiff ? b.u64(field, bigEndian) : b.u32(field, bigEndian);
            if (at < quint64(b.size()) && b.has(qint64(at), typeSize)) value = readValue(type, qint64(at));
        }
        if (!value) continue;
        switch (tag) {
        case 256: info.width = double(*value); break;
        case 257: info.height = double(*value); break;
        // The bit depth is capped at 2^40 before the conversion to qint64.
        case 258: info.bitDepth = bits(qint64(std::min<quint64>(*value, quint64(1) << 40))); break;
        case 259: info.color = tiffCompression(*value); break;
        }
    }
    return info;
}

std::optional<ImageHeaderInfo> inspectSvg(QByteArrayView bytes) {
    // Only the first 8192 bytes are decoded and searched, as UTF-8.
    const QString text = QString::fromUtf8(bytes.first(std::min<qsizetype>(bytes.size(), 8192)));
    qsizetype start = -1;
    for (qsizetype at = text.indexOf(QLatin1String("<svg"), 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(QLatin1String("<svg"), at + 1, Qt::CaseInsensitive)) {
        const qsizetype after = at + 4;
        // "<svg" must be followed by whitespace or '>', so "<svgx" is passed over, as is "<svg" at
        // the very end.
        if (after < text.size() && (isSpace(text[after]) || text[after] == u'>')) {
            start = at;
            break;
        }
    }
    if (start < 0) return std::nullopt;
    // The tag text ends at the first '>' after "<svg", or at the end of the decoded text.
    qsizetype end = text.indexOf(u'>', start);
    if (end < 0) end = text.size();
    const QHash<QString, QString> attributes = tagAttributes(QStringView(text).sliced(start + 4, end - start - 4));

    ImageHeaderInfo info;
    info.format = QStringLiteral("SVG");
    std::optional<double> viewWidth, viewHeight;
    if (attributes.contains(QStringLiteral("viewbox"))) {
        const QString viewBox = attributes.value(QStringLiteral("viewbox")).trimmed();
        info.note = QStringLiteral("viewBox %1").arg(viewBox);
        // The viewBox splits on whitespace and commas. Exactly four finite numbers are needed, and
        // the third and fourth give the width and height.
        const QStringList parts = viewBox.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
        if (parts.size() == 4) {
            bool ok[4] = {};
            double v[4];
            for (int i = 0; i < 4; ++i) v[i] = parts[i].toDouble(&ok[i]);
            if (std::all_of(std::begin(ok), std::end(ok), [](bool x) { return x; }) &&
                std::all_of(std::begin(v), std::end(v), [](double x) { return std::isfinite(x); })) {
                viewWidth = v[2];
                viewHeight = v[3];
            }
        }
    }
    const auto length = [&](const QString& name) -> std::optional<double> {
        return attributes.contains(name) ? leadingNumber(attributes.value(name)) : std::nullopt;
    };
    // Units are ignored: "24px" gives 24 and "100%" gives 100.
    info.width = length(QStringLiteral("width"));
    info.height = length(QStringLiteral("height"));
    // Width and height each fall back to the viewBox on their own when their attribute is missing
    // or has no leading number.
    if (!info.width) info.width = viewWidth;
    if (!info.height) info.height = viewHeight;
    return info;
}

}  // namespace lumova::preview
