// libFuzzer target: document text extraction. The input is "<kind>\n<bytes>":
//   docx, pptx, xlsx, xls, pdf          the bytes are the whole document;
//   docx-xml, pptx-xml, xlsx-sheet-xml, xlsx-strings-xml
//                                       the bytes are one XML part, packed here (with the tests'
//                                       ZIP writer) into a minimal package so that mutations reach
//                                       the XML readers.
// What must hold: every answer is supported, failures carry a message, the text stays under its
// cap, and nothing takes long or grows large (libFuzzer's -timeout and -rss_limit_mb).

#include "FuzzSupport.h"

#include "formats/DocumentText.h"

#include "OfficeFixtures.h"

#include <QCoreApplication>

#include <cstdlib>

namespace {

using lumova::formats::fixtures::zip;

const QByteArray kWorkbook =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
const QByteArray kWorkbookRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/></Relationships>";
const QByteArray kSheet =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
    "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row></sheetData></worksheet>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumova::formats;
    static int argc = 1;
    static char arg0[] = "fuzz";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;

    const QByteArrayView all = lumova::fuzz::bytes(data, size);
    const qsizetype nl = all.indexOf('\n');
    if (nl < 0 || nl > 24) return 0;
    const QByteArray kind = all.first(nl).toByteArray().trimmed();
    const QByteArray payload = all.sliced(nl + 1).toByteArray();

    QByteArray document;
    QString extension;
    if (kind == "docx-xml") {
        document = zip({{"word/document.xml", payload}}, true);
        extension = ".docx";
    } else if (kind == "pptx-xml") {
        document = zip({{"ppt/slides/slide2.xml", payload}, {"ppt/slides/slide10.xml", payload}}, true);
        extension = ".pptx";
    } else if (kind == "xlsx-sheet-xml" || kind == "xlsx-strings-xml") {
        const bool sheet = kind == "xlsx-sheet-xml";
        document = zip({{"xl/workbook.xml", kWorkbook},
                        {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                        {"xl/worksheets/sheet1.xml", sheet ? payload : kSheet},
                        {"xl/sharedStrings.xml", sheet ? QByteArray("<sst><si><t>a</t></si></sst>") : payload}},
                       true);
        extension = ".xlsx";
    } else if (kind == "docx" || kind == "pptx" || kind == "xlsx" || kind == "xls" || kind == "pdf") {
        document = payload;
        extension = u'.' + QString::fromLatin1(kind);
    } else {
        return 0;
    }
    const DocumentTextResult r = extractDocumentText(document, extension);
    if (!r.supported) std::abort();
    if (!r.ok() && r.error.isEmpty()) std::abort();
    if (r.text.size() > kMaxExtractedChars) std::abort();
    return 0;
}
