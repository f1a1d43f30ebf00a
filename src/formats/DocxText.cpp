// DOCX: the text of word/document.xml. Runs give their text; a tab or a break gives a tab or a line
// break; a paragraph ends with a line break, a table cell with a tab and a table row with a line
// break. Paragraphs inside a cell are kept apart by line breaks but the cell's last one is not, so
// a row reads "a<TAB>b<TAB>" on one line. Property blocks (tab stops live there) and the fallback
// copy of alternate content (a text box would otherwise appear twice) are skipped.

#include "formats/Extractors.h"
#include "formats/OfficeXml.h"
#include "formats/TextSink.h"
#include "formats/ZipPackage.h"

#include <QList>

namespace lumova::formats {

namespace {

bool isSkippedWordBlock(QStringView name) {
    return name == u"pPr" || name == u"rPr" || name == u"tblPr" || name == u"trPr" || name == u"tcPr" ||
           name == u"sectPr" || name == u"tblGrid" || name == u"instrText" || name == u"delText" || name == u"moveFrom";
}

}  // namespace

DocumentTextResult extractDocxText(const QByteArray& bytes, const std::atomic_bool* cancel) {
    DocumentTextResult result;
    result.supported = true;
    ZipPackage package(bytes);
    if (!package.isOpen()) {
        result.error = package.error();
        return result;
    }
    const QString part = QStringLiteral("word/document.xml");
    if (!package.contains(part)) {
        result.error = QStringLiteral("docx 结构不完整，找不到 word/document.xml");
        return result;
    }
    TextSink out;
    // Per open table cell: a paragraph of the cell ended and its line break waits for more text.
    QList<bool> cellBreakPending;
    auto flushCellBreak = [&] {
        if (!cellBreakPending.isEmpty() && cellBreakPending.last()) {
            out.append(u'\n');
            cellBreakPending.last() = false;
        }
    };
    bool inText = false;
    OfficeXmlReader xml(package, part, cancel);
    while (!out.full() && xml.readNext()) {
        if (xml.isStartElement()) {
            const QStringView name = xml.name();
            if (xml.namespaceUri() == ns::markupCompatibility) {
                if (name == u"Fallback") xml.skipElement();
                continue;
            }
            if (xml.namespaceUri() != ns::wordMain) continue;
            if (name == u"t") {
                inText = true;
            } else if (name == u"tab") {
                flushCellBreak();
                out.append(u'\t');
            } else if (name == u"br" || name == u"cr") {
                flushCellBreak();
                out.append(u'\n');
            } else if (name == u"tc") {
                cellBreakPending.append(false);
            } else if (isSkippedWordBlock(name)) {
                xml.skipElement();
            }
        } else if (xml.isEndElement()) {
            if (xml.namespaceUri() != ns::wordMain) continue;
            const QStringView name = xml.name();
            if (name == u"t") {
                inText = false;
            } else if (name == u"p") {
                if (cellBreakPending.isEmpty()) out.append(u'\n');
                else cellBreakPending.last() = true;
            } else if (name == u"tc") {
                if (!cellBreakPending.isEmpty()) cellBreakPending.removeLast();
                out.append(u'\t');
            } else if (name == u"tr") {
                out.append(u'\n');
            }
        } else if (inText && xml.isCharacters()) {
            flushCellBreak();
            out.append(xml.text());
        }
    }
    if (xml.failed()) {
        result.error = xml.error();
        return result;
    }
    result.truncated = out.full();
    result.text = tidyExtractedText(out.take());
    return result;
}

QString tidyExtractedText(const QString& text) {
    QString out;
    out.reserve(text.size());
    int breaks = 0;
    for (const QChar c : text) {
        if (c == u'\n') {
            if (++breaks > 2) continue;
        } else {
            breaks = 0;
        }
        out.append(c);
    }
    return out.trimmed();
}

}  // namespace lumova::formats
