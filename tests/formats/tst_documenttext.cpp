// Document text extraction on small packages written by the test: what each format gives, the
// texts of its failures, and the hostile inputs (bombs, entity expansion, truncation) that must end
// quickly with an error instead of a freeze.

#include "OfficeFixtures.h"

#include "formats/DocumentText.h"
#include "formats/XlsxReader.h"
#include "formats/ZipPackage.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace lumova::formats;
namespace fx = lumova::formats::fixtures;

// Qt Test runs each private slot as a test case, and for a slot with a matching _data slot it
// first builds the rows, then runs the test once per row, with QFETCH reading that row's columns.
// Every case builds its input in memory through the fixtures and passes the bytes and an extension
// to extractDocumentText, or to ZipPackage and XlsxReader directly. It then checks the result's
// ok(), text, error, supported and truncated fields. The expected texts fix the output layout: '##
// 第 N 页' headers for slides and PDF pages, '## 工作表：name' headers over CSV rows for sheets, and one
// blank line between sections.
class TestDocumentText : public QObject {
    Q_OBJECT

private slots:
    void docx_data();
    void docx();
    void pptxSlidesInNumericOrder();
    void xlsxSheetsAsCsv();
    void xlsxReaderCells();
    void columnOfReference_data();
    void columnOfReference();
    void xls();
    void pdf();
    void pdfWithPassword();
    void blankDocuments_data();
    void blankDocuments();
    void failures_data();
    void failures();
    void memberOverTheCapStops();
    void memberLyingAboutItsSizeStops();
    void cancelStops();
    void textStopsAtTheCap();
};

void TestDocumentText::docx_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");
    // Inside one run, w:tab becomes a tab character and w:br a newline.
    QTest::newRow("tab and break") << "<w:p><w:r><w:t>甲</w:t><w:tab/><w:t>乙</w:t><w:br/><w:t>丙</w:t></w:r></w:p>"
                                   << "甲\t乙\n丙";
    // The expected "&lt;" from "&amp;lt;" is what catches a second decoding pass, which would turn
    // it into "<". Decimal and hex character references both become characters.
    QTest::newRow("entities decoded once")
        << "<w:p><w:r><w:t>a &lt;b&gt; &quot;c&quot; &apos;d&apos; &amp;lt; &#20013;&#x6587;</w:t></w:r></w:p>"
        << "a <b> \"c\" 'd' &lt; 中文";
    // Each table cell's text is followed by a tab, so the row "a | b" gives "a\tb\t". Paragraphs
    // inside one cell are split by a newline ("c\nc2"). An empty cell still adds its tab, and each
    // row ends with a newline.
    QTest::newRow("table rows on their own lines")
        << "<w:p><w:r><w:t>前</w:t></w:r></w:p><w:tbl><w:tblPr/><w:tr><w:tc><w:tcPr/><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc>"
           "<w:tc><w:p><w:r><w:t>b</w:t></w:r></w:p></w:tc></w:tr><w:tr><w:tc><w:p><w:r><w:t>c</w:t></w:r></w:p>"
           "<w:p><w:r><w:t>c2</w:t></w:r></w:p></w:tc><w:tc><w:p/></w:tc></w:tr></w:tbl><w:p><w:r><w:t>后</w:t></w:r></w:p>"
        << "前\na\tb\t\nc\nc2\t\t\n后";
    // Runs of one paragraph join with no separator, and the trailing space kept by
    // xml:space="preserve" supplies the gap between the words.
    QTest::newRow("paragraph runs and spaces kept")
        << "<w:p><w:r><w:t xml:space=\"preserve\">Hello </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>world</w:t></w:r></w:p>"
           "<w:p><w:r><w:t>二</w:t></w:r></w:p>"
        << "Hello world\n二";
    QTest::newRow("empty paragraphs collapse to one blank line")
        << "<w:p><w:r><w:t>a</w:t></w:r></w:p><w:p/><w:p/><w:p/><w:p/><w:p><w:r><w:t>b</w:t></w:r></w:p>" << "a\n\nb";
    // Only w:t text counts. Tab-stop definitions in w:pPr add no tab, and w:instrText, w:delText
    // and text inside w:moveFrom are all dropped.
    QTest::newRow("tab stops, field codes, deleted and moved-away text are not text")
        << "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr><w:r><w:instrText> PAGE </w:instrText></w:r>"
           "<w:del><w:r><w:delText>gone</w:delText></w:r></w:del><w:moveFrom><w:r><w:t>moved</w:t></w:r></w:moveFrom>"
           "<w:r><w:t>kept</w:t></w:r></w:p>"
        << "kept";
    // Choice and Fallback hold the same text, so getting "box" only once shows that just one
    // branch is read.
    QTest::newRow("alternate content counted once")
        << "<w:p><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:r><w:t>box</w:t></w:r></mc:Choice>"
           "<mc:Fallback><w:r><w:t>box</w:t></w:r></mc:Fallback></mc:AlternateContent></w:p>"
        << "box";
}

void TestDocumentText::docx() {
    QFETCH(QString, body);
    QFETCH(QString, expected);
    const DocumentTextResult r = extractDocumentText(fx::docx(body), ".docx");
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(r.text, expected);
}

void TestDocumentText::pptxSlidesInNumericOrder() {
    // The slides are given out of order. A lexical sort would put slide 10 before slide 2. Slide 3
    // holds only spaces and so gets no section. Shape texts on one slide are joined by a single
    // space.
    const QByteArray deck = fx::pptx({{10, {"第十页", "结尾"}},
                                      {2, {"第二页 & <符号>"}},
                                      {1, {"标题", "副标题"}},
                                      {3, {"  "}}});
    // The same bytes are read under each extension, and the output does not depend on which one is
    // used.
    for (const char* ext : {".pptx", ".pptm", ".ppsx"}) {
        const DocumentTextResult r = extractDocumentText(deck, ext);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.text, "## 第 1 页\n标题 副标题\n\n## 第 2 页\n第二页 & <符号>\n\n## 第 10 页\n第十页 结尾");
    }
}

// The expected CSV shows these rules. Shared-string indexes 0–3 pick the strings. Quotes are
// doubled and fields holding a comma, quote or newline are quoted. Empty rows 2 and 4 give no
// line, and the empty trailing cell C3 adds no comma. A gap before B1 does keep an empty field
// (",42"). Booleans print as TRUE/FALSE, error values as written, and a str formula cell gives its
// cached value.
void TestDocumentText::xlsxSheetsAsCsv() {
    // Second sheet first in the workbook: its part is sheet1.xml, the order comes from workbook.xml.
    const QByteArray book = fx::xlsx(
        {{"汇总",
          "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c></row>"
          "<row r=\"2\"/><row r=\"3\"><c r=\"A3\" t=\"s\"><v>3</v></c><c r=\"C3\"/></row>"
          "<row r=\"5\"><c r=\"A5\" t=\"inlineStr\"><is><t>内联</t></is></c><c r=\"B5\"><v>3.5</v></c>"
          "<c r=\"C5\" t=\"b\"><v>1</v></c><c r=\"D5\" t=\"e\"><v>#DIV/0!</v></c><c r=\"E5\" t=\"str\"><f>A1</f><v>城市</v></c></row>"},
         {"明细", "<row r=\"1\"><c r=\"B1\"><v>42</v></c></row><row r=\"2\"><c r=\"A2\" t=\"b\"><v>0</v></c></row>"}},
        {"城市", "说\"你好\"", "a,b", "多\n行"});
    for (const char* ext : {".xlsx", ".xlsm"}) {
        const DocumentTextResult r = extractDocumentText(book, ext);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.text, "## 工作表：汇总\n城市,\"说\"\"你好\"\"\",\"a,b\"\n\"多\n行\"\n内联,3.5,TRUE,#DIV/0!,城市"
                         "\n\n## 工作表：明细\n,42\nFALSE");
    }
}

void TestDocumentText::xlsxReaderCells() {
    // What the spreadsheet view will need beyond the text: positions, types, formulas, styles.
    ZipPackage package(fx::xlsx({{"S", "<row r=\"7\"><c r=\"C7\" s=\"4\"><f>SUM(A1:A2)</f><v>10</v></c></row>"}}, {}));
    // With one sheet, the reverse numbering of the parts still yields sheet1.xml.
    XlsxReader book(package);
    QVERIFY2(book.open(), qPrintable(book.error()));
    QCOMPARE(book.sheets().size(), 1);
    QCOMPARE(book.sheets()[0].part, "xl/worksheets/sheet1.xml");
    QList<XlsxRow> rows;
    // The callback returns true to keep the reader going after each row.
    QVERIFY(book.readRows(0, [&](const XlsxRow& row) { rows << row; return true; }));
    QCOMPARE(rows.size(), 1);
    // Row and column indexes are zero-based, so r="7" gives 6 and column C gives 2. The cached
    // value "10" is kept next to the formula.
    QCOMPARE(rows[0].index, 6);
    QCOMPARE(rows[0].cells.size(), 1);
    const XlsxCell& cell = rows[0].cells[0];
    QCOMPARE(cell.column, 2);
    QCOMPARE(cell.value, "10");
    QCOMPARE(cell.formula, "SUM(A1:A2)");
    QCOMPARE(cell.style, 4);
    QCOMPARE(cell.type, XlsxCell::Type::Number);
}

// Column letters count in base 26 with no zero digit, minus one. For example, AB = 1×26 + 2 − 1 =
// 27, and XFD = 24×676 + 6×26 + 4 − 1 = 16383, the last column accepted. Anything past it, four
// letters, no letters or an empty string gives −1.
void TestDocumentText::columnOfReference_data() {
    QTest::addColumn<QString>("reference");
    QTest::addColumn<int>("column");
    QTest::newRow("A1") << "A1" << 0;
    QTest::newRow("Z9") << "Z9" << 25;
    QTest::newRow("AA10") << "AA10" << 26;
    QTest::newRow("lower case") << "ab3" << 27;
    QTest::newRow("XFD (last)") << "XFD1" << 16383;
    QTest::newRow("XFE beyond") << "XFE1" << -1;
    QTest::newRow("four letters") << "AAAA1" << -1;
    QTest::newRow("no letters") << "12" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestDocumentText::columnOfReference() {
    QFETCH(QString, reference);
    QFETCH(int, column);
    QCOMPARE(XlsxReader::columnOfReference(reference), column);
}

void TestDocumentText::xls() {
    // The empty row {} gives no line. "1200.5" is stored as a number and prints back unchanged.
    // The row {"", "", "3"} keeps its two leading empty fields.
    const QByteArray book = fx::xls({{"预算", {{"项目", "金额"}, {}, {"房租, 水电", "1200.5"}, {"", "", "3"}}},
                                     {"Sheet2", {{"x"}}}});
    const DocumentTextResult r = extractDocumentText(book, ".xls");
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(r.text, "## 工作表：预算\n项目,金额\n\"房租, 水电\",1200.5\n,,3\n\n## 工作表：Sheet2\nx");
    // Workbooks saved under the other family's extension are read by their content.
    QCOMPARE(extractDocumentText(book, ".xlsx").text, r.text);
    // This xlsx row and cell carry no r attributes, and the value still lands in the first column.
    QCOMPARE(extractDocumentText(fx::xlsx({{"S", "<row><c><v>1</v></c></row>"}}, {}), ".xls").text, "## 工作表：S\n1");
}

void TestDocumentText::pdf() {
    // Lines of one page are joined by a space. The blank page 2 gets no section, while page 3
    // keeps its own number.
    const QByteArray doc = fx::pdf({"First page\nsecond line", "", "Third page"});
    const DocumentTextResult r = extractDocumentText(doc, ".pdf");
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(r.text, "## 第 1 页\nFirst page second line\n\n## 第 3 页\nThird page");
}

void TestDocumentText::pdfWithPassword() {
    const QString qpdf = QStandardPaths::findExecutable("qpdf");
    if (qpdf.isEmpty()) QSKIP("qpdf is not installed (scripts/install-deps.sh)");
    QTemporaryDir dir;
    QFile plain(dir.filePath("plain.pdf"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write(fx::pdf({"secret text"}));
    plain.close();
    QProcess p;
    // The arguments to qpdf are the user password, the owner password and a 256-bit key.
    p.start(qpdf, {"--encrypt", "user", "owner", "256", "--", plain.fileName(), dir.filePath("locked.pdf")});
    QVERIFY(p.waitForFinished());
    QFile locked(dir.filePath("locked.pdf"));
    QVERIFY(locked.open(QIODevice::ReadOnly));
    // Blank text, not an error: the caller answers with its scan/encryption hint.
    const DocumentTextResult r = extractDocumentText(locked.readAll(), ".pdf");
    QVERIFY2(r.ok(), qPrintable(r.error));
    QVERIFY(r.text.trimmed().isEmpty());
}

void TestDocumentText::blankDocuments_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("extension");
    QTest::newRow("empty docx") << fx::docx("<w:p/><w:p><w:r><w:t>  </w:t></w:r></w:p>") << ".docx";
    QTest::newRow("pptx without text") << fx::pptx({{1, {}}}) << ".pptx";
    QTest::newRow("pdf with blank pages") << fx::pdf({"", ""}) << ".pdf";
    // Password-protected Office documents are compound files, not ZIP packages.
    QTest::newRow("encrypted docx") << QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(600, '\0') << ".docx";
    QTest::newRow("encrypted xlsx") << QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(600, '\0') << ".xlsx";
}

void TestDocumentText::blankDocuments() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, extension);
    const DocumentTextResult r = extractDocumentText(bytes, extension);
    QVERIFY2(r.ok(), qPrintable(r.error));
    QVERIFY2(r.text.trimmed().isEmpty(), qPrintable(r.text));
}

namespace {

// l0 is three characters and each level repeats the previous one ten times, so &l12; would expand
// to 3 × 10^12 characters. The package holds only word/document.xml.
QByteArray billionLaughs() {
    QString dtd = "<!DOCTYPE w:document [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 12; ++i) dtd += QStringLiteral("<!ENTITY l%1 \"&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;\">").arg(i).arg(i - 1);
    dtd += "]>";
    const QString document = "<?xml version=\"1.0\"?>" + dtd +
                             "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                             "<w:body><w:p><w:r><w:t>&l12;</w:t></w:r></w:p></w:body></w:document>";
    return fx::zip({{"word/document.xml", document.toUtf8()}});
}

}  // namespace

void TestDocumentText::failures_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("error");   // the whole text, or a part of it after "~"
    // This one message is shared by the rows that are not a readable package at all.
    const QString broken = "文档已损坏或不是有效的 Office 文件";
    const QByteArray book = fx::xlsx({{"S", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"}}, {"x"});
    QTest::newRow("docx without word/document.xml")
        << fx::zip({{"word/other.xml", "<x/>"}}) << ".docx" << "docx 结构不完整，找不到 word/document.xml";
    QTest::newRow("not a zip") << QByteArray("plain text, not a package") << ".docx" << broken;
    QTest::newRow("empty file") << QByteArray() << ".pptx" << broken;
    // Cutting off the last third of the archive removes the central directory stored at the end of
    // a ZIP file.
    QTest::newRow("truncated xlsx") << book.left(book.size() * 2 / 3) << ".xlsx" << broken;
    QTest::newRow("xlsx without workbook") << fx::zip({{"xl/styles.xml", "<x/>"}}) << ".xlsx"
                                           << "xlsx 结构不完整，找不到 xl/workbook.xml";
    QTest::newRow("entity expansion refused") << billionLaughs() << ".docx" << "~DTD";
    QTest::newRow("undeclared entity")
        << fx::zip({{"word/document.xml", "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                                          "<w:body><w:p><w:r><w:t>&nbsp;</w:t></w:r></w:p></w:body></w:document>"}})
        << ".docx" << "~文档内容无法解析";
    QTest::newRow("broken slide xml") << fx::zip({{"ppt/slides/slide1.xml", "<p:sld><a:t>x</p:sld>"}}) << ".pptx"
                                      << "~ppt/slides/slide1.xml";
    QTest::newRow("not a pdf") << QByteArray("%PDF-1.4 nothing else") << ".pdf" << "PDF 已损坏或不是有效的 PDF 文件";
    QTest::newRow("not an xls") << QByteArray(4096, 'x') << ".xls" << "xls 文件已损坏或不是有效的 Excel 97-2003 工作簿";
    // One cell at the corner of a 65,536 × 256 range: a few KB that the XLS library would turn
    // into hundreds of MB.
    QList<QStringList> corner(65535);
    corner.append(QStringList(255, QString()) << "x");
    QTest::newRow("xls declaring 16 M cells") << fx::xls({{"big", corner}}) << ".xls" << "~xls 工作表过大";
    QByteArray tooMany = fx::zip({{"a", "1"}});
    // The end-of-central-directory record is taken to be the archive's last 22 bytes. Its offset
    // 10 holds the total entry count, which is raised to 60000 while only one entry exists.
    qToLittleEndian<quint16>(60000, tooMany.data() + tooMany.size() - 22 + 10);
    QTest::newRow("too many entries") << tooMany << ".docx" << "~条目过多";
    // The input is one byte over kMaxDocumentBytes.
    QTest::newRow("over 50 MiB") << QByteArray(kMaxDocumentBytes + 1, 'P') << ".xlsx" << "文档超过 50 MiB，无法解析";
}

void TestDocumentText::failures() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, extension);
    QFETCH(QString, error);
    const DocumentTextResult r = extractDocumentText(bytes, extension);
    // Even on failure the format counts as supported, which separates a parse error from an
    // unknown extension.
    QVERIFY(r.supported);
    // The failure message shows the first 200 characters of any text that was extracted by
    // mistake.
    QVERIFY2(!r.ok(), qPrintable(r.text.left(200)));
    if (error.startsWith(u'~')) QVERIFY2(r.error.contains(error.mid(1)), qPrintable(r.error));
    else QCOMPARE(r.error, error);
}

void TestDocumentText::memberOverTheCapStops() {
    // Inflates to one byte over the cap: refused at the cap, however the size is declared.
    const QByteArray bomb = fx::zip({{"word/document.xml", QByteArray(kMaxPackageMemberBytes + 1, ' ')}});
    QVERIFY(bomb.size() < 1024 * 1024);
    const DocumentTextResult r = extractDocumentText(bomb, ".docx");
    QVERIFY(!r.ok());
    QVERIFY2(r.error.contains("word/document.xml") && r.error.contains("64 MiB"), qPrintable(r.error));
}

void TestDocumentText::memberLyingAboutItsSizeStops() {
    // The headers claim 100 bytes; the data inflates to 1 MiB. The read stops at its cap.
    QByteArray zip = fx::zip({{"m", QByteArray(1024 * 1024, 'a')}});
    // Offset 22 in the local header and offset 24 in the central directory header are the
    // uncompressed-size fields, and both are rewritten to 100.
    const qsizetype local = zip.indexOf("PK\x03\x04");
    const qsizetype central = zip.indexOf("PK\x01\x02");
    QVERIFY(local >= 0 && central > local);
    qToLittleEndian<quint32>(100, zip.data() + local + 22);
    qToLittleEndian<quint32>(100, zip.data() + central + 24);
    ZipPackage package(zip);
    QVERIFY(package.isOpen());
    const ZipPackage::Member member = package.read("m", 4096);
    QVERIFY(member.bytes.size() <= 4096);
    // Two outcomes pass. The read may fail, or it may succeed with exactly the declared 100 bytes.
    // In both cases it never goes past the 4096-byte cap.
    QVERIFY(!member.ok() || member.bytes.size() == 100);
}

void TestDocumentText::cancelStops() {
    // The flag is already set before each call, so every format must check it and return the
    // cancel message.
    std::atomic_bool cancel{true};
    for (const auto& [bytes, ext] : QList<QPair<QByteArray, QString>>{{fx::docxWithParagraphs(50), ".docx"},
                                                                      {fx::xlsxWithRows(50), ".xlsx"},
                                                                      {fx::pdfWithPages(2), ".pdf"}}) {
        const DocumentTextResult r = extractDocumentText(bytes, ext, &cancel);
        QCOMPARE(r.error, "已取消");
    }
}

void TestDocumentText::textStopsAtTheCap() {
    // A single run of kMaxExtractedChars + 1000 characters still counts as success. The result is
    // flagged as truncated and cut to exactly the cap.
    const QString longRun(kMaxExtractedChars + 1000, u'字');
    const DocumentTextResult r = extractDocumentText(fx::docx("<w:p><w:r><w:t>" + longRun + "</w:t></w:r></w:p>"), ".docx");
    QVERIFY2(r.ok(), qPrintable(r.error));
    QVERIFY(r.truncated);
    QCOMPARE(r.text.size(), kMaxExtractedChars);
}

// QTEST_MAIN supplies main(). The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestDocumentText)
#include "tst_documenttext.moc"
