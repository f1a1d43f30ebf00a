// Decoding: every format to the expected size through the decoder the viewer uses, reduction
// within budgets, EXIF orientation, animations, and the bad inputs that must fail cleanly.

#include "ImageFixtures.h"

#include "preview/image/ImageDecoder.h"
#include "preview/image/ImageHeaderInfo.h"
#include "tools/service/DemoPictures.h"

#include <QTemporaryDir>
#include <QTest>
#include <tiffio.h>

using namespace lumova::preview;
using namespace lumova::test;

namespace {

// The header is inspected with a fallback label taken from the file, and the hints come from the
// extension only. Any extension starting with tif, heic or avif, or svg, sets a hint. Names like
// a.png or a.apng set none, so those formats are told apart by bytes and header.
DecodedImage decode(const QByteArray& bytes, const QString& name, DecodeLimits limits = {}) {
    const PreviewFile file = PreviewFile::fromBytes(bytes, name);
    const ImageHeaderInfo header = inspectImageHeader(bytes, fallbackFormatLabel(file));
    DecodeHints hints;
    hints.tiff = file.extension().startsWith(u"tif");
    hints.heif = file.extension() == u"heic" || file.extension() == u"avif";
    hints.svg = file.extension() == u"svg";
    return decodeImage(bytes, header, hints, limits);
}

// A BigTIFF with two pages: 16-bit RGB 50 × 30, then 8-bit 10 × 10.
QByteArray bigTiff16(const QString& path) {
    // Mode w8 asks libtiff for a BigTIFF file. On failure the empty result makes formats() fail
    // its non-empty check.
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w8");
    if (!tif) return {};
    // Each call writes one page as a single strip of h identical rows and closes it with
    // TIFFWriteDirectory, so the second call starts a new page.
    const auto page = [tif](int w, int h, int bits) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
        // Row bytes are w × 3 samples × bits / 8: 300 for the 50-pixel 16-bit page and 30 for the
        // 10-pixel 8-bit one.
        QByteArray row(w * 3 * bits / 8, '\0');
        for (int x = 0; x < w; ++x) {
            if (bits == 16) reinterpret_cast<quint16*>(row.data())[x * 3] = 0xffff;   // red
            else row[x * 3 + 2] = char(0xff);                                          // blue
        }
        for (int y = 0; y < h; ++y) TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
        TIFFWriteDirectory(tif);
    };
    page(50, 30, 16);
    page(10, 10, 8);
    TIFFClose(tif);
    // The file is read back only after TIFFClose has finished writing it.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool near(QColor a, QColor b) {
    // Each channel may differ by up to 39, to absorb lossy coding and scaling; for example, (220,
    // 30, 30) still counts as pure red.
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

}  // namespace

class TestImageDecoder : public QObject {
    Q_OBJECT
private slots:
    void formats_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        // target is the viewport, and an invalid size means none. natural is the size reported
        // before reduction, shown is the size of the returned image, and decoder is the name the
        // decoder reports.
        QTest::addColumn<QSize>("target");
        QTest::addColumn<QString>("decoder");
        QTest::addColumn<QSize>("natural");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<int>("frames");

        const QImage picture = testPicture({40, 30});
        QTest::newRow("png") << encode(picture, "png") << "a.png" << QSize() << "qt" << QSize(40, 30) << QSize(40, 30) << 1;
        // 40 × 30 fitted into 20 × 20 scales by one half, giving 20 × 15.
        QTest::newRow("png-into-viewport") << encode(picture, "png") << "a.png" << QSize(20, 20) << "qt" << QSize(40, 30)
                                           << QSize(20, 15) << 1;
        QTest::newRow("jpeg") << encode(picture, "jpeg", 90) << "a.jpg" << QSize() << "qt" << QSize(40, 30) << QSize(40, 30) << 1;
        QTest::newRow("webp") << encode(picture, "webp", 90) << "a.webp" << QSize() << "qt" << QSize(40, 30) << QSize(40, 30) << 1;
        QTest::newRow("bmp") << encode(picture, "bmp") << "a.bmp" << QSize() << "qt" << QSize(40, 30) << QSize(40, 30) << 1;
        QTest::newRow("ico") << encode(testPicture({48, 48}, true), "ico") << "a.ico" << QSize() << "qt" << QSize(48, 48)
                             << QSize(48, 48) << 1;
        QList<QImage> frames{testPicture({24, 16}), testPicture({24, 16}).mirrored(true, false), testPicture({24, 16})};
        QTest::newRow("gif-animated") << lumova::service::encodeAnimatedGif(frames, 5) << "a.gif" << QSize() << "qt"
                                      << QSize(24, 16) << QSize(24, 16) << 3;
        QTest::newRow("tiff-deflate") << lumova::service::encodeTiff(picture) << "a.tif" << QSize() << "libtiff"
                                      << QSize(40, 30) << QSize(40, 30) << 1;
        // 400 × 300 fitted into 100 × 100 scales by a quarter, giving 100 × 75, while the natural
        // size stays the full one.
        QTest::newRow("tiff-reduced-while-reading") << lumova::service::encodeTiff(testPicture({400, 300})) << "a.tiff"
                                                    << QSize(100, 100) << "libtiff" << QSize(400, 300) << QSize(100, 75) << 1;
        // The directory only needs to outlive bigTiff16, because the file's bytes are copied into
        // memory before it is removed.
        QTemporaryDir dir;
        QTest::newRow("bigtiff-16bit-two-pages") << bigTiff16(dir.filePath("b.tif")) << "b.tif" << QSize() << "libtiff"
                                                 << QSize(50, 30) << QSize(50, 30) << 1;
        QTest::newRow("heic") << lumova::service::encodeHeif(testPicture({64, 48}), 80) << "a.heic" << QSize() << "libheif"
                              << QSize(64, 48) << QSize(64, 48) << 1;
        QTest::newRow("avif") << lumova::service::encodeHeif(testPicture({64, 48}), 80, true) << "a.avif" << QSize()
                              << "libheif" << QSize(64, 48) << QSize(64, 48) << 1;
        QTest::newRow("svg-drawn-at-twice-its-size")
            << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24'><rect width='24' height='24' fill='red'/></svg>")
            << "a.svg" << QSize() << "qtsvg" << QSize(24, 24) << QSize(48, 48) << 1;
        // The name a.png gives no hint, so the decoder has to tell this APNG from a plain PNG by
        // content. The 4 × 4 frame at (2, 2) lies inside the 8 × 8 canvas.
        QTest::newRow("apng") << apng({{testPicture({8, 8}, true), {}}, {testPicture({4, 4}, true), {2, 2}}}) << "a.png"
                              << QSize() << "apng" << QSize(8, 8) << QSize(8, 8) << 2;
    }
    void formats() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QSize, target);
        QVERIFY(!bytes.isEmpty());
        DecodeLimits limits;
        limits.target = target;
        const DecodedImage d = decode(bytes, name, limits);
        QVERIFY2(d.ok(), qPrintable(d.error));
        QTEST(d.decoder, "decoder");
        QTEST(d.naturalSize, "natural");
        QTEST(d.image().size(), "shown");
        QTEST(int(d.frames.size()), "frames");
        // The first page is red and the second blue, so a red pixel shows that the 16-bit page was
        // the one decoded.
        if (name == u"b.tif") QVERIFY(near(d.image().pixelColor(5, 5), Qt::red));   // the 16-bit first page
    }

    void exifOrientationStandsThePictureUp() {
        // Stored 40 × 20 with "rotate 90° clockwise": shown 20 × 40, the green corner top right.
        const QByteArray jpeg = encode(testPicture({40, 20}), "jpeg", 95, QImageIOHandler::TransformationRotate90);
        const DecodedImage d = decode(jpeg, "r.jpg");
        QVERIFY(d.ok());
        QCOMPARE(d.naturalSize, QSize(20, 40));
        QCOMPARE(d.image().size(), QSize(20, 40));
        // The stored picture's 5-pixel green square sits at the top left. Turned clockwise, it
        // covers columns 15 to 19 and rows 0 to 4, which contain (18, 1).
        QVERIFY(near(d.image().pixelColor(18, 1), QColor(20, 200, 40)));
        // Reduced into a viewport, still standing up.
        DecodeLimits limits;
        limits.target = QSize(10, 10);
        // The natural size already includes the rotation, so 20 × 40 scaled by a quarter to fit 10
        // × 10 gives 5 × 10.
        QCOMPARE(decode(jpeg, "r.jpg", limits).image().size(), QSize(5, 10));
    }

    void largePngIsReducedRowByRow() {
        // Above the full-size budget a PNG is read row by row and reduced while reading.
        DecodeLimits limits;
        // 300 × 200 is 60,000 pixels, six times this budget.
        limits.maxPixels = 10'000;
        const DecodedImage d = decode(encode(testPicture({300, 200}), "png"), "big.png", limits);
        QVERIFY2(d.ok(), qPrintable(d.error));
        QCOMPARE(d.decoder, QStringLiteral("libpng-rows"));
        QCOMPARE(d.naturalSize, QSize(300, 200));
        QVERIFY(qint64(d.image().width()) * d.image().height() <= limits.maxPixels);
        // The scale is the square root of 10,000 / 60,000, about 0.408, and each side is rounded
        // down: 122.47 becomes 122 and 81.65 becomes 81, which is 9,882 pixels.
        QCOMPARE(d.image().size(), QSize(122, 81));
        // Column 100 maps back to about 246 of 300, in the blue half, and column 40 to about 98,
        // in the red half. Row 70 maps to about 173, well below the green square.
        QVERIFY(near(d.image().pixelColor(100, 70), QColor(30, 60, 220)));
        QVERIFY(near(d.image().pixelColor(40, 70), QColor(220, 30, 30)));
    }

    void apngFramesAreComposed() {
        QImage red(8, 8, QImage::Format_ARGB32), blue(4, 4, QImage::Format_ARGB32);
        red.fill(Qt::red);
        blue.fill(Qt::blue);
        // Frame 2 over frame 1 (kept), frame 3 after frame 2 was disposed to the background.
        const QByteArray bytes = apng({{red, {}}, {blue, {2, 2}, 1, 1}, {blue, {0, 0}}});
        const DecodedImage d = decode(bytes, "a.apng");
        QVERIFY2(d.ok(), qPrintable(d.error));
        QCOMPARE(d.frames.size(), 3);
        QCOMPARE(d.frames[1].image.pixelColor(3, 3), QColor(Qt::blue));
        QCOMPARE(d.frames[1].image.pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(d.frames[2].image.pixelColor(3, 3), QColor(Qt::blue));    // drawn again at 0,0
        QCOMPARE(d.frames[2].image.pixelColor(5, 5).alpha(), 0);            // cleared by frame 2's dispose
        QCOMPARE(d.frames[2].image.pixelColor(7, 7), QColor(Qt::red));
    }

    void longAnimationsAreDecodedWhilePlaying() {
        QList<QImage> frames;
        for (int i = 0; i < 6; ++i) frames.append(testPicture({32, 32}).mirrored(i % 2, false));
        DecodeLimits limits;
        // Two 32 × 32 frames at 4 bytes per pixel are 8,192 bytes, while six would need 24,576.
        // The test therefore expects only the first frame in frames, with the rest coming from the
        // stream.
        limits.maxCachedAnimationBytes = 32 * 32 * 4 * 2;   // two frames' worth
        const DecodedImage d = decode(lumova::service::encodeAnimatedGif(frames, 5), "long.gif", limits);
        QVERIFY(d.ok());
        QCOMPARE(d.frames.size(), 1);
        QVERIFY(d.stream);
        // count starts at 1 for the frame already in frames. next() must succeed five times to
        // reach 6, and after rewind it must yield a frame again.
        int count = 1;
        while (d.stream->next()) ++count;
        QCOMPARE(count, 6);
        QVERIFY(d.stream->rewind());
        QVERIFY(d.stream->next());
    }

    void badInputFails_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::newRow("zero-bytes") << QByteArray() << "a.png";
        QTest::newRow("random-bytes-named-png") << QByteArray("\x13\x37 not a picture at all", 23) << "a.png";
        QTest::newRow("png-65535-header-only") << pngHeaderOnly({65535, 65535}) << "huge.png";
        QTest::newRow("gif-65535-header-only") << QByteArray("GIF89a\xFF\xFF\xFF\xFF\x00\x00\x00\x3B", 14) << "huge.gif";
        QByteArray segments("\xFF\xD8", 2);
        // Each segment is 4 bytes of marker and length plus 44,998 bytes of filler. Two of them
        // pass 90,000 bytes, and no frame header ever follows.
        for (int i = 0; i < 2; ++i) segments += QByteArray("\xFF\xE1\xAF\xC8", 4) + QByteArray(45'000 - 2, 'x');
        QTest::newRow("jpeg-90k-of-segments-and-no-frame") << segments << "a.jpg";
        QTest::newRow("tiff-ifd-points-at-itself")
            << QByteArray("MM\0\x2A", 4) + be32(8) + be16(1) + be16(256) + be16(3) + be32(1) + be16(77) + be16(0) + be32(8)
            << "loop.tif";
        // The 64-bit entry count is written as low word 0 and high word 256, which is 256 × 2^32 =
        // 2^40 entries. Only 40 bytes follow it.
        QTest::newRow("bigtiff-2^40-entries") << QByteArray("II\x2B\0\x08\0\0\0", 8) + le32(16) + le32(0) + le32(0) +
                                                     le32(1u << 8) + QByteArray(40, '\0')
                                              << "big.tif";
        // A real HEIC whose image claims 100,000 x 100,000 pixels.
        QByteArray huge = lumova::service::encodeHeif(testPicture({64, 48}), 50);
        const qsizetype ispe = huge.indexOf("ispe");
        // After its 4-byte type, ispe's payload opens with 4 bytes of version and flags, so ispe +
        // 8 is the width, followed by the height.
        if (ispe > 0) huge.replace(ispe + 8, 8, be32(100'000) + be32(100'000));
        QTest::newRow("heic-claims-100000-square") << huge << "huge.heic";
        // The header claims 65535 directory entries, but only 32 bytes follow the count.
        QTest::newRow("ico-claims-65535-entries") << QByteArray("\0\0\1\0\xFF\xFF", 6) + QByteArray(32, '\0') << "a.ico";
        QByteArray laughs = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a 'aaaaaaaaaa'>";
        // Each entity from b to k holds ten references to the one before. The 10 characters of a
        // therefore grow tenfold per level, and &k; would expand to 10^11 characters.
        for (char c = 'b'; c <= 'k'; ++c)
            laughs += QByteArray("<!ENTITY ") + c + " '" + QByteArray(10, '&').replace("&", QByteArray("&") + char(c - 1) + ";") + "'>";
        laughs += "]><svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><text>&k;</text></svg>";
        QTest::newRow("svg-billion-laughs") << laughs << "laughs.svg";
        QByteArray deep = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>";
        // 300 opening g elements, none of them closed.
        for (int i = 0; i < 300; ++i) deep += "<g>";
        QTest::newRow("svg-nested-300-deep") << deep << "deep.svg";
    }
    void badInputFails() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        const DecodedImage d = decode(bytes, name);
        QVERIFY2(!d.ok(), qPrintable(QStringLiteral("decoded %1 x %2").arg(d.image().width()).arg(d.image().height())));
        // Failing is not enough; an explanation must be set as well.
        QVERIFY(!d.error.isEmpty());
    }

    void svgIsCleaned_data() {
        QTest::addColumn<QByteArray>("svg");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("dropped");
        // The entity reference is dropped along with its declaration, which leaves the text ab.
        QTest::newRow("external-entity")
            << QByteArray("<!DOCTYPE svg [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><svg xmlns='http://www.w3.org/2000/svg'><text>a&x;b</text></svg>")
            << QStringList{"<text>ab</text>"} << QStringList{"DOCTYPE", "passwd", "ENTITY"};
        // Same-document and data: references survive, while file: and https: ones are removed. The
        // kept href is expected in double quotes although the input used single quotes.
        QTest::newRow("outside-references")
            << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>"
                          "<image href='file:///etc/hosts'/><image xlink:href='https://example.com/a.png'/>"
                          "<use href='#dot'/><image href='data:image/png;base64,AAAA'/></svg>")
            << QStringList{"href=\"#dot\"", "data:image/png"} << QStringList{"file:", "https:"};
        // The handler attribute is removed, while the rect's other attributes remain in their
        // order.
        QTest::newRow("scripts-and-handlers")
            << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' onload='alert(1)'><script>alert(2)</script>"
                          "<foreignObject><p>x</p></foreignObject><rect width='1' height='1' onclick='x()'/></svg>")
            << QStringList{"<rect width=\"1\" height=\"1\"/>"} << QStringList{"alert", "script", "onclick", "foreignObject", "<p>"};
    }
    void svgIsCleaned() {
        QFETCH(QByteArray, svg);
        QString error;
        // cleanSvg must report no error for any row. The checks then look for the substrings
        // anywhere in the cleaned text.
        const QString clean = QString::fromUtf8(cleanSvg(svg, &error));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QFETCH(QStringList, kept);
        QFETCH(QStringList, dropped);
        for (const QString& k : kept) QVERIFY2(clean.contains(k), qPrintable(clean));
        for (const QString& d : dropped) QVERIFY2(!clean.contains(d), qPrintable(clean));
    }

    void decodedSize_data() {
        QTest::addColumn<QSize>("natural");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<bool>("cover");
        QTest::addColumn<qint64>("maxPixels");
        QTest::addColumn<QSize>("expected");
        // A picture smaller than the box is not enlarged. fits-box scales 400 × 200 by a quarter
        // to fit inside the box, and covers-box scales it by a half so the box is filled, giving
        // 200 × 100.
        QTest::newRow("small-stays") << QSize(10, 5) << QSize(100, 100) << false << qint64(1'000'000) << QSize(10, 5);
        QTest::newRow("fits-box") << QSize(400, 200) << QSize(100, 100) << false << qint64(1'000'000) << QSize(100, 50);
        QTest::newRow("covers-box") << QSize(400, 200) << QSize(100, 100) << true << qint64(1'000'000) << QSize(200, 100);
        // With no target only the budget applies: 10^8 pixels need a factor of 1/100 in area,
        // which is a tenth per side.
        QTest::newRow("budget") << QSize(10000, 10000) << QSize() << false << qint64(1'000'000) << QSize(1000, 1000);
        // Fitting 100,000 × 1 into a width of 100 would make the height 0.001, which is kept at
        // one pixel.
        QTest::newRow("sliver-keeps-a-pixel") << QSize(100000, 1) << QSize(100, 100) << false << qint64(1'000'000) << QSize(100, 1);
    }
    void decodedSize() {
        QFETCH(QSize, natural);
        QFETCH(QSize, target);
        QFETCH(bool, cover);
        QFETCH(qint64, maxPixels);
        QTEST(lumova::preview::decodedSize(natural, target, maxPixels, cover), "expected");
    }
};

QTEST_MAIN(TestImageDecoder)
#include "tst_imagedecoder.moc"
