// Container inspection: one table over tiny files made here (MP4/MOV, HLS, DASH, AVI, EBML),
// including the malformed ones, then the time format, a sparse file of several gigabytes with its
// "moov" at the end, and the same walked through a Range reader.

#include "preview/engine/PreviewFile.h"
#include "preview/media/MediaHeaderInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cstring>

using namespace lumova::preview;

namespace {

// Writes v as n big-endian bytes and drops any higher bytes: be(0x0102, 4) gives 00 00 01 02.
QByteArray be(quint64 v, int n) {
    QByteArray b(n, '\0');
    for (int i = n - 1; i >= 0; --i, v >>= 8) b[i] = char(v & 0xFF);
    return b;
}
// The same as be but least significant byte first, as the AVI fields below are stored: le(0x0102,
// 4) gives 02 01 00 00.
QByteArray le(quint64 v, int n) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i, v >>= 8) b[i] = char(v & 0xFF);
    return b;
}

// --- ISO boxes ---------------------------------------------------------------------------------

QByteArray box(const char* type, const QByteArray& payload) { return be(payload.size() + 8, 4) + type + payload; }
// A 24-byte ftyp: the four-character major brand, a zero minor version and two compatible brands.
// The rows expect the major brand as the codec, and "qt  " as MOV.
QByteArray ftyp(const char* brand) { return box("ftyp", QByteArray(brand, 4) + be(0, 4) + "isommp41"); }
// Builds the movie header in either layout. Version 1 sets the top byte of the version/flags word
// and uses 8-byte creation and modification times and an 8-byte duration; version 0 uses 4-byte
// fields. The 80 zero bytes fill the rest of the header.
QByteArray mvhd(int version, quint32 timescale, quint64 duration) {
    if (version == 1) return box("mvhd", be(0x01000000, 4) + be(0, 16) + be(timescale, 4) + be(duration, 8) + QByteArray(80, '\0'));
    return box("mvhd", be(0, 4) + be(0, 8) + be(timescale, 4) + be(duration, 4) + QByteArray(80, '\0'));
}
// A display matrix turning the picture by `rotation` degrees clockwise.
QByteArray matrix(int rotation) {
    // Matrix entries are 16.16 fixed point, so one is 0x10000; the last entry, 0x40000000, is 1.0
    // in the 2.30 format the ISO layout uses for it.
    const qint32 one = 0x10000;
    qint32 a = one, b = 0, c = 0, d = one;
    if (rotation == 90) a = 0, b = one, c = -one, d = 0;
    if (rotation == 180) a = -one, d = -one;
    if (rotation == 270) a = 0, b = -one, c = one, d = 0;
    // The nine entries go in the order a, b, u, c, d, v, x, y, w, with u, v, x and y zero.
    return be(quint32(a), 4) + be(quint32(b), 4) + be(0, 4) + be(quint32(c), 4) + be(quint32(d), 4) + be(0, 4) +
           be(0, 8) + be(0x40000000, 4);
}
QByteArray tkhd(int version, quint32 width, quint32 height, int rotation = 0) {
    // Version 1 starts with version 1 and flags 7, then 32 bytes for the times, track id, reserved
    // word and 8-byte duration; version 0 has 20 bytes there. Width and height follow the matrix
    // as 16.16 fixed point, hence the shift by 16.
    const QByteArray head = version == 1 ? be(0x01000007, 4) + be(0, 32) : be(7, 4) + be(0, 20);
    return box("tkhd", head + be(0, 8) + be(0, 8) + matrix(rotation) + be(width << 16, 4) + be(height << 16, 4));
}
// A track holding its header and an mdia box whose mdhd is all zeros.
QByteArray trak(const QByteArray& header) { return box("trak", header + box("mdia", box("mdhd", be(0, 24)))); }
QByteArray moov(const QByteArray& children) { return box("moov", children); }
// A 60-second movie (60000 at timescale 1000, shown as "1:00") whose first track has zero size and
// whose second is 1920 x 1080, so the size must come from the track that has one.
QByteArray audioThenVideo() {
    return moov(mvhd(0, 1000, 60000) + trak(tkhd(0, 0, 0)) + trak(tkhd(0, 1920, 1080)));
}

// --- EBML elements -----------------------------------------------------------------------------

QByteArray idBytes(quint32 id) { return be(id, id > 0xFFFFFF ? 4 : id > 0xFFFF ? 3 : id > 0xFF ? 2 : 1); }
// The size is always written as an 8-byte variable-length integer: the 0x01 marker byte, then
// seven value bytes.
QByteArray elementHeader(quint32 id, qint64 size) { return idBytes(id) + char(0x01) + be(quint64(size), 7); }
QByteArray element(quint32 id, const QByteArray& payload) { return elementHeader(id, payload.size()) + payload; }
// Seven all-ones value bytes mark an element whose size is unknown, as in a live stream.
QByteArray unknownSize(quint32 id, const QByteArray& payload) { return idBytes(id) + char(0x01) + be(0xFFFFFFFFFFFFFF, 7) + payload; }
QByteArray ebmlHeader(const char* docType) {
    return element(0x1A45DFA3, element(0x4286, be(1, 1)) + (docType ? element(0x4282, docType) : QByteArray()));
}
// The duration is a double counted in ticks of scale nanoseconds, stored as its raw 8 bytes
// big-endian. For example, scale 1,000,000 with 5000 ticks is 5 seconds.
QByteArray ebmlInfo(quint64 scale, double durationTicks) {
    quint64 bits;
    std::memcpy(&bits, &durationTicks, 8);
    return element(0x1549A966, element(0x2AD7B1, be(scale, 3)) + element(0x4489, be(bits, 8)));
}
// Builds one track entry from its type and codec id, plus a width and height pair when width is
// nonzero.
QByteArray trackEntry(int type, const char* codec, quint32 width = 0, quint32 height = 0) {
    QByteArray entry = element(0xD7, be(1, 1)) + element(0x83, be(type, 1)) + element(0x86, codec);
    if (width) entry += element(0xE0, element(0xB0, be(width, 2)) + element(0xBA, be(height, 2)));
    return element(0xAE, entry);
}

// --- AVI ---------------------------------------------------------------------------------------

QByteArray avi(quint32 usPerFrame, quint32 bytesPerSecond, quint32 frames, quint32 streams, quint32 w, quint32 h) {
    // The avih fields are little-endian: microseconds per frame, bytes per second, eight bytes,
    // total frames, four bytes, stream count, four bytes, width, height, then 16 bytes, 56 bytes
    // in all.
    const QByteArray avih = le(usPerFrame, 4) + le(bytesPerSecond, 4) + le(0, 8) + le(frames, 4) + le(0, 4) + le(streams, 4) +
                            le(0, 4) + le(w, 4) + le(h, 4) + QByteArray(16, '\0');
    // The list size covers the "hdrl" tag and the avih chunk's 8-byte header as well as its body,
    // hence 12 more than the body.
    const QByteArray hdrl = "LIST" + le(avih.size() + 12, 4) + "hdrl" + "avih" + le(avih.size(), 4) + avih;
    return "RIFF" + le(hdrl.size() + 4, 4) + "AVI " + hdrl;
}

// Builds an expected result. The -1 defaults for tracks, variants, segments and rotation leave
// those fields unset, which the compared JSON tells apart from 0.
MediaHeaderInfo info(const char* format, const char* codec = "", quint32 w = 0, quint32 h = 0, const char* duration = "",
                     const char* bitrate = "", qint64 tracks = -1, qint64 variants = -1, qint64 segments = -1,
                     const char* note = "", int rotation = -1) {
    MediaHeaderInfo i;
    i.format = QString::fromUtf8(format);
    i.codec = QString::fromUtf8(codec);
    i.width = w;
    i.height = h;
    i.duration = QString::fromUtf8(duration);
    i.bitrate = QString::fromUtf8(bitrate);
    if (tracks >= 0) i.tracks = tracks;
    if (variants >= 0) i.variants = variants;
    if (segments >= 0) i.segments = segments;
    i.note = QString::fromUtf8(note);
    if (rotation >= 0) i.rotation = rotation;
    return i;
}

// Comparing compact JSON checks every field at once, including whether an unset field appears.
QByteArray json(const MediaHeaderInfo& i) { return QJsonDocument(i.toJson()).toJson(QJsonDocument::Compact); }

}  // namespace

class TestMediaHeader : public QObject {
    Q_OBJECT
private slots:
    void inspect_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("expected");
        // Each row pairs raw bytes with the JSON of the expected result, so a mismatch prints
        // both.
        const auto row = [](const char* name, const QByteArray& bytes, const MediaHeaderInfo& expected) {
            QTest::newRow(name) << bytes << json(expected);
        };

        // MP4 / MOV
        row("mp4 audio track first, then 1920 x 1080 video", ftyp("isom") + audioThenVideo(),
            info("MP4", "isom", 1920, 1080, "1:00", "", 2, -1, -1, "", 0));
        // Timescale 600 and duration 3000 make 5 seconds; a moov with no trak still counts 0
        // tracks.
        row("qt brand is MOV", ftyp("qt  ") + moov(mvhd(0, 600, 600 * 5)), info("MOV", "qt  ", 0, 0, "0:05", "", 0));
        // The inspector must skip a 5000-byte mdat to reach the moov.
        row("moov after a large mdat", ftyp("mp42") + box("mdat", QByteArray(5000, 'x')) + audioThenVideo(),
            info("MP4", "mp42", 1920, 1080, "1:00", "", 2, -1, -1, "", 0));
        // A size field of 1 announces an 8-byte size after the type, here 16 header bytes plus 100
        // payload bytes. 3725 seconds at timescale 90000 shows as 1:02:05, and the matrix gives
        // rotation 90.
        row("64-bit box size, version 1 headers, portrait phone video",
            ftyp("isom") + be(1, 4) + "free" + be(16 + 100, 8) + QByteArray(100, '\0') +
                moov(mvhd(1, 90000, quint64(90000) * 3725) + trak(tkhd(1, 1280, 720, 90))),
            info("MP4", "isom", 1280, 720, "1:02:05", "", 1, -1, -1, "", 90));
        row("upside-down video", ftyp("isom") + moov(trak(tkhd(0, 640, 480, 180))),
            info("MP4", "isom", 640, 480, "", "", 1, -1, -1, "", 180));
        row("rotation 270 in a version 1 track header", ftyp("isom") + moov(trak(tkhd(1, 640, 480, 270))),
            info("MP4", "isom", 640, 480, "", "", 1, -1, -1, "", 270));
        // Timescale 0, and in the next row a duration of all ones, give no duration at all.
        row("mvhd timescale 0", ftyp("isom") + moov(mvhd(0, 0, 100)), info("MP4", "isom", 0, 0, "", "", 0));
        row("mvhd duration all ones (unknown)", ftyp("isom") + moov(mvhd(0, 1000, 0xFFFFFFFF)), info("MP4", "isom", 0, 0, "", "", 0));
        // The mvhd duration is 0, so the mehd value of 125000 at timescale 1000 gives 125 seconds,
        // "2:05".
        row("fragmented: the duration of the extends header",
            ftyp("iso6") + moov(mvhd(0, 1000, 0) + box("mvex", box("mehd", be(0, 4) + be(125000, 4)) + box("trex", be(0, 24)))) +
                box("moof", QByteArray(16, '\0')),
            info("MP4", "iso6", 0, 0, "2:05", "", 0));
        // A 60-byte tkhd body is too short to reach width and height, so the track is counted but
        // gives no size.
        row("tkhd too short for the size", ftyp("isom") + moov(trak(box("tkhd", be(0, 60)))),
            info("MP4", "isom", 0, 0, "", "", 1));
        // Each malformed layout from here stops the walk, and only the ftyp brand survives, with
        // no tracks, duration or size.
        row("truncated moov", (ftyp("isom") + audioThenVideo()).chopped(10), info("MP4", "isom"));
        row("box size below its header", ftyp("isom") + be(4, 4) + "free" + audioThenVideo(), info("MP4", "isom"));
        row("64-bit size overflowing the file", ftyp("isom") + be(1, 4) + "mdat" + be(~quint64(0), 8) + audioThenVideo(),
            info("MP4", "isom"));
        row("box type not made of letters", ftyp("isom") + be(8, 4) + "fr\x01e" + audioThenVideo(), info("MP4", "isom"));
        // A 64-bit size of 0 would never move past the box, so the walk has to stop instead of
        // looping.
        row("box sizes that loop back", ftyp("isom") + be(1, 4) + "free" + be(0, 8) + audioThenVideo(), info("MP4", "isom"));
        // Eleven bytes cannot hold a whole ftyp, so the fallback format "MP4?" passed to
        // inspectMediaHeader is kept, along with its note.
        row("ftyp alone (11 bytes is too short)", be(20, 4) + "ftypiso", info("MP4?", "", 0, 0, "", "", -1, -1, -1, "暂未识别视频头结构"));

        // HLS
        row("hls master with three variants",
            "#EXTM3U\n#EXT-X-VERSION:6\n"
            "#EXT-X-STREAM-INF:AVERAGE-BANDWIDTH=900000,BANDWIDTH=1280000,RESOLUTION=1280x720\nhi.m3u8\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=640000\nmid.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=320000\nlo.m3u8\n",
            info("HLS", "", 0, 0, "", "1280 kbps", -1, 3, 0));
        // A BOM and leading spaces before the tag are accepted. Durations 10 + 10 + 5.5 = 25.5
        // round to "0:26", and the segment after "oops" is still counted, giving four.
        row("hls media playlist with CRLF, a BOM and a title",
            "\xEF\xBB\xBF  #EXTM3U\r\n#EXT-X-TARGETDURATION:10\r\n#EXTINF:10.0,first\r\na.ts\r\n#EXTINF:10,\r\nb.ts\r\n"
            "#EXTINF:5.5\r\nc.ts\r\n#EXTINF:oops\r\nd.ts\r\n#EXT-X-ENDLIST\r\n",
            info("HLS", "", 0, 0, "0:26", "", -1, 0, 4));
        // The key matches in any case. The value without digits is skipped, and 1499 bits per
        // second shows as "1 kbps".
        row("hls lower-case bandwidth without digits first", "#EXTM3U\n#EXT-X-STREAM-INF:bandwidth=x,Bandwidth=1499\nv.m3u8",
            info("HLS", "", 0, 0, "", "1 kbps", -1, 1, 0));
        // A 2 MiB line with no newline must still be recognised as HLS, with no variants or
        // segments.
        row("hls single 2 MB line", "#EXTM3U" + QByteArray(2 << 20, 'a'), info("HLS", "", 0, 0, "", "", -1, 0, 0));

        // DASH
        const QByteArray mpd =
            "<?xml version=\"1.0\"?>\n<!-- <Representation id=\"hidden\"/> -->\n"
            "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" mediaPresentationDuration=\"PT1H2M3.5S\">"
            "<Period><AdaptationSet mimeType=\"video/mp4\" label=\"a > b\">"
            "<SegmentTemplate media=\"$Number$.m4s\" timescale=\"1000\"><SegmentTimeline>"
            "<S t=\"0\" d=\"4000\" r=\"2\"/><S d=\"2000\"/></SegmentTimeline></SegmentTemplate>"
            "<Representation id=\"1\" bandwidth=\"800000\"/><Representation id=\"2\" bandwidth=\"1600000\"/>"
            "</AdaptationSet></Period></MPD>";
        // The Representation inside the XML comment is not counted, and the ">" inside the label
        // does not end the tag, so there are two variants. r="2" repeats the first S twice more:
        // three segments plus one, four. PT1H2M3.5S is 3723.5 seconds, which rounds to 1:02:04.
        row("dash timeline with repeats, PT1H2M3.5S", mpd, info("DASH", "", 0, 0, "1:02:04", "", -1, 2, 4));
        // Three SegmentURL entries give three segments, and PT30S shows as 0:30.
        row("dash segment list", "<MPD mediaPresentationDuration=\"PT30S\"><Period><AdaptationSet><Representation>"
                                 "<SegmentList><SegmentURL media=\"1\"/><SegmentURL media=\"2\"/><SegmentURL media=\"3\"/>"
                                 "</SegmentList></Representation></AdaptationSet></Period></MPD>",
            info("DASH", "", 0, 0, "0:30", "", -1, 1, 3));
        // P1D is not in the accepted form, so it is shown as written. A lower-case mpd root is
        // accepted, and a template without a timeline leaves segments unset.
        row("dash template without timeline has no count",
            "<mpd mediaPresentationDuration=\"P1D\"><Period><AdaptationSet><SegmentTemplate media=\"$Number$.m4s\" "
            "duration=\"4\"/><Representation/></AdaptationSet></Period></mpd>",
            info("DASH", "", 0, 0, "P1D", "", -1, 1));
        // r="-1" repeats to the end of the period, so no segment count is given.
        row("dash open-ended repeat", "<MPD><Period><SegmentTimeline><S d=\"1\" r=\"-1\"/></SegmentTimeline></Period></MPD>",
            info("DASH", "", 0, 0, "", "", -1, 0));
        // Entity references are left as text: the duration stays "&c;", and the representation is
        // still counted once.
        row("dash with entities is not expanded",
            "<?xml version=\"1.0\"?><!DOCTYPE MPD [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
            "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
            "<MPD mediaPresentationDuration=\"&c;\"><Period><Representation id=\"&x;\"/></Period></MPD>",
            info("DASH", "", 0, 0, "&c;", "", -1, 1));
        // A document cut inside an attribute keeps what came before it: the duration and one
        // Representation.
        row("dash cut inside a tag", "<MPD mediaPresentationDuration=\"PT5S\"><Representation/><Representation id=\"",
            info("DASH", "", 0, 0, "0:05", "", -1, 1));

        // AVI
        row("avi", avi(40000, 125000, 250, 2, 320, 240), info("AVI", "", 320, 240, "0:10", "1000 kbps", 2));
        // In the row above, 40000 microseconds × 250 frames is 10 seconds, and 125000 bytes per
        // second × 8 is "1000 kbps". Here 4294967295 × 0.04 = 171798691.8 seconds, which is 47721
        // hours 51 minutes 31.8 seconds, rounded to :32; 0 bytes per second gives no bitrate.
        row("avi claiming 2^32 - 1 frames", avi(40000, 0, 0xFFFFFFFF, 1, 0, 0), info("AVI", "", 0, 0, "47721:51:32", "", 1));
        // Without an avih chunk, or with one cut 20 bytes short, only the format and a note are
        // given.
        row("avi without avih", "RIFF" + le(100, 4) + "AVI " + QByteArray(60, 'x'),
            info("AVI", "", 0, 0, "", "", -1, -1, -1, "未找到 avih header"));
        row("avi with avih cut short", avi(40000, 1, 1, 1, 1, 1).chopped(20),
            info("AVI", "", 0, 0, "", "", -1, -1, -1, "未找到 avih header"));

        // EBML
        const QByteArray tracks = element(0x1654AE6B, trackEntry(2, "A_OPUS") + trackEntry(1, "V_VP9", 640, 360));
        // The tracks hold an audio entry first and a 640 x 360 video entry second. 5000 ticks of
        // 1,000,000 ns is 5 seconds. The codecs are joined in track order, and the DocType goes
        // into the note.
        row("webm", ebmlHeader("webm") + element(0x18538067, ebmlInfo(1000000, 5000) + tracks),
            info("WebM", "A_OPUS, V_VP9", 640, 360, "0:05", "", 2, -1, -1, "EBML DocType webm"));
        // An unknown-size segment and cluster still let the tracks be read; there is no info
        // element, so there is no duration.
        row("live webm with unknown-size segment and cluster",
            ebmlHeader("webm") + unknownSize(0x18538067, tracks + unknownSize(0x1F43B675, QByteArray(100, '\x80'))),
            info("WebM", "A_OPUS, V_VP9", 640, 360, "", "", 2, -1, -1, "EBML DocType webm"));
        // Six tracks, but the repeated A_AAC is listed once, giving four codecs; the size comes
        // from the later 3840 x 2160 video track. 7.2e6 ticks of 1000 ns is 7.2 seconds, "0:07".
        row("matroska: four distinct codecs, a later video track wins",
            ebmlHeader("matroska") +
                element(0x18538067, ebmlInfo(1000, 7.2e6) +
                                        element(0x1654AE6B, trackEntry(1, "V_MPEG4/ISO/AVC", 1920, 1080) +
                                                                trackEntry(2, "A_AAC") + trackEntry(2, "A_AAC") +
                                                                trackEntry(1, "V_MPEGH/ISO/HEVC", 3840, 2160) +
                                                                trackEntry(17, "S_TEXT/UTF8") + trackEntry(2, "A_AC3"))),
            info("Matroska", "V_MPEG4/ISO/AVC, A_AAC, V_MPEGH/ISO/HEVC, S_TEXT/UTF8", 3840, 2160, "0:07", "", 6, -1, -1,
                 "EBML DocType matroska"));
        // With no DocType the format is plain EBML, with its own note.
        row("ebml without doctype", ebmlHeader(nullptr), info("EBML", "", 0, 0, "", "", -1, -1, -1, "已识别 EBML 容器"));
        // After an element with an eight-byte id, the segment's tracks give no codec or size, but
        // the header's DocType is still reported.
        row("ebml with an 8-byte id", ebmlHeader("webm") + "\x01\x02\x03\x04\x05\x06\x07\x08\x81\x00" +
                                          element(0x18538067, tracks),
            info("WebM", "", 0, 0, "", "", -1, -1, -1, "EBML DocType webm"));
        // Tracks inside Tracks inside … 10,000 deep, a track entry at the bottom.
        const QByteArray deepest = trackEntry(1, "V_AV1", 64, 64);
        QByteArray nested;
        // Each header is 12 bytes (4 id, 1 marker, 7 size), so the element at level l covers the
        // 9999 - l headers below it plus the track entry; every element exactly fills its parent.
        for (int level = 0; level < 10000; ++level) nested += elementHeader(0x1654AE6B, deepest.size() + 12 * (9999 - level));
        nested += deepest;
        // The track entry at the bottom is not reported, while the format still comes from the
        // header; the inspection has to return at this depth.
        row("ebml with 10,000 nested elements", ebmlHeader("webm") + element(0x18538067, nested),
            info("WebM", "", 0, 0, "", "", -1, -1, -1, "EBML DocType webm"));

        // Nothing to read, nothing recognised
        row("zero bytes", QByteArray(), info("MP4?", "", 0, 0, "", "", -1, -1, -1, "无法读取本地头信息"));
        QByteArray noise(4096, '\0');
        // A fixed multiply-and-modulo fill, so the bytes are the same on every run.
        for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) % 251);
        // Like empty input, unrecognised bytes keep the fallback format, but their note differs
        // from the one for nothing to read.
        row("random bytes", noise, info("MP4?", "", 0, 0, "", "", -1, -1, -1, "暂未识别视频头结构"));
    }
    void inspect() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, expected);
        // The second argument is the format reported when nothing is recognised, which the rows
        // expect as "MP4?".
        QCOMPARE(json(inspectMediaHeader(bytes, QStringLiteral("MP4?"))), expected);
    }

    // Times round to the nearest second, half up, and switch to the hours form at 3600 seconds;
    // zero, negative, NaN and infinite give an empty string. 1e15 seconds is 277777777777 hours
    // with 2800 seconds, 46:40, left over.
    void timeFormat_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "";
        QTest::newRow("negative") << -5.0 << "";
        QTest::newRow("NaN") << qQNaN() << "";
        QTest::newRow("infinite") << qInf() << "";
        QTest::newRow("below half a second") << 0.4 << "0:00";
        QTest::newRow("half a second rounds up") << 0.5 << "0:01";
        QTest::newRow("rounds into the next minute") << 59.5 << "1:00";
        QTest::newRow("just under an hour") << 3599.4 << "59:59";
        QTest::newRow("rounds into the first hour") << 3599.5 << "1:00:00";
        QTest::newRow("hours") << 3723.5 << "1:02:04";
        QTest::newRow("many hours") << 360000.0 << "100:00:00";
        QTest::newRow("far beyond 32-bit seconds") << 1e15 << "277777777777:46:40";
    }
    void timeFormat() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatMediaTime(seconds), text);
    }

    // Only PT followed by hours, minutes and seconds in that order, in upper case and each with a
    // number, is accepted; days are rejected.
    void isoDuration_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("seconds");   // -1: not an ISO duration of the accepted form
        QTest::newRow("all parts") << "PT1H2M3.5S" << 3723.5;
        QTest::newRow("minutes only") << "PT90M" << 5400.0;
        QTest::newRow("decimal hours") << "PT0.5H" << 1800.0;
        QTest::newRow("days are not accepted") << "P1DT1H" << -1.0;
        QTest::newRow("out of order") << "PT3S1M" << -1.0;
        QTest::newRow("lower case") << "pt3s" << -1.0;
        QTest::newRow("dangling number") << "PT12" << -1.0;
        QTest::newRow("bare dot") << "PT.S" << -1.0;
    }
    void isoDuration() {
        QFETCH(QString, text);
        QFETCH(double, seconds);
        const std::optional<double> parsed = parseIsoDuration(text);
        QCOMPARE(parsed.value_or(-1.0), seconds);
    }

    // Rows with nothing to show are left out: a height of 0 drops the size row, and an empty
    // bitrate and unset variants drop theirs, while segments = 0 still shows. Setting the height
    // brings the size row in at index 2.
    void panelRows() {
        MediaHeaderInfo i = info("MP4", "isom", 1920, 0, "1:00", "", 2, -1, 0, "说明文字");
        QStringList shown;
        for (const QVariant& row : mediaInfoRows(i))
            shown << row.toMap().value("label").toString() + u'=' + row.toMap().value("value").toString();
        QCOMPARE(shown, QStringList({"格式=MP4", "编码=isom", "时长=1:00", "轨道=2", "片段=0", "说明=说明文字"}));
        i.height = 1080;
        QCOMPARE(mediaInfoRows(i).at(2).toMap().value("value").toString(), QStringLiteral("1920 x 1080px"));
    }

    // A recording of several gigabytes whose moov box follows the media data: the file is sparse,
    // so only the box headers and the moov are real. Reading it must stay far below 1 MiB.
    void moovAtTheEndOfALargeFile() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("recording.mp4");
        const qint64 mdatSize = qint64(4500) << 20;   // beyond 32-bit offsets
        // The head is the 24-byte ftyp followed by a 16-byte mdat header whose 64-bit size is 4500
        // << 20 = 4,718,592,000 bytes.
        const QByteArray head = ftyp("isom") + be(1, 4) + "mdat" + be(quint64(mdatSize), 8);
        const QByteArray tail = audioThenVideo();
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(head), head.size());
            // The mdat size counts its own 16-byte header, so its body ends at head.size() +
            // mdatSize - 16, which is where the moov goes; resize leaves everything between as
            // unwritten space.
            if (!file.resize(head.size() + mdatSize - 16)) QSKIP("no room for a sparse file here");
            QVERIFY(file.seek(head.size() + mdatSize - 16));
            QCOMPARE(file.write(tail), tail.size());
        }
        const QByteArray expected = json(info("MP4", "isom", 1920, 1080, "1:00", "", 2, -1, -1, "", 0));
        QCOMPARE(json(inspectMediaFile(path, "MP4")), expected);

        // MediaFileSource counts the bytes it reads, which shows the walk seeks past the mdat
        // instead of reading through it.
        MediaFileSource source(path);
        QCOMPARE(json(inspectMediaSource(source, "MP4")), expected);
        QVERIFY2(source.bytesRead() <= (1 << 20), qPrintable(QString::number(source.bytesRead())));

        // The same layout behind a Range reader (as a URL would be walked): a few small requests.
        QList<std::pair<qint64, qint64>> requests;
        const qint64 total = QFileInfo(path).size();
        const qint64 tailAt = total - tail.size();
        // Serves the head and tail from memory and zeros for the gap, recording each request's
        // offset and length.
        MediaRangeSource remote(total, [&](qint64 offset, qint64 length) {
            requests.append({offset, length});
            QByteArray bytes(length, '\0');
            for (qint64 i = 0; i < length; ++i) {
                const qint64 at = offset + i;
                if (at < head.size()) bytes[i] = head[at];
                else if (at >= tailAt) bytes[i] = tail[at - tailAt];
            }
            return bytes;
        });
        QCOMPARE(json(inspectMediaSource(remote, "MP4")), expected);
        qint64 fetched = 0;
        for (const auto& [offset, length] : requests) fetched += length;
        // At most 1 MiB fetched, in at most eight requests.
        QVERIFY2(fetched <= (1 << 20) && requests.size() <= 8, qPrintable(QString::number(requests.size())));
    }

    // Off the GUI thread: bytes are inspected, a remote address is not fetched.
    void asyncInspection() {
        // Both results arrive through callbacks tied to context, so QTRY_VERIFY keeps the event
        // loop turning until both are set.
        std::optional<MediaHeaderInfo> local, remote;
        QObject context;
        inspectMediaAsync(PreviewFile::fromBytes(ftyp("qt  ") + moov(mvhd(0, 600, 3000)), "clip.mov"), &context,
                          [&](MediaHeaderInfo i) { local = i; });
        inspectMediaAsync(PreviewFile::fromUrl("https://example.com/v.mp4"), &context, [&](MediaHeaderInfo i) { remote = i; });
        QTRY_VERIFY(local && remote);
        QCOMPARE(json(*local), json(info("MOV", "qt  ", 0, 0, "0:05", "", 0)));
        // The URL is not fetched, so its result carries the same note as unreadable input.
        QCOMPARE(json(*remote), json(info("MP4", "", 0, 0, "", "", -1, -1, -1, "无法读取本地头信息")));
    }

    void unreadableFiles_data() {
        QTest::addColumn<QByteArray>("content");   // empty and "-": no file at all
        QTest::newRow("zero-byte file") << QByteArray();
        QTest::newRow("missing file") << QByteArray("-");
    }
    void unreadableFiles() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath("clip.mp4");
        // For "-" no file is created; for the empty row a zero-byte file is created and closed
        // when file goes out of scope.
        if (content != "-") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Both cases give the same result as zero bytes in memory.
        QCOMPARE(json(inspectMediaFile(path, "MP4")),
                 json(info("MP4", "", 0, 0, "", "", -1, -1, -1, "无法读取本地头信息")));
    }
};

QTEST_GUILESS_MAIN(TestMediaHeader)
#include "tst_mediaheader.moc"
