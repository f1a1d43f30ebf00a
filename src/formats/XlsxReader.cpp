/*
 * Reads an XLSX workbook from a ZIP package in stages. open() finds the workbook part through the
 * package relationships. readWorkbook() then lists the sheets and matches each one to its part
 * through the workbook's own relationships, and readSharedStrings() packs every shared string into
 * one buffer. readRows() streams one sheet at a time, builds each row, resolves shared-string
 * indexes against that buffer and hands the row to the caller, so open() must succeed first.
 * Failures leave their text in m_error.
 */
#include "formats/XlsxReader.h"

#include "formats/OfficeXml.h"

namespace lumova::formats {

namespace {

QString missingWorkbookText(const QString& part) {
    return QStringLiteral("xlsx 结构不完整，找不到 %1").arg(part);
}

// Rich text and plain text items: the text of the "t" elements, without phonetic runs.
QString readStringItem(OfficeXmlReader& xml, qsizetype maxChars) {
    QString text;
    // The loop ends at the end tag at this item's own depth, so nested runs are read through. Text
    // past maxChars is dropped: with maxChars 5, "abc" followed by a "t" holding "defg" keeps
    // "abcde".
    const int level = xml.depth();
    while (xml.readNext()) {
        if (xml.isEndElement() && xml.depth() == level) break;
        if (xml.isStartElement(u"rPh") || xml.isStartElement(u"phoneticPr")) {
            xml.skipElement();
        } else if (xml.isStartElement(u"t")) {
            const QString piece = xml.readElementText(maxChars);
            text += QStringView(piece).first(std::min(piece.size(), std::max<qsizetype>(0, maxChars - text.size())));
        }
    }
    return text;
}

}  // namespace

XlsxReader::XlsxReader(const ZipPackage& package, const std::atomic_bool* cancel)
    : m_package(package), m_cancel(cancel) {}

// Reads up to three letters as a base-26 number. "B12" gives 2, returned as 1, and "XFD" gives
// 16384, the last allowed column, while "XFE" is rejected. A fourth letter or any other non-digit
// after the letters gives -1, as does a reference with no letters.
int XlsxReader::columnOfReference(QStringView reference) {
    int column = 0;
    qsizetype i = 0;
    for (; i < reference.size() && i < 3; ++i) {
        const char16_t c = reference[i].unicode();
        if (c >= u'a' && c <= u'z') column = column * 26 + (c - u'a' + 1);
        else if (c >= u'A' && c <= u'Z') column = column * 26 + (c - u'A' + 1);
        else break;
    }
    if (i == 0 || column > kMaxSheetColumns) return -1;
    if (i < reference.size() && !reference[i].isDigit()) return -1;
    return column - 1;
}

// An index out of range gives an empty view. With ends [3, 5], string 0 is characters 0–2 and
// string 1 is characters 3–4.
QStringView XlsxReader::sharedString(qint64 index) const {
    if (index < 0 || index >= m_stringEnds.size()) return {};
    const qsizetype begin = index == 0 ? 0 : m_stringEnds[index - 1];
    return QStringView(m_strings).sliced(begin, m_stringEnds[index] - begin);
}

bool XlsxReader::open() {
    if (!m_package.isOpen()) {
        m_error = m_package.error();
        return false;
    }
    // This default is kept when the package relationships name no internal officeDocument target;
    // otherwise the first target found wins.
    QString workbook = QStringLiteral("xl/workbook.xml");
    QString relsError;
    for (const PackageRelationship& r : readRelationships(m_package, QString(), &relsError, m_cancel)) {
        if (relationshipKind(r.type) == u"officeDocument" && !r.external) {
            workbook = resolvePartTarget(QString(), r.target);
            break;
        }
    }
    // A failed relationship read fails open() even though a default path is set.
    if (!relsError.isEmpty()) {
        m_error = relsError;
        return false;
    }
    if (!m_package.contains(workbook)) {
        m_error = missingWorkbookText(workbook);
        return false;
    }
    return readWorkbook(workbook);
}

bool XlsxReader::readWorkbook(const QString& workbookPart) {
    struct Listed {
        XlsxSheetInfo info;
        QString relId;
    };
    QList<Listed> listed;
    {
        OfficeXmlReader xml(m_package, workbookPart, m_cancel);
        while (xml.readNext()) {
            if (!xml.isStartElement(u"sheet")) continue;
            if (listed.size() >= kMaxWorkbookSheets) {
                m_sheetsTruncated = true;
                break;
            }
            Listed s;
            s.info.name = xml.attribute(u"name").toString();
            s.info.state = xml.attribute(u"state").toString();
            s.relId = xml.attribute(u"id", ns::officeRelationships).toString();
            listed.append(s);
        }
        if (xml.failed()) {
            m_error = xml.error();
            return false;
        }
    }
    QString relsError;
    const QList<PackageRelationship> rels = readRelationships(m_package, workbookPart, &relsError, m_cancel);
    if (!relsError.isEmpty()) {
        m_error = relsError;
        return false;
    }
    QString sharedStrings;
    // If several sharedStrings relationships are listed, the last one is used.
    for (const PackageRelationship& r : rels)
        if (relationshipKind(r.type) == u"sharedStrings" && !r.external)
            sharedStrings = resolvePartTarget(workbookPart, r.target);
    // A sheet whose id matches a non-worksheet relationship gets worksheet false and no part. A
    // sheet with no matching relationship keeps worksheet true but also has no part. readRows
    // gives either kind no rows.
    for (Listed& s : listed) {
        for (const PackageRelationship& r : rels) {
            if (r.id != s.relId || r.external) continue;
            const QStringView kind = relationshipKind(r.type);
            s.info.worksheet = kind == u"worksheet";
            if (s.info.worksheet) s.info.part = resolvePartTarget(workbookPart, r.target);
            break;
        }
        m_sheets.append(s.info);
    }
    // Without a relationship, a sharedStrings.xml next to the workbook part is used if it exists.
    if (sharedStrings.isEmpty()) {
        const QString usual = resolvePartTarget(workbookPart, QStringLiteral("sharedStrings.xml"));
        if (m_package.contains(usual)) sharedStrings = usual;
    }
    // A workbook without a shared strings part is still valid; every shared-string index then
    // yields an empty string.
    return sharedStrings.isEmpty() || !m_package.contains(sharedStrings) || readSharedStrings(sharedStrings);
}

bool XlsxReader::readSharedStrings(const QString& part) {
    OfficeXmlReader xml(m_package, part, m_cancel);
    while (xml.readNext()) {
        if (!xml.isStartElement(u"si")) continue;
        // The count is checked before each new item, so reaching kMaxSharedStrings fails open().
        if (m_stringEnds.size() >= kMaxSharedStrings) {
            m_error = QStringLiteral("表格的共享字符串超过 %1 个，无法解析").arg(kMaxSharedStrings);
            return false;
        }
        // Each item gets only the characters still left under kMaxSharedStringChars, so the buffer
        // never grows past it. Later items may be empty but keep their index.
        m_strings += readStringItem(xml, kMaxSharedStringChars - m_strings.size());
        m_stringEnds.append(m_strings.size());
    }
    if (xml.failed()) {
        m_error = xml.error();
        return false;
    }
    return true;
}

// An out-of-range sheet or a sheet without a part succeeds with no rows. Only elements inside
// sheetData are read.
bool XlsxReader::readRows(int sheet, const std::function<bool(const XlsxRow&)>& onRow) {
    if (sheet < 0 || sheet >= m_sheets.size()) return true;
    const XlsxSheetInfo& info = m_sheets[sheet];
    if (info.part.isEmpty()) return true;
    if (!m_package.contains(info.part)) {
        m_error = QStringLiteral("xlsx 结构不完整，找不到 %1").arg(info.part);
        return false;
    }
    OfficeXmlReader xml(m_package, info.part, m_cancel);
    XlsxRow row;
    qint64 nextRow = 0;
    bool inSheetData = false;
    while (xml.readNext()) {
        if (xml.isStartElement(u"sheetData")) {
            inSheetData = true;
            continue;
        }
        if (!inSheetData) continue;
        if (xml.isEndElement(u"sheetData")) break;
        if (!xml.isStartElement(u"row")) continue;

        bool numbered = false;
        const qint64 r = xml.attribute(u"r").toLongLong(&numbered);
        // Row numbers in the file are 1-based. A row without a usable r follows the previous one,
        // so rows "3", none and "7" get indexes 2, 3 and 6.
        row.index = numbered && r >= 1 ? r - 1 : nextRow;
        nextRow = row.index + 1;
        row.cells.clear();
        const int rowLevel = xml.depth();
        int nextColumn = 0;
        while (xml.readNext()) {
            if (xml.isEndElement() && xml.depth() == rowLevel) break;
            if (!xml.isStartElement(u"c")) continue;
            XlsxCell cell;
            const int column = columnOfReference(xml.attribute(u"r"));
            // Cells follow the same rule: a missing or invalid reference places the cell just
            // after the previous one.
            cell.column = column >= 0 ? column : nextColumn;
            nextColumn = cell.column + 1;
            cell.style = xml.attribute(u"s").toInt();
            const QStringView type = xml.attribute(u"t");
            const int cellLevel = xml.depth();
            QString raw;
            while (xml.readNext()) {
                if (xml.isEndElement() && xml.depth() == cellLevel) break;
                if (xml.isStartElement(u"v")) raw = xml.readElementText(kMaxSharedStringChars);
                else if (xml.isStartElement(u"f")) cell.formula = xml.readElementText(kMaxSharedStringChars);
                else if (xml.isStartElement(u"is")) raw = readStringItem(xml, kMaxSharedStringChars);
            }
            // The t attribute decides how raw is read. Shared-string indexes are looked up, and
            // unparsable or out-of-range ones give an empty string. Inline and formula strings are
            // kept as written. For booleans, "0" and "false" count as false and any other text as
            // true. Everything else is kept as trimmed number text.
            if (type == u"s") {
                cell.type = XlsxCell::Type::String;
                bool ok = false;
                const qint64 index = raw.trimmed().toLongLong(&ok);
                cell.value = ok ? sharedString(index).toString() : QString();
            } else if (type == u"inlineStr" || type == u"str") {
                cell.type = XlsxCell::Type::String;
                cell.value = raw;
            } else if (type == u"b") {
                cell.type = XlsxCell::Type::Boolean;
                const QString v = raw.trimmed();
                cell.value = v.isEmpty() ? QString() : (v == u"0" || v.compare(u"false", Qt::CaseInsensitive) == 0)
                                                           ? QStringLiteral("FALSE")
                                                           : QStringLiteral("TRUE");
            } else if (type == u"e") {
                cell.type = XlsxCell::Type::Error;
                cell.value = raw;
            } else {
                cell.type = XlsxCell::Type::Number;   // "n" and ISO dates ("d") as written
                cell.value = raw.trimmed();
            }
            // Cells at or past kMaxSheetColumns, and any beyond that many in one row, are dropped.
            if (cell.column < kMaxSheetColumns && row.cells.size() < kMaxSheetColumns) row.cells.append(std::move(cell));
        }
        // A read failure leaves the loop before the partial row is passed on; the error is
        // reported below.
        if (xml.failed()) break;
        // A false answer from the callback ends the read early and still counts as success.
        if (!onRow(row)) return true;
    }
    if (xml.failed()) {
        m_error = xml.error();
        return false;
    }
    return true;
}

}  // namespace lumova::formats
