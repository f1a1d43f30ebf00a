/*
 * Builds the two demo PDFs in memory: a 24-page launch report and a three-page agreement that
 * needs a user password to open. The report mixes Latin and Chinese text, charts, a rotated
 * landscape page, US Letter pages and a scanned image. Page collects content-stream operators, and
 * PageSpec pairs them with a page size, a rotation or a scanned picture. buildPdf turns a list of
 * specs into numbered objects in PdfWriter, which writes the body, the cross-reference table and
 * the trailer; when an Rc4Security is passed, every stream is encrypted with a per-object key and
 * an /Encrypt dictionary is appended. Each public function builds its file once, on first call,
 * and then returns the cached bytes.
 */
#include "DemoPdf.h"

#include <QCryptographicHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtEndian>
#include <array>
#include <cmath>
#include <functional>

namespace lumova::service {
namespace {

// ---- a small PDF writer ----------------------------------------------------------------------

QByteArray num(double v) {
    // Whole numbers print without a decimal point and everything else with two decimals: 595 gives
    // 595, 10.5 gives 10.50 and 0.6 gives 0.60.
    if (std::abs(v - std::round(v)) < 1e-6) return QByteArray::number(qint64(std::llround(v)));
    return QByteArray::number(v, 'f', 2);
}

// The first loop schedules the 256-byte state from the key, repeating the key cyclically, and the
// second XORs each data byte with the next keystream byte. Encrypting and decrypting are the same
// call. key must not be empty.
QByteArray rc4(const QByteArray& key, const QByteArray& data) {
    std::array<quint8, 256> s;
    for (int i = 0; i < 256; ++i) s[size_t(i)] = quint8(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[size_t(i)] + quint8(key[i % key.size()])) & 255;
        std::swap(s[size_t(i)], s[size_t(j)]);
    }
    QByteArray out(data.size(), Qt::Uninitialized);
    for (qsizetype k = 0, i = 0, j = 0; k < data.size(); ++k) {
        i = (i + 1) & 255;
        j = (j + s[size_t(i)]) & 255;
        std::swap(s[size_t(i)], s[size_t(j)]);
        out[k] = char(quint8(data[k]) ^ s[size_t((s[size_t(i)] + s[size_t(j)]) & 255)]);
    }
    return out;
}

QByteArray md5(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Md5); }

// The fixed 32 bytes that padded appends to passwords and that the U value hashes together with
// the file ID.
const QByteArray kPadding = QByteArray::fromHex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A");

// Always exactly 32 bytes: an empty password yields kPadding itself, and a 40-byte password is cut
// to its first 32.
QByteArray padded(const QByteArray& password) { return (password + kPadding).left(32); }

// The standard security handler, revision 3, 128-bit RC4.
struct Rc4Security {
    // The file identifier, mixed into key and U and written twice into the trailer.
    QByteArray id;
    // o and u are the 32-byte /O and /U values, and key is the 16-byte file key from which encrypt
    // derives each object's key.
    QByteArray o, u, key;
    // The permission flags, stored signed. The same four bytes, little-endian, go into the key
    // hash, so the key only fits this /P value.
    qint32 permissions = -3904;

    // O comes first because the file key hashes it. The owner password's padded MD5, rehashed 50
    // times, RC4-encrypts the padded user password, and 19 more passes use that key XORed with 1
    // to 19. The key hashes the padded user password, O, P and the ID, again rehashed 50 times. U
    // encrypts the MD5 of the padding plus the ID in the same 20 passes and is filled to 32 bytes
    // with zeros.
    Rc4Security(const QByteArray& userPassword, const QByteArray& ownerPassword, QByteArray fileId) : id(std::move(fileId)) {
        QByteArray ownerKey = md5(padded(ownerPassword));
        for (int i = 0; i < 50; ++i) ownerKey = md5(ownerKey);
        o = rc4(ownerKey, padded(userPassword));
        for (int i = 1; i <= 19; ++i) o = rc4(xored(ownerKey, i), o);

        QByteArray p(4, '\0');
        qToLittleEndian(quint32(permissions), p.data());
        key = md5(padded(userPassword) + o + p + id);
        for (int i = 0; i < 50; ++i) key = md5(key);

        u = rc4(key, md5(kPadding + id));
        for (int i = 1; i <= 19; ++i) u = rc4(xored(key, i), u);
        u += QByteArray(16, '\0');
    }
    // XORs every key byte with value, giving a distinct key for each of the 19 extra RC4 passes.
    static QByteArray xored(const QByteArray& key, int value) {
        QByteArray out = key;
        for (char& c : out) c = char(quint8(c) ^ quint8(value));
        return out;
    }
    // The object key hashes the file key with the object number's three low bytes and a two-byte
    // generation of 0, so object 7 appends 07 00 00 00 00. All 16 MD5 bytes are used. RC4 keeps
    // the length, so an encrypted stream is as long as the compressed one.
    QByteArray encrypt(int object, const QByteArray& data) const {
        QByteArray salt(5, '\0');
        salt[0] = char(object & 0xff);
        salt[1] = char((object >> 8) & 0xff);
        salt[2] = char((object >> 16) & 0xff);
        return rc4(md5(key + salt).left(16), data);
    }
    // V 2, R 3 and a 128-bit Length describe this key scheme, and a reader rebuilds the key from a
    // password using the same P, O and U written here.
    QByteArray dictionary() const {
        return "<< /Filter /Standard /V 2 /R 3 /Length 128 /P " + QByteArray::number(permissions) + " /O <" +
               o.toHex() + "> /U <" + u.toHex() + "> >>";
    }
};

// Objects are numbered from 1 in the order they are reserved, and number n lives at index n - 1.
class PdfWriter {
public:
    // Adds an empty placeholder and returns its number, so an object can be referenced before its
    // body is known and filled later with set.
    int reserve() {
        m_objects.append(Object{});
        return int(m_objects.size());
    }
    // Stores a plain, non-stream body; reusing a stream's number this way drops its data.
    void set(int object, QByteArray body) { m_objects[object - 1] = {std::move(body), {}, false}; }
    int add(QByteArray body) {
        const int n = reserve();
        set(n, std::move(body));
        return n;
    }
    int addStream(const QByteArray& extra, const QByteArray& data) {
        const int n = reserve();
        // qCompress prefixes a 4-byte length, and mid(4) leaves the zlib stream that /FlateDecode
        // expects. extra holds only the caller's dictionary entries; finish adds Filter and Length
        // after any encryption.
        m_objects[n - 1] = {extra, qCompress(data, 6).mid(4), true};   // zlib data after Qt's length prefix
        return n;
    }
    QByteArray finish(int root, const Rc4Security* security) {
        // The second comment line holds bytes above 127, marking the file as binary.
        QByteArray pdf = "%PDF-1.6\n%\xE2\xE3\xCF\xD3\n";
        QList<qsizetype> offsets;
        int encryptObject = 0;
        for (int i = 0; i < m_objects.size(); ++i) {
            // Each offset is the byte position of the object's "N 0 obj" line, which the xref
            // table needs.
            offsets << pdf.size();
            const Object& o = m_objects[i];
            pdf += QByteArray::number(i + 1) + " 0 obj\n";
            if (o.stream) {
                // Only stream data is encrypted; plain bodies are written out exactly as set.
                const QByteArray data = security ? security->encrypt(i + 1, o.data) : o.data;
                pdf += "<< " + o.body + " /Filter /FlateDecode /Length " + QByteArray::number(data.size()) +
                       " >>\nstream\n" + data + "\nendstream";
            } else {
                pdf += o.body;
            }
            pdf += "\nendobj\n";
        }
        // The /Encrypt dictionary becomes the last object, numbered one past the others, and is
        // not encrypted itself.
        if (security) {
            offsets << pdf.size();
            encryptObject = int(offsets.size());
            pdf += QByteArray::number(encryptObject) + " 0 obj\n" + security->dictionary() + "\nendobj\n";
        }
        const qsizetype xref = pdf.size();
        // Entry 0 heads the free list. Every entry is exactly 20 bytes: a 10-digit offset,
        // generation 00000, n, a space and a newline. Size counts the objects plus that free
        // entry, so 9 objects give /Size 10.
        pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
        for (qsizetype o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
        pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root " + QByteArray::number(root) +
               " 0 R";
        if (security)
            pdf += " /Encrypt " + QByteArray::number(encryptObject) + " 0 R /ID [<" + security->id.toHex() + "> <" +
                   security->id.toHex() + ">]";
        // startxref gives the offset of the xref keyword, recorded before the table was written.
        pdf += " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        return pdf;
    }

private:
    // body is the whole dictionary for a plain object, or only the extra entries for a stream;
    // data holds the compressed stream contents.
    struct Object {
        QByteArray body;
        QByteArray data;
        bool stream = false;
    };
    QList<Object> m_objects;
};

// ---- page content ----------------------------------------------------------------------------

// Content of one page: text in runs (Latin in Helvetica, everything else in STSong-Light through
// the UCS-2 CMap), rectangles and lines.
class Page {
public:
    void text(double x, double y, double size, const QString& line, bool bold = false) {
        double at = x;
        QString run;
        bool latin = true;
        auto flush = [&] {
            // Empty runs are skipped; this happens when a line starts with a non-ASCII character
            // and when a line is empty.
            if (run.isEmpty()) return;
            if (latin) {
                QByteArray escaped;
                for (QChar c : run) {
                    if (c == u'(' || c == u')' || c == u'\\') escaped += '\\';
                    escaped += char(c.unicode());
                }
                m_content += "BT /" + QByteArray(bold ? "F3" : "F1") + ' ' + num(size) + " Tf " + num(at) + ' ' + num(y) +
                             " Td (" + escaped + ") Tj ET\n";
                at += run.size() * size * (bold ? 0.58 : 0.52);
            } else {
                QByteArray hex;
                for (QChar c : run) hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
                m_content += "BT /F2 " + num(size) + " Tf " + num(at) + ' ' + num(y) + " Td <" + hex + "> Tj ET\n";
                at += run.size() * size;
            }
            run.clear();
        };
        for (QChar c : line) {
            const bool isLatin = c.unicode() < 0x80;
            if (isLatin != latin) {
                flush();
                latin = isLatin;
            }
            run += c;
        }
        flush();
    }
    // Fills in the given colour and then resets the fill colour to black, so later text is black
    // unless raw sets another colour.
    void fill(double x, double y, double w, double h, const char* rgb) {
        m_content += QByteArray(rgb) + " rg " + num(x) + ' ' + num(y) + ' ' + num(w) + ' ' + num(h) + " re f 0 0 0 rg\n";
    }
    // Sets the stroke colour to a fixed grey on every call and leaves the fill colour alone.
    void line(double x1, double y1, double x2, double y2, double width = 0.6) {
        m_content += num(width) + " w 0.6 0.64 0.7 RG " + num(x1) + ' ' + num(y1) + " m " + num(x2) + ' ' + num(y2) +
                     " l S\n";
    }
    // Appends operators unchanged, so the caller keeps q/Q pairs balanced and restores colours.
    void raw(const QByteArray& operators) { m_content += operators; }
    const QByteArray& content() const { return m_content; }

private:
    QByteArray m_content;
};

// Ten body lines shared by chapters, appendices and the agreement, which pick them by index modulo
// the count.
const QStringList kParagraphs = {
    QStringLiteral("本次发布会围绕 Lumova 2.0 展开，重点介绍智能体协作、文件预览与知识库三项能力。"),
    QStringLiteral("The keynote runs 35 minutes, followed by a live demo and a Q&A session."),
    QStringLiteral("现场共设置三个体验区：对话工作台、知识图谱与会议纪要，每区配备两名讲解员。"),
    QStringLiteral("媒体邀请名单已确认 42 家，其中科技媒体 18 家、行业媒体 15 家、财经媒体 9 家。"),
    QStringLiteral("Press kit: product sheet, screenshots (light and dark), founder quotes and FAQ."),
    QStringLiteral("直播信号由两路机位切换，备用推流地址已在彩排中验证，延迟控制在 3 秒以内。"),
    QStringLiteral("预算执行率为 86%，主要差异来自场地搭建提前完成以及物料印刷数量调整。"),
    QStringLiteral("Risks: venue network capacity, speaker timing, and demo data freshness."),
    QStringLiteral("会后 24 小时内发布新闻稿、精彩片段剪辑与完整回放，并同步至官网与社交账号。"),
    QStringLiteral("客户邀约转化目标：到场 300 人，会后一周内预约深度演示不少于 60 家。"),
};

// Seventeen chapter titles; the report gives one page to each.
const QStringList kChapters = {
    QStringLiteral("发布会概览 Overview"),  QStringLiteral("议程安排 Agenda"),        QStringLiteral("主题演讲 Keynote"),
    QStringLiteral("产品演示 Live demo"),   QStringLiteral("体验区布置 Booths"),      QStringLiteral("媒体与邀约 Press"),
    QStringLiteral("直播方案 Streaming"),   QStringLiteral("物料清单 Materials"),     QStringLiteral("预算执行 Budget"),
    QStringLiteral("风险与预案 Risks"),     QStringLiteral("人员分工 Staffing"),      QStringLiteral("会后传播 Follow-up"),
    QStringLiteral("客户转化 Conversion"),  QStringLiteral("数据看板 Metrics"),       QStringLiteral("常见问题 FAQ"),
    QStringLiteral("时间线 Timeline"),      QStringLiteral("联系人 Contacts"),
};

// Defaults to A4 in points. rotate is written as /Rotate only when nonzero. When image is true,
// buildPdf ignores content and draws the scanned picture over the whole page.
struct PageSpec {
    double width = 595;
    double height = 842;
    int rotate = 0;
    QByteArray content;
    bool image = false;
};

// Draws a rule at y 48 between the margins, the page number near the centre and the title at the
// left margin, all at 9 pt.
void footer(Page& page, double width, int number) {
    page.line(56, 48, width - 56, 48, 0.4);
    page.text(width / 2 - 12, 30, 9, QStringLiteral("- %1 -").arg(number));
    page.text(56, 30, 9, QStringLiteral("Lumova 发布会资料汇编"));
}

// number is the printed page number, not the chapter. Body lines start 120 points below the top
// and step down 22 points. On both A4 and Letter the 14-line cap stops them before the y > 330
// test does, with last lines at 436 and 386, which leaves the lower part of the page for a chart
// or table.
QByteArray chapterPage(int chapter, int number, double width, double height) {
    Page p;
    p.fill(0, height - 8, width, 8, "0.15 0.39 0.92");
    p.text(56, height - 80, 20, QStringLiteral("第 %1 章  %2").arg(chapter + 1).arg(kChapters[chapter % kChapters.size()]), true);
    double y = height - 120;
    for (int i = 0; i < 14 && y > 330; ++i) {
        p.text(56, y, 11, kParagraphs[(chapter * 3 + i) % kParagraphs.size()]);
        y -= 22;
    }
    // Chapter indexes divisible by 3 get a bar chart, and every other chapter gets a table.
    if (chapter % 3 == 0) {
        // A bar chart of the chapter's figures.
        const char* colours[] = {"0.15 0.39 0.92", "0.06 0.6 0.5", "0.96 0.62 0.04", "0.86 0.15 0.15"};
        p.text(56, 300, 12, QStringLiteral("图 %1：各渠道报名人数 Registrations by channel").arg(chapter + 1), true);
        p.line(70, 90, width - 70, 90);
        for (int b = 0; b < 4; ++b) {
            // Heights run from 40 to 189 points. For chapter index 0, bar 0 is 40 + 37 = 77 high
            // and labelled 231, because each label is three times the height.
            const double h = 40 + ((chapter + 1) * 37 + b * 53) % 150;
            p.fill(100 + b * 100, 91, 56, h, colours[b]);
            p.text(100 + b * 100, 74, 9, QStringList{"官网", "社群", "媒体", "渠道"}[b]);
            p.text(110 + b * 100, 96 + h, 9, QString::number(int(h * 3)));
        }
    } else {
        // A table.
        p.text(56, 300, 12, QStringLiteral("表 %1：负责人与截止日期 Owners and deadlines").arg(chapter + 1), true);
        const QStringList rows = {QStringLiteral("事项 Item"), QStringLiteral("场地确认"), QStringLiteral("物料印刷"),
                                  QStringLiteral("彩排 Rehearsal"), QStringLiteral("新闻稿 Press release")};
        for (int r = 0; r < rows.size(); ++r) {
            // Rows sit at y 270, 236, 202, 168 and 134, each with a rule 10 points below. Row 0 is
            // the bold header, and the due days run 11, 14, 17, 20.
            const double ry = 270 - r * 34;
            p.line(56, ry - 10, width - 56, ry - 10, 0.4);
            p.text(64, ry, 10, rows[r], r == 0);
            p.text(260, ry, 10, r == 0 ? QStringLiteral("负责人 Owner") : QStringList{"王敏", "李强", "陈晨", "赵婷"}[r - 1], r == 0);
            p.text(420, ry, 10, r == 0 ? QStringLiteral("截止 Due") : QStringLiteral("5 月 %1 日").arg(8 + r * 3), r == 0);
        }
    }
    footer(p, width, number);
    return p.content();
}

// A scanned page: a light-grey sheet with dark text lines and a red seal, as one picture.
QByteArray scanPixels(int w, int h) {
    // Three bytes per pixel with rows from the top, the order an 8-bit DeviceRGB image stream
    // expects.
    QByteArray rgb(w * h * 3, '\0');
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The background is grey from 236 to 244, with a small grain that depends on position.
            int v = 236 + ((x * 7 + y * 13) % 9);
            // Text rows are 5 pixels tall every 22 pixels, between y 60 and 90 pixels from the
            // bottom, with right ends that vary by row; every fifth 6-pixel block stays blank as a
            // word gap.
            const bool textLine = y > 60 && y < h - 90 && (y % 22) < 5 && x > 40 && x < w - 40 - (y * 37) % 90;
            if (textLine && ((x / 6) % 5) != 0) v = 60 + (x % 30);
            int r = v, g = v, b = v - 4;
            const double dx = x - (w - 110.0), dy = y - (h - 140.0);
            const double d = std::sqrt(dx * dx + dy * dy);
            // A ring 8 pixels wide, radius 46 to 54, centred 110 pixels from the right edge and
            // 140 from the bottom.
            if (d > 46 && d < 54) r = 200, g = 40, b = 40;
            char* p = rgb.data() + (y * w + x) * 3;
            p[0] = char(std::clamp(r, 0, 255));
            p[1] = char(std::clamp(g, 0, 255));
            p[2] = char(std::clamp(b, 0, 255));
        }
    return rgb;
}

QByteArray buildPdf(const QList<PageSpec>& pages, const Rc4Security* security) {
    PdfWriter w;
    // Catalog and page tree are reserved first, as objects 1 and 2, because every page names its
    // parent before the tree's kid list exists; both are filled at the end. The five font objects
    // follow as 3 to 7.
    const int catalog = w.reserve();
    const int pagesObject = w.reserve();
    const int helvetica = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const int bold = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
    const int descriptor = w.add(
        "<< /Type /FontDescriptor /FontName /STSong-Light /Flags 6 /FontBBox [-25 -254 1000 880] /ItalicAngle 0 "
        "/Ascent 880 /Descent -120 /CapHeight 880 /StemV 93 >>");
    const int cid = w.add("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light /CIDSystemInfo << /Registry "
                          "(Adobe) /Ordering (GB1) /Supplement 4 >> /FontDescriptor " +
                          QByteArray::number(descriptor) + " 0 R /DW 1000 >>");
    // F2 is a Type0 font over the CID font with the UCS-2 CMap, so the four-hex-digit strings that
    // Page writes are read as Unicode code units.
    const int song = w.add("<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UCS2-H "
                           "/DescendantFonts [" + QByteArray::number(cid) + " 0 R] >>");
    const QByteArray fonts = "/Font << /F1 " + QByteArray::number(helvetica) + " 0 R /F2 " + QByteArray::number(song) +
                             " 0 R /F3 " + QByteArray::number(bold) + " 0 R >>";
    QByteArray kids;
    for (const PageSpec& spec : pages) {
        QByteArray resources = fonts;
        QByteArray content = spec.content;
        if (spec.image) {
            // 420 × 594 pixels is almost exactly the A4 aspect ratio, and the content scales the
            // unit image square to the page's full width and height.
            const int iw = 420, ih = 594;
            const int image = w.addStream("/Type /XObject /Subtype /Image /Width " + QByteArray::number(iw) + " /Height " +
                                              QByteArray::number(ih) + " /ColorSpace /DeviceRGB /BitsPerComponent 8",
                                          scanPixels(iw, ih));
            resources += " /XObject << /Im1 " + QByteArray::number(image) + " 0 R >>";
            content = "q " + num(spec.width) + " 0 0 " + num(spec.height) + " 0 0 cm /Im1 Do Q\n";
        }
        // Each page gets its own content stream and page object. An image page adds an image
        // stream before them, so a page takes 2 or 3 object numbers.
        const int stream = w.addStream({}, content);
        const int page = w.add("<< /Type /Page /Parent " + QByteArray::number(pagesObject) + " 0 R /MediaBox [0 0 " +
                               num(spec.width) + ' ' + num(spec.height) + "]" +
                               (spec.rotate ? " /Rotate " + QByteArray::number(spec.rotate) : QByteArray()) +
                               " /Resources << " + resources + " >> /Contents " + QByteArray::number(stream) + " 0 R >>");
        kids += QByteArray::number(page) + " 0 R ";
    }
    // Count and Kids list the pages in the order given.
    w.set(pagesObject, "<< /Type /Pages /Count " + QByteArray::number(pages.size()) + " /Kids [" + kids + "] >>");
    w.set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(pagesObject) + " 0 R >>");
    return w.finish(catalog, security);
}

}  // namespace

QByteArray demoReportPdf() {
    // Built once inside a function-local static, which C++ initialises only once even with
    // concurrent callers.
    static const QByteArray pdf = [] {
        QList<PageSpec> pages;
        // Cover.
        {
            Page p;
            p.fill(0, 520, 595, 322, "0.12 0.25 0.69");
            p.raw("1 1 1 rg\n");
            p.text(56, 720, 30, QStringLiteral("2025 新品发布会"), true);
            p.text(56, 676, 22, QStringLiteral("资料汇编 Launch Event Kit"), true);
            p.raw("0 0 0 rg\n");
            p.text(56, 470, 13, QStringLiteral("Lumova 市场部 · 2025 年 5 月"));
            p.text(56, 446, 11, QStringLiteral("内部资料，请勿外传 Internal, do not distribute"));
            pages.append({595, 842, 0, p.content(), false});
        }
        // Contents.
        {
            Page p;
            p.text(56, 760, 20, QStringLiteral("目录 Contents"), true);
            // Chapter i is listed on page i + 3 because the cover and contents come first, and
            // every chapter, including the rotated and scanned ones, adds exactly one page.
            for (int i = 0; i < kChapters.size(); ++i) {
                p.text(56, 720 - i * 24, 11, QStringLiteral("第 %1 章  %2").arg(i + 1).arg(kChapters[i]));
                p.text(500, 720 - i * 24, 11, QString::number(i + 3));
            }
            footer(p, 595, 2);
            pages.append({595, 842, 0, p.content(), false});
        }
        for (int c = 0; c < kChapters.size(); ++c) {
            // The page number comes from the list's length before appending, so chapter c prints c
            // + 3, matching the contents.
            const int number = int(pages.size()) + 1;
            if (c == 7) {
                // The rotated page: a landscape table on a portrait sheet turned by /Rotate 90.
                Page p;
                // The matrix maps landscape coordinates (x, y) to (595 − y, x) on the portrait
                // sheet, so the table is laid out on an 842 × 595 area, and /Rotate 90 turns the
                // page so it reads upright.
                p.raw("q 0 1 -1 0 595 0 cm\n");
                p.text(56, 540, 18, QStringLiteral("第 8 章  物料清单 Materials (横排 landscape)"), true);
                const QStringList cols = {QStringLiteral("物料 Item"), QStringLiteral("数量 Qty"), QStringLiteral("供应商 Vendor"),
                                          QStringLiteral("交付 Delivery"), QStringLiteral("状态 Status")};
                // Row 0 is the header, and rows 1 to 11 follow at 34-point steps; every third row
                // shows as still in progress.
                for (int r = 0; r < 12; ++r) {
                    const double y = 500 - r * 34;
                    p.line(56, y - 10, 786, y - 10, 0.4);
                    for (int k = 0; k < cols.size(); ++k) {
                        const QString cell = r == 0 ? cols[k]
                                             : k == 0 ? QStringLiteral("展板 %1 号").arg(r)
                                             : k == 1 ? QString::number(r * 12)
                                             : k == 2 ? QStringLiteral("华印广告")
                                             : k == 3 ? QStringLiteral("5 月 %1 日").arg(5 + r)
                                                      : (r % 3 ? QStringLiteral("已完成") : QStringLiteral("进行中"));
                        p.text(64 + k * 146, y, 10, cell, r == 0);
                    }
                }
                // Restores the unrotated coordinates so the footer lands on the portrait sheet.
                p.raw("Q\n");
                footer(p, 595, number);
                pages.append({595, 842, 90, p.content(), false});
                continue;
            }
            if (c == 11) {
                // This page has no footer, because buildPdf replaces its content with the image.
                pages.append({595, 842, 0, {}, true});   // the scanned sign-off sheet
                continue;
            }
            // Chapter indexes 4, 9 and 14 use US Letter, 612 × 792, so the report mixes page
            // sizes.
            const bool letter = c == 4 || c == 9 || c == 14;
            const double width = letter ? 612 : 595, height = letter ? 792 : 842;
            pages.append({width, height, 0, chapterPage(c, number, width, height), false});
        }
        // Appendix pages to make it a long read.
        for (int a = 0; a < 5; ++a) {
            Page p;
            p.text(56, 770, 16, QStringLiteral("附录 %1  会议记录 Meeting notes").arg(a + 1), true);
            // 28 lines from y 730 down to 136.
            for (int i = 0; i < 28; ++i)
                p.text(56, 730 - i * 22, 10.5, kParagraphs[(a * 7 + i) % kParagraphs.size()]);
            footer(p, 595, int(pages.size()) + 1);
            pages.append({595, 842, 0, p.content(), false});
        }
        // Passing no security leaves the report unencrypted.
        return buildPdf(pages, nullptr);
    }();
    return pdf;
}

QByteArray demoEncryptedPdf() {
    static const QByteArray pdf = [] {
        QList<PageSpec> pages;
        // Three pages of 20 lines, each page starting one paragraph further on than the last.
        for (int i = 0; i < 3; ++i) {
            Page p;
            p.text(56, 760, 20, QStringLiteral("合作协议 Partnership agreement"), true);
            for (int k = 0; k < 20; ++k) p.text(56, 720 - k * 22, 11, kParagraphs[(i + k) % kParagraphs.size()]);
            footer(p, 595, i + 1);
            pages.append({595, 842, 0, p.content(), false});
        }
        // The file ID is the MD5 of a fixed string, so the keys and the encrypted bytes are the
        // same on every build. Viewers ask for kDemoPdfPassword to open the file.
        const Rc4Security security(kDemoPdfPassword, "lumova-owner", md5("lumova demo agreement"));
        return buildPdf(pages, &security);
    }();
    return pdf;
}

}  // namespace lumova::service
