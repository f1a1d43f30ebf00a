// Binary containers: ISO base media (MP4/MOV), AVI and EBML (Matroska/WebM). Each walks box or
// element headers through the byte source and reads only the small structures it takes values
// from, so the file's size does not matter.

#include "preview/media/MediaHeaderInfo.h"

#include <QStringList>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <numbers>

namespace lumova::preview {

namespace {

// Bounds-checked reads in a piece the source answered: 0 outside it.
quint32 be32At(const QByteArray& b, qint64 pos) {
    return pos >= 0 && pos <= b.size() - 4 ? qFromBigEndian<quint32>(b.constData() + pos) : 0;
}
quint64 be64At(const QByteArray& b, qint64 pos) {
    return pos >= 0 && pos <= b.size() - 8 ? qFromBigEndian<quint64>(b.constData() + pos) : 0;
}
quint32 le32At(const QByteArray& b, qint64 pos) {
    return pos >= 0 && pos <= b.size() - 4 ? qFromLittleEndian<quint32>(b.constData() + pos) : 0;
}

// --- ISO base media (MP4, MOV) -----------------------------------------------------------------

// A file's boxes are few (ftyp, moov, mdat, free …; fragmented files keep their moov first), so
// the caps bound the reads a hostile file can cause: at most one source window per box.
constexpr int kMaxTopLevelBoxes = 16384;
constexpr int kMaxChildBoxes = 4096;

struct Box {
    char type[4];
    qint64 data;   // first byte after the header
    qint64 end;    // one past the last byte
    bool is(const char (&t)[5]) const { return std::memcmp(type, t, 4) == 0; }
};

bool isBoxTypeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ' ';
}

// Walks the boxes of [begin, end) in order, at most `cap` of them, calling visit(box) until it
// answers false. Stops at a type that is not made of letters, digits, "_" or blanks, at a size
// below its header (0 included) and at a box running past the range. Each step advances by a
// whole box, so the walk always ends.
template <typename Visit>
void walkBoxes(MediaByteSource& source, qint64 begin, qint64 end, int cap, Visit visit) {
    qint64 pos = begin;
    for (int n = 0; n < cap && end - pos >= 8; ++n) {
        const QByteArray h = source.read(pos, 16);
        if (h.size() < 8) return;
        Box box{};
        std::memcpy(box.type, h.constData() + 4, 4);
        for (char c : box.type)
            if (!isBoxTypeChar(c)) return;
        quint64 size = be32At(h, 0);
        quint64 header = 8;
        if (size == 1 && end - pos >= 16 && h.size() >= 16) {
            size = be64At(h, 8);
            header = 16;
        }
        if (size < header || size > quint64(end - pos)) return;
        box.data = pos + qint64(header);
        box.end = pos + qint64(size);
        if (!visit(box)) return;
        pos = box.end;
    }
}

// The first child box of the given type, if any.
std::optional<Box> findChild(MediaByteSource& source, const Box& parent, const char (&type)[5]) {
    std::optional<Box> found;
    walkBoxes(source, parent.data, parent.end, kMaxChildBoxes, [&](const Box& box) {
        if (box.is(type)) found = box;
        return !found;
    });
    return found;
}

// The box's data, at most `count` bytes.
QByteArray boxData(MediaByteSource& source, const Box& box, qint64 count) {
    return source.read(box.data, std::min(count, box.end - box.data));
}

// Clockwise degrees (0, 90, 180, 270) asked by a display matrix whose first row is (a, b) in
// 16.16 fixed point: the picture is turned by atan2(b, a), to the nearest quarter turn.
int matrixRotation(qint32 a, qint32 b) {
    if (a == 0 && b == 0) return 0;
    const double degrees = std::atan2(double(b), double(a)) * 180 / std::numbers::pi;
    const int quarter = int(std::lround(degrees / 90));
    return ((quarter % 4) + 4) % 4 * 90;
}

}  // namespace

std::optional<MediaHeaderInfo> inspectMp4(MediaByteSource& source) {
    const QByteArray head = source.read(0, 12);
    if (head.size() < 12 || head.mid(4, 4) != "ftyp") return std::nullopt;
    MediaHeaderInfo info;
    const QString brand = QString::fromLatin1(head.constData() + 8, 4);
    info.format = brand == u"qt  " ? QStringLiteral("MOV") : QStringLiteral("MP4");
    info.codec = brand;

    std::optional<Box> moov;
    walkBoxes(source, 0, source.size(), kMaxTopLevelBoxes, [&](const Box& box) {
        if (box.is("moov")) moov = box;
        return !moov;
    });
    if (!moov) return info;

    qint64 tracks = 0;
    bool mvhdSeen = false, sized = false;
    quint64 timescale = 0, duration = 0, fragmentDuration = 0;
    walkBoxes(source, moov->data, moov->end, kMaxChildBoxes, [&](const Box& box) {
        if (box.is("mvhd") && !mvhdSeen) {
            mvhdSeen = true;
            const QByteArray d = boxData(source, box, 32);
            if (!d.isEmpty() && quint8(d[0]) == 1 && d.size() >= 32) {
                timescale = be32At(d, 20);
                duration = be64At(d, 24);
                if (duration == ~quint64(0)) duration = 0;   // all ones: unknown
            } else {
                timescale = be32At(d, 12);
                duration = be32At(d, 16);
                if (duration == 0xFFFFFFFFu) duration = 0;
            }
        } else if (box.is("mvex")) {
            // A fragmented file: the movie header's duration covers only the initial part (often
            // nothing); the extends header gives the whole, in the same timescale.
            if (const std::optional<Box> mehd = findChild(source, box, "mehd")) {
                const QByteArray d = boxData(source, *mehd, 12);
                fragmentDuration = !d.isEmpty() && quint8(d[0]) == 1 ? be64At(d, 4) : be32At(d, 4);
            }
        } else if (box.is("trak")) {
            ++tracks;
            if (sized) return true;
            const std::optional<Box> tkhd = findChild(source, box, "tkhd");
            if (!tkhd) return true;
            const QByteArray d = boxData(source, *tkhd, 96);
            const bool v1 = !d.isEmpty() && quint8(d[0]) == 1;
            const qint64 at = v1 ? 88 : 76;
            if (d.size() < at + 8) return true;   // width and height must lie inside the data
            const quint32 width = be32At(d, at) >> 16, height = be32At(d, at + 4) >> 16;
            if (width == 0 || height == 0) return true;
            info.width = width;
            info.height = height;
            const qint64 matrix = v1 ? 52 : 40;
            info.rotation = matrixRotation(qint32(be32At(d, matrix)), qint32(be32At(d, matrix + 4)));
            sized = true;
        }
        return true;
    });
    if (duration == 0) duration = fragmentDuration;
    if (timescale != 0) info.duration = formatMediaTime(double(duration) / double(timescale));
    info.tracks = tracks;
    return info;
}

// --- AVI ---------------------------------------------------------------------------------------

std::optional<MediaHeaderInfo> inspectAvi(MediaByteSource& source) {
    const QByteArray head = source.read(0, 64 * 1024);
    if (head.size() < 64 || !head.startsWith("RIFF") || head.mid(8, 4) != "AVI ") return std::nullopt;
    MediaHeaderInfo info;
    info.format = QStringLiteral("AVI");
    const qint64 p = head.indexOf("avih", 12);
    const QByteArray avih = p < 0 ? QByteArray() : source.read(p, 56);
    if (avih.size() < 56) {
        info.note = QStringLiteral("未找到 avih header");
        return info;
    }
    const quint32 usPerFrame = le32At(avih, 8), bytesPerSecond = le32At(avih, 12), frames = le32At(avih, 24);
    info.tracks = le32At(avih, 32);
    info.width = le32At(avih, 40);
    info.height = le32At(avih, 44);
    if (bytesPerSecond != 0) info.bitrate = formatKbps(double(bytesPerSecond) * 8);
    if (usPerFrame != 0 && frames != 0) info.duration = formatMediaTime(double(usPerFrame) * double(frames) / 1e6);
    return info;
}

// --- EBML (Matroska, WebM) ---------------------------------------------------------------------

namespace {

constexpr int kMaxEbmlElements = 256;   // per level
constexpr qint64 kMaxEbmlString = 4096;

namespace ebml {
constexpr quint32 Header = 0x1A45DFA3, DocType = 0x4282, Segment = 0x18538067, Info = 0x1549A966,
                  TimecodeScale = 0x2AD7B1, Duration = 0x4489, Tracks = 0x1654AE6B, TrackEntry = 0xAE,
                  CodecId = 0x86, TrackType = 0x83, Video = 0xE0, PixelWidth = 0xB0, PixelHeight = 0xBA,
                  Cluster = 0x1F43B675;
}

struct Element {
    quint32 id;
    qint64 data;
    qint64 end;
};

// Length of a variable-size integer from its first byte: the position of the first set bit.
int vintLength(quint8 first, int maxLength) {
    for (int length = 1; length <= maxLength; ++length)
        if (first & (0x80 >> (length - 1))) return length;
    return 0;
}

// Walks the elements of [begin, end), at most kMaxEbmlElements, until visit(element) answers
// false. An unknown size runs to the end of the range; an ID longer than 4 bytes, a size longer
// than 8 and an element running past the range stop the walk.
template <typename Visit>
void walkElements(MediaByteSource& source, qint64 begin, qint64 end, Visit visit) {
    qint64 pos = begin;
    for (int n = 0; n < kMaxEbmlElements && pos < end; ++n) {
        const QByteArray h = source.read(pos, std::min<qint64>(12, end - pos));
        if (h.isEmpty()) return;
        const int idLength = vintLength(quint8(h[0]), 4);
        if (idLength == 0 || h.size() < idLength + 1) return;
        quint32 id = 0;
        for (int i = 0; i < idLength; ++i) id = id << 8 | quint8(h[i]);
        const int sizeLength = vintLength(quint8(h[idLength]), 8);
        if (sizeLength == 0 || h.size() < idLength + sizeLength) return;
        quint64 size = quint8(h[idLength]) & (0xFF >> sizeLength);
        for (int i = 1; i < sizeLength; ++i) size = size << 8 | quint8(h[idLength + i]);
        const quint64 allOnes = (quint64(1) << (7 * sizeLength)) - 1;
        const qint64 data = pos + idLength + sizeLength;
        qint64 elementEnd;
        if (size == allOnes) {
            elementEnd = end;
        } else {
            if (size > quint64(end - data)) return;
            elementEnd = data + qint64(size);
        }
        if (!visit(Element{id, data, elementEnd})) return;
        pos = elementEnd;   // past at least the two header bytes
    }
}

QString ebmlString(MediaByteSource& source, const Element& e) {
    QByteArray bytes = source.read(e.data, std::min(e.end - e.data, kMaxEbmlString));
    qsizetype n = bytes.size();
    while (n > 0 && bytes[n - 1] == '\0') --n;
    bytes.truncate(n);
    return QString::fromUtf8(bytes).trimmed();
}

std::optional<quint64> ebmlUnsigned(MediaByteSource& source, const Element& e) {
    const qint64 length = e.end - e.data;
    if (length < 1 || length > 6) return std::nullopt;
    const QByteArray bytes = source.read(e.data, length);
    if (bytes.size() != length) return std::nullopt;
    quint64 value = 0;
    for (char c : bytes) value = value << 8 | quint8(c);
    return value;
}

std::optional<double> ebmlFloat(MediaByteSource& source, const Element& e) {
    const qint64 length = e.end - e.data;
    if (length != 4 && length != 8) return std::nullopt;
    const QByteArray bytes = source.read(e.data, length);
    if (bytes.size() != length) return std::nullopt;
    if (length == 4) {
        const quint32 bits = qFromBigEndian<quint32>(bytes.constData());
        float f;
        std::memcpy(&f, &bits, 4);
        return double(f);
    }
    const quint64 bits = qFromBigEndian<quint64>(bytes.constData());
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

}  // namespace

std::optional<MediaHeaderInfo> inspectEbml(MediaByteSource& source) {
    const QByteArray magic = source.read(0, 4);
    if (magic.size() < 4 || be32At(magic, 0) != ebml::Header) return std::nullopt;

    QString docType;
    std::optional<double> duration;
    quint64 timecodeScale = 1000000;
    QStringList codecs;
    qint64 trackEntries = 0;
    quint64 width = 0, height = 0;
    bool infoSeen = false, tracksSeen = false;

    const auto readTrackEntry = [&](const Element& entry) {
        ++trackEntries;
        std::optional<quint64> type, w, h;
        walkElements(source, entry.data, entry.end, [&](const Element& e) {
            if (e.id == ebml::CodecId) {
                const QString codec = ebmlString(source, e);
                if (!codec.isEmpty() && !codecs.contains(codec)) codecs.append(codec);
            } else if (e.id == ebml::TrackType) {
                type = ebmlUnsigned(source, e);
            } else if (e.id == ebml::Video) {
                walkElements(source, e.data, e.end, [&](const Element& v) {
                    if (v.id == ebml::PixelWidth) w = ebmlUnsigned(source, v);
                    else if (v.id == ebml::PixelHeight) h = ebmlUnsigned(source, v);
                    return true;
                });
            }
            return true;
        });
        if (type == 1u && w.value_or(0) != 0 && h.value_or(0) != 0) {
            width = *w;
            height = *h;
        }
    };

    walkElements(source, 0, source.size(), [&](const Element& top) {
        if (top.id == ebml::Header) {
            walkElements(source, top.data, top.end, [&](const Element& e) {
                if (e.id == ebml::DocType && docType.isEmpty()) docType = ebmlString(source, e);
                return true;
            });
        } else if (top.id == ebml::Segment) {
            walkElements(source, top.data, top.end, [&](const Element& e) {
                if (e.id == ebml::Info) {
                    infoSeen = true;
                    walkElements(source, e.data, e.end, [&](const Element& i) {
                        if (i.id == ebml::TimecodeScale) {
                            if (const auto scale = ebmlUnsigned(source, i)) timecodeScale = *scale;
                        } else if (i.id == ebml::Duration) {
                            if (const auto d = ebmlFloat(source, i)) duration = *d;
                        }
                        return true;
                    });
                } else if (e.id == ebml::Tracks) {
                    tracksSeen = true;
                    walkElements(source, e.data, e.end, [&](const Element& t) {
                        if (t.id == ebml::TrackEntry) readTrackEntry(t);
                        return true;
                    });
                } else if (e.id == ebml::Cluster && infoSeen && tracksSeen) {
                    return false;   // the media data starts; what the header says is known
                }
                return true;
            });
        }
        return true;
    });

    MediaHeaderInfo info;
    if (docType.contains(u"webm", Qt::CaseInsensitive)) info.format = QStringLiteral("WebM");
    else if (docType.contains(u"matroska", Qt::CaseInsensitive)) info.format = QStringLiteral("Matroska");
    else info.format = QStringLiteral("EBML");
    info.codec = QStringList(codecs.mid(0, 4)).join(u", ");
    if (width <= 0xFFFFFFFFu && height <= 0xFFFFFFFFu) {
        info.width = quint32(width);
        info.height = quint32(height);
    }
    if (duration) info.duration = formatMediaTime(*duration * double(timecodeScale) / 1e9);
    if (trackEntries > 0) info.tracks = trackEntries;
    info.note = docType.isEmpty() ? QStringLiteral("已识别 EBML 容器") : QStringLiteral("EBML DocType ") + docType;
    return info;
}

}  // namespace lumova::preview
