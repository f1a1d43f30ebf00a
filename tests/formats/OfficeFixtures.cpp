/*
 * Builds office documents in memory for the format tests: Office Open XML packages zipped with
 * libzip, PDFs painted through QPdfWriter, and Excel 97-2003 workbooks written as BIFF8 records
 * inside a hand-laid compound file. The docx, pptx and xlsx builders put content types,
 * relationships and part XML into a member list and pass it to zip(), which writes into a memory
 * buffer and reads the finished archive back. xls() collects the shared strings first, writes the
 * globals and sheet streams and patches sheet positions in afterwards, then puts the stream behind
 * a header, one FAT sector and one directory sector.
 */
#include "OfficeFixtures.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QtEndian>

#include <zip.h>

#include <cstdlib>
#include <cstring>

namespace lumova::formats::fixtures {

// Writes the members in list order into an in-memory archive; stored selects no compression,
// otherwise deflate. Returns an empty array if the finished buffer cannot be reopened.
QByteArray zip(const Members& members, bool stored) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Takes an extra reference so the buffer outlives zip_close(), which releases the archive's
    // source; the bytes are read back from it afterwards and it is freed at the end.
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    for (const auto& [name, bytes] : members) {
        // At least one byte is allocated so an empty member still has a real pointer; the final
        // argument 1 hands the copy to libzip, which frees it.
        void* copy = std::malloc(size_t(std::max<qsizetype>(bytes.size(), 1)));
        std::memcpy(copy, bytes.constData(), size_t(bytes.size()));
        zip_source_t* source = zip_source_buffer(archive, copy, zip_uint64_t(bytes.size()), 1);
        const zip_int64_t index = zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(archive, zip_uint64_t(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 1);
    }
    // Only closing the archive writes it into the buffer, so the read below must come after it.
    zip_close(archive);
    QByteArray out;
    if (zip_source_open(target) == 0) {
        char buffer[65536];
        zip_int64_t n;
        while ((n = zip_source_read(target, buffer, sizeof buffer)) > 0) out.append(buffer, qsizetype(n));
        zip_source_close(target);
    }
    zip_source_free(target);
    zip_error_fini(&error);
    return out;
}

namespace {

// Package relationship whose %1 is replaced by the main part's path.
const QByteArray kRootRels = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="%1"/>
</Relationships>)";

QByteArray rootRels(const QString& mainPart) { return QString::fromUtf8(kRootRels).arg(mainPart).toUtf8(); }

// The content types of a package: XML by default, and the given parts overridden.
QByteArray contentTypes(const QList<QPair<QString, QString>>& overrides = {}) {
    QString types;
    // Each override gives a part and the middle of its type: "word/document.xml" with
    // "officedocument.wordprocessingml.document.main" becomes
    // application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml.
    for (const auto& [part, type] : overrides)
        types += QStringLiteral("<Override PartName=\"/%1\" ContentType=\"application/vnd.openxmlformats-%2+xml\"/>").arg(part, type);
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                          R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                          R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                          R"(<Default Extension="xml" ContentType="application/xml"/>%1</Types>)")
        .arg(types)
        .toUtf8();
}

// Escapes <, >, & and quotes so caller text stays text inside the XML; used for slide text, sheet
// names and shared strings, while docx body and sheet data XML go in as given.
QString xmlEscaped(const QString& text) { return text.toHtmlEscaped(); }

}  // namespace

// Wraps raw body XML in a document part with the w and mc namespaces declared, plus the content
// type and root relationship pointing at word/document.xml.
QByteArray docx(const QString& bodyXml) {
    const QString document = QStringLiteral(
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
        R"(xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006"><w:body>%1</w:body></w:document>)")
                                 .arg(bodyXml);
    return zip({{"[Content_Types].xml",
                 contentTypes({{"word/document.xml", "officedocument.wordprocessingml.document.main"}})},
                {"_rels/.rels", rootRels("word/document.xml")},
                {"word/document.xml", document.toUtf8()}});
}

// Each paragraph is justified, starts with a bold "第 n 段：" label and ends with a tab and 7 × its
// index, so the third paragraph reads 第 3 段： … 14.
QByteArray docxWithParagraphs(int paragraphs) {
    QString body;
    for (int i = 0; i < paragraphs; ++i)
        body += QStringLiteral("<w:p><w:pPr><w:jc w:val=\"both\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>第 %1 段：</w:t></w:r>"
                               "<w:r><w:t xml:space=\"preserve\">The quick brown fox jumps over the lazy dog, "
                               "本地解析的文档文本用于回答问题。</w:t></w:r><w:r><w:tab/><w:t>%2</w:t></w:r></w:p>")
                    .arg(i + 1)
                    .arg(i * 7);
    return docx(body);
}

// Each pair gives a slide's number and its text boxes, one shape per string; the part name comes
// from the number, so numbers need not be in order or contiguous.
QByteArray pptx(const QList<QPair<int, QStringList>>& slides) {
    // The presentation part is empty and only the default XML content type is declared; no
    // relationship names the slides.
    Members members{{"[Content_Types].xml", contentTypes()}, {"_rels/.rels", rootRels("ppt/presentation.xml")},
                    {"ppt/presentation.xml", "<p:presentation xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"/>"}};
    for (const auto& [number, texts] : slides) {
        QString shapes;
        for (const QString& t : texts)
            shapes += QStringLiteral("<p:sp><p:txBody><a:bodyPr/><a:p><a:r><a:rPr lang=\"zh-CN\"/><a:t>%1</a:t></a:r></a:p></p:txBody></p:sp>")
                          .arg(xmlEscaped(t));
        const QString slide = QStringLiteral(
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
            R"(<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
            R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cSld><p:spTree>%1</p:spTree></p:cSld></p:sld>)")
                                  .arg(shapes);
        members.append({QStringLiteral("ppt/slides/slide%1.xml").arg(number), slide.toUtf8()});
    }
    return zip(members);
}

QByteArray xlsx(const QList<Sheet>& sheets, const QStringList& sharedStrings) {
    QString sheetList, rels;
    Members parts;
    QList<QPair<QString, QString>> types{{"xl/workbook.xml", "officedocument.spreadsheetml.sheet.main"},
                                         {"xl/sharedStrings.xml", "officedocument.spreadsheetml.sharedStrings"}};
    for (int i = 0; i < sheets.size(); ++i) {
        // With three sheets, the first listed sheet, rId1, points at worksheets/sheet3.xml and the
        // last at sheet1.xml, so part names do not give the order.
        const int part = int(sheets.size()) - i;   // reverse numbering: order comes from the workbook
        sheetList += QStringLiteral("<sheet name=\"%1\" sheetId=\"%2\" r:id=\"rId%2\"/>").arg(xmlEscaped(sheets[i].name)).arg(i + 1);
        rels += QStringLiteral("<Relationship Id=\"rId%1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                               "Target=\"worksheets/sheet%2.xml\"/>")
                    .arg(i + 1)
                    .arg(part);
        types.append({QStringLiteral("xl/worksheets/sheet%1.xml").arg(part), "officedocument.spreadsheetml.worksheet"});
        parts.append({QStringLiteral("xl/worksheets/sheet%1.xml").arg(part),
                      QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                     "<dimension ref=\"A1\"/><sheetData>%1</sheetData></worksheet>")
                          .arg(sheets[i].sheetDataXml)
                          .toUtf8()});
    }
    // The shared strings relationship uses the fixed id rIdS, which cannot clash with the numbered
    // sheet ids.
    rels += QStringLiteral("<Relationship Id=\"rIdS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>");
    QString strings;
    for (const QString& s : sharedStrings) strings += QStringLiteral("<si><t xml:space=\"preserve\">%1</t></si>").arg(xmlEscaped(s));
    Members members{
        {"[Content_Types].xml", contentTypes(types)},
        {"_rels/.rels", rootRels("xl/workbook.xml")},
        {"xl/workbook.xml",
         QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>%1</sheets></workbook>")
             .arg(sheetList)
             .toUtf8()},
        {"xl/_rels/workbook.xml.rels",
         QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">%1</Relationships>")
             .arg(rels)
             .toUtf8()},
        {"xl/sharedStrings.xml",
         QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"%1\">%2</sst>")
             .arg(sharedStrings.size())
             .arg(strings)
             .toUtf8()}};
    members += parts;
    return zip(members);
}

// Row r holds shared string index r % 3 in A, r × 13 in B, r.25 in C, the boolean r % 2 in D and
// an inline string in E; row 4 gives 上海, 52, 4.25, 0 and 备注 4, 第二列.
QByteArray xlsxWithRows(int rows) {
    QString data;
    data.reserve(rows * 200);
    for (int r = 1; r <= rows; ++r)
        data += QStringLiteral("<row r=\"%1\"><c r=\"A%1\" t=\"s\"><v>%2</v></c><c r=\"B%1\"><v>%3</v></c>"
                               "<c r=\"C%1\"><v>%4.25</v></c><c r=\"D%1\" t=\"b\"><v>%5</v></c>"
                               "<c r=\"E%1\" t=\"inlineStr\"><is><t>备注 %1, 第二列</t></is></c></row>")
                    .arg(r)
                    .arg(r % 3)
                    .arg(r * 13)
                    .arg(r)
                    .arg(r % 2);
    return xlsx({{QStringLiteral("数据"), data}}, {QStringLiteral("北京"), QStringLiteral("上海"), QStringLiteral("广州")});
}

// Each string is one page; lines are split on newlines, empty ones dropped without advancing, and
// drawn at x = 50 from y = 60 in steps of 16, with no wrapping.
QByteArray pdf(const QStringList& pageTexts) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(72);
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(11);
        painter.setFont(font);
        for (int i = 0; i < pageTexts.size(); ++i) {
            if (i > 0) writer.newPage();
            int y = 60;
            for (const QString& line : pageTexts[i].split(u'\n', Qt::SkipEmptyParts)) {
                painter.drawText(50, y, line);
                y += 16;
            }
        }
    }
    return bytes;
}

// Forty numbered lines per page; the last sits at y = 60 + 39 × 16 = 684, inside an A4 page of
// about 842 points.
QByteArray pdfWithPages(int pages) {
    QStringList texts;
    for (int p = 1; p <= pages; ++p) {
        QString page;
        for (int line = 1; line <= 40; ++line)
            page += QStringLiteral("Page %1 line %2: the quick brown fox jumps over the lazy dog 0123456789\n").arg(p).arg(line);
        texts << page;
    }
    return pdf(texts);
}

// ---- Excel 97-2003: BIFF8 records in a version 3 compound file ----------------------------------

namespace {

// Little-endian writers for the BIFF and compound file fields; putDouble copies the double's bit
// pattern unchanged.
void put16(QByteArray& b, quint16 v) {
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}
void put32(QByteArray& b, quint32 v) {
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}
void putDouble(QByteArray& b, double v) {
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    char c[8];
    qToLittleEndian(bits, c);
    b.append(c, 8);
}
// A record is its type, a 16-bit body length and the body.
void record(QByteArray& stream, quint16 type, const QByteArray& body) {
    put16(stream, type);
    put16(stream, quint16(body.size()));
    stream += body;
}
QByteArray utf16(const QString& s) {
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}
// BOF record body; kind separates the workbook globals (passed as 5) from a worksheet (0x10).
QByteArray bof(quint16 kind) {
    QByteArray b;
    put16(b, 0x0600);
    put16(b, kind);
    put16(b, 0x0DBB);
    put16(b, 0x07CC);
    put32(b, 0);
    put32(b, 0x06);
    return b;
}

}  // namespace

// Each sheet is a name and rows of cell strings; a cell that parses as a double becomes a number,
// an empty cell is skipped, and any other text is stored once in the shared string table, in order
// of first appearance.
QByteArray xls(const QList<QPair<QString, QList<QStringList>>>& sheets) {
    // Shared strings first: every text cell points into the table.
    QStringList sst;
    for (const auto& sheet : sheets)
        for (const QStringList& row : sheet.second)
            for (const QString& cell : row) {
                bool number = false;
                cell.toDouble(&number);
                if (!number && !cell.isEmpty() && !sst.contains(cell)) sst << cell;
            }
    QByteArray globals;
    record(globals, 0x0809, bof(0x0005));
    {
        QByteArray b;
        put16(b, 1200);   // code page: UTF-16
        record(globals, 0x0042, b);
    }
    for (int i = 0; i < 16; ++i) record(globals, 0x00E0, QByteArray(20, '\0'));   // cell formats (XF)
    QList<qsizetype> sheetOffsets;   // where each BOUNDSHEET's position field sits
    for (const auto& sheet : sheets) {
        QByteArray b;
        put32(b, 0);
        b.append('\0');
        b.append('\0');
        // The name's length fits one byte and is followed by the flag 1 for the UTF-16 text
        // appended next.
        b.append(char(sheet.first.size()));
        b.append('\1');
        b += utf16(sheet.first);
        // The record header takes four bytes, so the position field starts four bytes past the
        // current end of the globals; it is filled in once the sheet's offset is known.
        sheetOffsets << globals.size() + 4;
        record(globals, 0x0085, b);
    }
    {
        QByteArray b;
        put32(b, quint32(sst.size()));
        put32(b, quint32(sst.size()));
        for (const QString& s : sst) {
            put16(b, quint16(s.size()));
            b.append('\1');
            b += utf16(s);
        }
        record(globals, 0x00FC, b);
    }
    // Streams under 4096 bytes would live in the mini stream: pad the globals with an ignored record.
    while (globals.size() < 4096) record(globals, 0x005C, QByteArray(112, ' '));   // WRITEACCESS
    record(globals, 0x000A, {});

    QByteArray stream = globals;
    for (int s = 0; s < sheets.size(); ++s) {
        // Writes the offset of this sheet's BOF into its position field; the globals no longer
        // grow, so the recorded field offsets still hold.
        qToLittleEndian(quint32(stream.size()), stream.data() + sheetOffsets[s]);
        const QList<QStringList>& rows = sheets[s].second;
        record(stream, 0x0809, bof(0x0010));
        int columns = 0;
        for (const QStringList& row : rows) columns = std::max(columns, int(row.size()));
        QByteArray dim;
        put32(dim, 0);
        // The dimensions span rows 0 to rows.size() and columns 0 to the widest row's width.
        put32(dim, quint32(rows.size()));
        put16(dim, 0);
        put16(dim, quint16(columns));
        put16(dim, 0);
        record(stream, 0x0200, dim);
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c) {
                const QString& cell = rows[r][c];
                if (cell.isEmpty()) continue;
                QByteArray b;
                // Every cell record starts with row, column and format index 15, the last of the
                // sixteen format records in the globals.
                put16(b, quint16(r));
                put16(b, quint16(c));
                put16(b, 15);
                bool number = false;
                const double value = cell.toDouble(&number);
                if (number) {
                    putDouble(b, value);
                    record(stream, 0x0203, b);
                } else {
                    // Text cells store the index of their string in the table built above.
                    put32(b, quint32(sst.indexOf(cell)));
                    record(stream, 0x00FD, b);
                }
            }
        record(stream, 0x000A, {});
    }

    const quint32 streamSize = quint32(stream.size());
    // The stream is padded to whole 512-byte sectors: a 4 200-byte stream takes 9 sectors, 4 608
    // bytes, while the directory keeps the unpadded size.
    const int streamSectors = int((stream.size() + 511) / 512);
    stream.append(QByteArray(streamSectors * 512 - stream.size(), '\0'));
    QByteArray header;
    header += QByteArray::fromHex("D0CF11E0A1B11AE1");
    header += QByteArray(16, '\0');
    // After the signature come minor and major version 3, the byte order mark, sector shift 9 for
    // the 512-byte sectors used here, and mini sector shift 6.
    put16(header, 0x003E);
    put16(header, 0x0003);
    put16(header, 0xFFFE);
    put16(header, 9);
    put16(header, 6);
    header += QByteArray(6, '\0');
    put32(header, 0);            // directory sectors (version 3: 0)
    put32(header, 1);            // FAT sectors
    put32(header, 1);            // first directory sector
    put32(header, 0);
    put32(header, 4096);         // mini stream cutoff
    put32(header, 0xFFFFFFFE);   // no mini FAT
    put32(header, 0);
    put32(header, 0xFFFFFFFE);   // no DIFAT sectors
    put32(header, 0);
    put32(header, 0);            // the FAT is sector 0
    for (int i = 1; i < 109; ++i) put32(header, 0xFFFFFFFF);

    // Sector 0 is the FAT itself, sector 1 the directory as a one-sector chain, and the workbook
    // chain runs from sector 2 with each sector linking to the next; one FAT sector of 128 entries
    // covers at most 126 stream sectors.
    QByteArray fat;
    put32(fat, 0xFFFFFFFD);
    put32(fat, 0xFFFFFFFE);
    for (int i = 0; i < streamSectors; ++i) put32(fat, i + 1 < streamSectors ? quint32(3 + i) : 0xFFFFFFFE);
    while (fat.size() < 512) put32(fat, 0xFFFFFFFF);

    // Builds a 128-byte directory entry: a 64-byte name field, the name's byte length with its
    // terminator (22 for "Root Entry"), type, colour, two empty sibling links, the child, 36 zero
    // bytes, then start sector and size.
    auto entry = [](const QString& name, quint8 type, quint32 child, quint32 start, quint32 size) {
        QByteArray e = utf16(name);
        e.append(QByteArray(64 - e.size(), '\0'));
        put16(e, quint16(name.isEmpty() ? 0 : (name.size() + 1) * 2));
        e.append(char(type));
        e.append(char(name.isEmpty() ? 0 : 1));   // black
        put32(e, 0xFFFFFFFF);
        put32(e, 0xFFFFFFFF);
        put32(e, child);
        e.append(QByteArray(16 + 4 + 16, '\0'));
        put32(e, start);
        put32(e, size);
        put32(e, 0);
        return e;
    };
    QByteArray dir;
    // The root, type 5, has the workbook as its only child and no stream of its own; the workbook,
    // type 2, starts at sector 2; two blank entries fill the 512-byte directory sector.
    dir += entry(QStringLiteral("Root Entry"), 5, 1, 0xFFFFFFFE, 0);
    dir += entry(QStringLiteral("Workbook"), 2, 0xFFFFFFFF, 2, streamSize);
    dir += entry(QString(), 0, 0xFFFFFFFF, 0, 0);
    dir += entry(QString(), 0, 0xFFFFFFFF, 0, 0);
    // The 512-byte header is followed by the FAT (sector 0, offset 512), the directory (sector 1,
    // offset 1024) and the stream from sector 2 at offset 1536.
    return header + fat + dir + stream;
}

}  // namespace lumova::formats::fixtures
