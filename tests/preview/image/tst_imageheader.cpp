// Header inspection: one table over tiny pictures made here (by Qt's writers, the demo encoders
// and by hand where a header detail matters), including the malformed ones.

#include "ImageFixtures.h"

#include "preview/image/ImageHeaderInfo.h"
#include "tools/service/DemoPictures.h"

#include <QJsonDocument>
#include <QTest>

using namespace lumova::preview;
using namespace lumova::test;

// Registers the type so QTest can hold it in a data column.
Q_DECLARE_METATYPE(lumova::preview::ImageHeaderInfo)

namespace {

// Builds an expected result. A negative width, height, frames or count leaves that field unset,
// which is how rows say a value was not found. The text fields are always assigned, empty by
// default.
ImageHeaderInfo info(const char* format, double w = -1, double h = -1, const char* bitDepth = "", const char* color = "",
                     qint64 frames = -1, qint64 count = -1, const char* note = "") {
    ImageHeaderInfo i;
    i.format = QString::fromUtf8(format);
    if (w >= 0) i.width = w;
    if (h >= 0) i.height = h;
    i.bitDepth = QString::fromUtf8(bitDepth);
    i.color = QString::fromUtf8(color);
    if (frames >= 0) i.frames = frames;
    if (count >= 0) i.count = count;
    i.note = QString::fromUtf8(note);
    return i;
}

// Results are compared as compact JSON from toJson, so every field that toJson writes takes part
// in the comparison.
QByteArray json(const ImageHeaderInfo& i) { return QJsonDocument(i.toJson()).toJson(QJsonDocument::Compact); }

QByteArray jpegSegment(quint8 marker, const QByteArray& payload) {
    // The length counts its own two bytes plus the payload, not the marker.
    return QByteArray(1, char(0xFF)) + char(marker) + be16(quint16(payload.size() + 2)) + payload;
}
QByteArray sof(quint8 marker, int width, int height, int components) {
    // The payload is precision 8, height before width, the component count, then three bytes per
    // component. Four components give an 18-byte payload and a length of 20.
    QByteArray payload = QByteArray(1, char(8)) + be16(quint16(height)) + be16(quint16(width)) + char(components);
    for (int c = 0; c < components; ++c) payload += QByteArray(1, char(c + 1)) + char(0x11) + char(0);
    return jpegSegment(marker, payload);
}

QByteArray gifWithSeparatorBytesInData() {
    // Two frames whose image data is full of 0x2C bytes (a byte count would see eight frames).
    QByteArray gif = "GIF87a" + le16(2) + le16(2) + char(0x80) + char(0) + char(0) + QByteArray(6, '\0');
    for (int i = 0; i < 2; ++i) {
        gif += char(0x2C) + le16(0) + le16(0) + le16(2) + le16(2) + char(0);
        // Each frame's data is a code size of 2 and one 3-byte sub-block of 0x2C. With the
        // separator that makes four 0x2C bytes per frame, eight over two frames.
        gif += QByteArray("\x02\x03", 2) + QByteArray(3, char(0x2C)) + QByteArray(1, '\0');
    }
    return gif + char(0x3B);
}

QByteArray bmp(quint32 dibSize, qint32 width, qint32 height, int bits) {
    QByteArray b = "BM" + le32(70) + le32(0) + le32(54) + le32(dibSize);
    // A 12-byte DIB header stores 16-bit width and height, while any other size uses 32-bit ones.
    // A negative height, as in the top-down row, is expected as its magnitude.
    if (dibSize == 12) b += le16(quint16(width)) + le16(quint16(height)) + le16(1) + le16(quint16(bits));
    else b += le32(quint32(width)) + le32(quint32(height)) + le16(1) + le16(quint16(bits));
    return b + QByteArray(40, '\0');
}

QByteArray tiffEntry(bool big, quint16 tag, quint16 type, quint64 count, quint64 value) {
    // A classic entry is 12 bytes with a 32-bit count and value. A BigTIFF entry is 20 bytes, with
    // each 64-bit field written as its low then its high 32-bit half.
    if (!big) return le16(tag) + le16(type) + le32(quint32(count)) + le32(quint32(value));
    return le16(tag) + le16(type) + le32(quint32(count)) + le32(quint32(count >> 32)) + le32(quint32(value)) +
           le32(quint32(value >> 32));
}

// The box holds the major brand, a zero minor version, then the compatible brands packed four
// characters each.
QByteArray ftyp(const char* major, const QByteArray& compatible) { return box("ftyp", QByteArray(major, 4) + le32(0) + compatible); }

}  // namespace

class TestImageHeader : public QObject {
    Q_OBJECT
private slots:
    void inspect_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<ImageHeaderInfo>("expected");

        const QByteArray plainPng = encode(testPicture({3, 2}, true), "png");
        QTest::newRow("png") << plainPng << "PNG" << info("PNG", 3, 2, "8 bit", "Truecolor + alpha");
        QTest::newRow("apng-two-fctl") << apng({{testPicture({4, 4}, true), {}}, {testPicture({2, 2}, true), {1, 1}}})
                                       << "PNG" << info("APNG", 4, 4, "8 bit", "Truecolor + alpha", 2);
        // 33 bytes are the 8-byte signature plus the 25-byte IHDR chunk. Only the header survives,
        // yet the same facts are expected.
        QTest::newRow("png-truncated") << plainPng.left(33) << "PNG" << info("PNG", 3, 2, "8 bit", "Truecolor + alpha");
        QTest::newRow("png-65535-header-only") << pngHeaderOnly({65535, 65535}) << "PNG"
                                               << info("PNG", 65535, 65535, "8 bit", "Truecolor");

        QTest::newRow("jpeg-progressive") << encode(testPicture({64, 48}), "jpeg", 80, {}, true) << "JPG"
                                          << info("JPEG", 64, 48, "8 bit", "3 component");
        QTest::newRow("jpeg-grayscale") << encode(testPicture({20, 10}).convertToFormat(QImage::Format_Grayscale8), "jpeg")
                                        << "JPG" << info("JPEG", 20, 10, "8 bit", "Grayscale");
        QTest::newRow("jpeg-cmyk") << QByteArray("\xFF\xD8", 2) + sof(0xC0, 20, 10, 4) + QByteArray(16, '\0') << "JPG"
                                   << info("JPEG", 20, 10, "8 bit", "CMYK");
        // The SOF comes after the 0xDA segment, so the expected result has no size, only a note.
        QTest::newRow("jpeg-no-sof") << QByteArray("\xFF\xD8", 2) + jpegSegment(0xE0, "JFIF" + QByteArray(10, '\0')) +
                                            jpegSegment(0xDA, QByteArray(10, '\0')) + sof(0xC0, 5, 5, 3)
                                     << "JPG" << info("JPEG", -1, -1, "", "", -1, -1, "未在头部扫描到 SOF 尺寸段");
        QByteArray manySegments("\xFF\xD8", 2);
        for (int i = 0; i < 2; ++i) manySegments += jpegSegment(0xE1, QByteArray(45'000, 'x'));
        QTest::newRow("jpeg-90k-of-segments-before-sof") << manySegments + sof(0xC2, 4000, 3000, 3) + QByteArray(16, '\0')
                                                         << "JPG" << info("JPEG", 4000, 3000, "8 bit", "3 component");
        // mid(1) drops the SOF's own leading 0xFF, so the run of 0xFF bytes before it serves as
        // fill and prefix.
        QTest::newRow("jpeg-fill-bytes-before-marker") << QByteArray("\xFF\xD8\xFF\xFF\xFF", 5) + sof(0xC0, 7, 3, 1).mid(1) +
                                                              QByteArray(16, '\0')
                                                       << "JPG" << info("JPEG", 7, 3, "8 bit", "Grayscale");

        QTest::newRow("gif89a-300x200-256-colours") << lumova::service::encodeAnimatedGif({testPicture({300, 200})}, 10)
                                                    << "GIF" << info("GIF89a", 300, 200, "8 bit", "Global color table", 1);
        QTest::newRow("gif-frames-by-blocks") << gifWithSeparatorBytesInData() << "GIF"
                                              << info("GIF87a", 2, 2, "1 bit", "Global color table", 2);
        // The data stops right after a 16 × 8 screen and a flags byte without a global table. The
        // expected result is 1 bit and one frame.
        QTest::newRow("gif-truncated-after-header") << QByteArray("GIF89a\x10\x00\x08\x00\x00", 11) << "GIF"
                                                    << info("GIF89a", 16, 8, "1 bit", "No global color table", 1);

        // The canvas width and height are stored minus one in 24 bits, so 399 and 299 give 400 ×
        // 300.
        const QByteArray vp8x = QByteArray(1, char(0x02)) + QByteArray(3, '\0') + le16(399) + char(0) + le16(299) + char(0);
        const QByteArray anmf = riffChunk("ANMF", QByteArray(16, '\0') + riffChunk("VP8L", QByteArray(5, '\0')));
        QTest::newRow("webp-animated-3") << riff(riffChunk("VP8X", vp8x) + riffChunk("ANIM", QByteArray(6, '\0')) + anmf + anmf + anmf)
                                         << "WEBP" << info("WebP", 400, 300, "", "", 3);
        QTest::newRow("webp-lossless-1x1") << riff(riffChunk("VP8L", QByteArray("\x2F\x00\x00\x00\x00", 5))) << "WEBP"
                                           << info("WebP", 1, 1, "", "Lossless");
        QTest::newRow("webp-unknown-chunk") << riff(riffChunk("ABCD", QByteArray(8, '\0'))) << "WEBP"
                                            << info("WebP", -1, -1, "", "", -1, -1, "未知 ABCD 头");

        // The ispe payload is 4 bytes of version and flags, then 1920 and 1080. meta is itself a
        // full box, hence its leading 4 zero bytes.
        const QByteArray ispe = box("ispe", le32(0) + be32(1920) + be32(1080));
        const QByteArray meta = box("meta", le32(0) + box("hdlr", QByteArray(24, '\0')) + box("iprp", box("ipco", ispe)));
        // The note lists the major brand, then the compatible brands split into four-character
        // pieces.
        QTest::newRow("avif-ispe") << ftyp("avif", "avifmif1miaf") + meta << "AVIF"
                                   << info("AVIF", 1920, 1080, "", "", -1, -1, "brand avif · avif, mif1, miaf");
        // The major brand is generic, but the compatible heic brand makes the format HEIF.
        QTest::newRow("heif-generic-brand-with-heic") << ftyp("mif1", "mif1heic") + meta << "HEIC"
                                                      << info("HEIF", 1920, 1080, "", "", -1, -1, "brand mif1 · mif1, heic");
        QTest::newRow("avif-sequence") << ftyp("avis", "avisavifmsf1") << "AVIF"
                                       << info("AVIF Sequence", -1, -1, "", "", -1, -1, "brand avis · avis, avif, msf1");
        // An ftyp without HEIF or AVIF brands keeps the fallback label as the format.
        QTest::newRow("mp4-is-not-heif") << ftyp("isom", "isomiso2") << "MP4"
                                         << info("MP4", -1, -1, "", "", -1, -1, "暂未识别图片头结构");

        QTest::newRow("bmp-top-down") << bmp(40, 16, -9, 24) << "BMP" << info("BMP", 16, 9, "24 bit");
        QTest::newRow("bmp-os2-header") << bmp(12, 30, 20, 8) << "BMP" << info("BMP", 30, 20, "8 bit");
        QTest::newRow("bmp-dib-too-short") << bmp(8, 1, 1, 1) << "BMP" << info("BMP", -1, -1, "", "", -1, -1, "DIB header 太短");

        // A 256-pixel icon is stored with a width byte of 0, and the expected width is 256.
        QTest::newRow("ico-width-byte-0") << encode(testPicture({256, 256}, true), "ico") << "ICO"
                                          << info("ICO", 256, 256, "32 bit", "", -1, 1);
        QTest::newRow("ico-claims-65535-entries") << QByteArray("\0\0\1\0\xFF\xFF", 6) + QByteArray(16, '\0') << "ICO"
                                                  << info("ICO/CUR", -1, -1, "", "", -1, 65535);
        // In this cursor entry, the 5 and 7 after the 32 × 32 size are not expected as a bit
        // depth.
        QTest::newRow("cur-hotspot-not-depth") << QByteArray("\0\0\2\0\1\0\x20\x20\0\0\x05\0\x07\0", 14) + QByteArray(8, '\0')
                                               << "CUR" << info("CUR", 32, 32, "", "", -1, 1);

        // The IFD offset lies beyond the 16-byte file.
        QTest::newRow("tiff-big-endian-ifd-beyond-file") << QByteArray("MM\0\x2A\0\1\0\0", 8) + QByteArray(8, '\0') << "TIFF"
                                                         << info("TIFF", -1, -1, "", "", -1, -1, "IFD 偏移超出文件范围");
        QByteArray classic = QByteArray("II\x2A\0", 4) + le32(8) + le16(4);
        // The bit-depth entry holds three values, so its value field is an offset. 8 header bytes,
        // 2 for the count, 4 × 12 for the entries and 4 for the next-IFD offset make 62, where the
        // three 8s are appended.
        classic += tiffEntry(false, 256, 3, 1, 640) + tiffEntry(false, 257, 4, 1, 480) +
                   tiffEntry(false, 258, 3, 3, 8 + 2 + 4 * 12 + 4) + tiffEntry(false, 259, 3, 1, 5);
        classic += le32(0) + le16(8) + le16(8) + le16(8);
        QTest::newRow("tiff-entries") << classic << "TIFF" << info("TIFF", 640, 480, "8 bit", "LZW");
        // This BigTIFF header puts the IFD at offset 16, which starts with a 64-bit entry count of
        // 2.
        QByteArray big = QByteArray("II\x2B\0\x08\0\0\0", 8) + le32(16) + le32(0) + le32(2) + le32(0);
        // The width uses type 16, a 64-bit integer in BigTIFF, with a value too large for 16 bits.
        big += tiffEntry(true, 256, 16, 1, 70000) + tiffEntry(true, 257, 3, 1, 500);
        QTest::newRow("bigtiff-long8") << big << "TIFF" << info("BigTIFF", 70000, 500);
        // The count's high word is 256, so 2^40 entries are declared. Even so, the single entry
        // present must still yield the height of 99.
        QByteArray hugeCount = QByteArray("II\x2B\0\x08\0\0\0", 8) + le32(16) + le32(0) + le32(0) + le32(1u << 8);
        hugeCount += tiffEntry(true, 257, 4, 1, 99);
        QTest::newRow("bigtiff-2^40-entries-declared") << hugeCount << "TIFF" << info("BigTIFF", -1, 99);
        QByteArray selfLoop = QByteArray("MM\0\x2A", 4) + be32(8) + be16(1) + be16(256) + be16(3) + be32(1) + be16(77) +
                              be16(0) + be32(8);
        // The directory links back to itself, yet its width is read and inspection returns.
        QTest::newRow("tiff-ifd-points-at-itself") << selfLoop << "TIFF" << info("TIFF", 77);

        // Width and height follow other attributes, and the px suffix is dropped.
        QTest::newRow("svg-size-after-other-attributes")
            << QByteArray("<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" fill=\"none\" "
                          "stroke-width=\"2\" width=\"24\" height=\"24px\"><path d=\"M0 0\"/></svg>")
            << "SVG" << info("SVG", 24, 24);
        // The tag is upper case and the viewBox is padded. The size comes from its last two
        // numbers, and the note repeats the values with the padding trimmed.
        QTest::newRow("svg-viewbox-only") << QByteArray("<SVG viewBox=' 0 0 100 50 ' xmlns='http://www.w3.org/2000/svg'></SVG>")
                                          << "SVG" << info("SVG", 100, 50, "", "", -1, -1, "viewBox 0 0 100 50");

        QTest::newRow("zero-bytes") << QByteArray() << "PNG" << info("PNG", -1, -1, "", "", -1, -1, "无法读取本地头信息");
        QTest::newRow("random-bytes-named-png") << QByteArray("\x13\x37\xC0\xFF\xEE random tail", 17) << "PNG"
                                                << info("PNG", -1, -1, "", "", -1, -1, "暂未识别图片头结构");
    }
    void inspect() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fallback);
        QFETCH(ImageHeaderInfo, expected);
        QCOMPARE(json(inspectImageHeader(bytes, fallback)), json(expected));
    }

    void panelItems() {
        ImageHeaderInfo full = info("GIF89a", 300, 200, "8 bit", "Global color table", 12, 1, "n");
        QStringList labels, values;
        // The comma operator runs both appends for each item.
        for (const auto& item : full.items()) labels << item.label, values << item.value;
        // A fully filled result gives seven items in this fixed order.
        QCOMPARE(labels, (QStringList{"格式", "尺寸", "位深", "颜色", "帧", "图像", "说明"}));
        QCOMPARE(values.at(1), QStringLiteral("300 x 200px"));
        // Dimensions appear only when both are present and non-zero.
        QCOMPARE(info("PNG", 0, 5).items().size(), 1);
        QCOMPARE(info("SVG", 10.5, 3).items().at(1).value, QStringLiteral("10.5 x 3px"));
    }

    void fallbackLabel_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("label");
        // The extension is upper-cased. Without one the MIME type is used as it is, and with
        // neither the label is image.
        QTest::newRow("extension") << "photo.Jpg" << "" << "JPG";
        QTest::newRow("mime") << "photo" << "image/x-portable" << "image/x-portable";
        QTest::newRow("nothing") << "photo" << "" << "image";
    }
    void fallbackLabel() {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QTEST(fallbackFormatLabel(PreviewFile::fromBytes("x", name, mime)), "label");
    }
};

QTEST_MAIN(TestImageHeader)
#include "tst_imageheader.moc"
