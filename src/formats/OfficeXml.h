#pragma once

// Streaming XML over a package member (or bytes in memory) for the office readers: the member is
// inflated and parsed a chunk at a time, so no part is ever held whole as a tree.
//
// Office parts never carry a document type declaration: one is refused before any entity it
// declares can expand (the "billion laughs" family), and an entity that was never declared is a
// parse error, never a lookup. Cancellation is polled between tokens.
//
//     OfficeXmlReader xml(package, "word/document.xml", cancel);
//     while (xml.readNext()) {
//         if (xml.isStartElement(u"p")) ...
//     }
//     if (xml.failed()) return xml.error();

#include "formats/ZipPackage.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QXmlStreamReader>

#include <atomic>
#include <memory>

namespace lumova::formats {

// XML namespaces of the Office Open XML parts the readers look at.
namespace ns {
inline constexpr QStringView wordMain = u"http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr QStringView drawingMain = u"http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr QStringView sheetMain = u"http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr QStringView officeRelationships =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr QStringView packageRelationships =
    u"http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr QStringView markupCompatibility = u"http://schemas.openxmlformats.org/markup-compatibility/2006";
}  // namespace ns

class OfficeXmlReader {
public:
    // Reads a package member; a missing member is a failure (error() names it).
    OfficeXmlReader(const ZipPackage& package, const QString& member, const std::atomic_bool* cancel = nullptr);
    // Reads XML held in memory.
    explicit OfficeXmlReader(const QByteArray& xml, const std::atomic_bool* cancel = nullptr);

    // The next token; false at the end of the document or on failure.
    bool readNext();
    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }

    QXmlStreamReader::TokenType tokenType() const { return m_xml.tokenType(); }
    bool isStartElement() const { return m_xml.isStartElement(); }
    bool isEndElement() const { return m_xml.isEndElement(); }
    bool isCharacters() const { return m_xml.isCharacters(); }
    // A start or end element with this local name in this namespace (any namespace when empty).
    bool isStartElement(QStringView localName, QStringView ns = {}) const;
    bool isEndElement(QStringView localName, QStringView ns = {}) const;
    QStringView name() const { return m_xml.name(); }
    QStringView namespaceUri() const { return m_xml.namespaceUri(); }
    QStringView text() const { return m_xml.text(); }
    // An attribute by local name (the first whose local name matches when `ns` is empty).
    QStringView attribute(QStringView localName, QStringView ns = {});
    // Element depth of the current token (the root element is 1).
    int depth() const { return m_depth; }

    // Skips to the end element matching the current start element.
    bool skipElement();
    // The character content of the current start element and its descendants (at most `maxChars`,
    // the rest skipped); leaves the reader on the matching end element.
    QString readElementText(qsizetype maxChars = 1 << 20);

private:
    bool refill();
    void fail(const QString& text);

    QXmlStreamReader m_xml;
    QXmlStreamAttributes m_attributes;   // of the current start element, when asked
    bool m_attributesRead = false;
    std::unique_ptr<ZipMemberStream> m_stream;
    QString m_member;
    const std::atomic_bool* m_cancel;
    QString m_error;
    int m_depth = 0;
    bool m_pendingPop = false;
    bool m_sawRoot = false;
    bool m_done = false;
};

// A relationship of an OOXML part ("Relationship" of a .rels part).
struct PackageRelationship {
    QString id;
    QString type;     // full URI
    QString target;   // as written
    bool external = false;
};

// The relationships of `part` ("xl/workbook.xml" reads "xl/_rels/workbook.xml.rels"; "" reads
// the package's "_rels/.rels"). A missing .rels part is no relationships and no error.
QList<PackageRelationship> readRelationships(const ZipPackage& package, const QString& part, QString* error,
                                             const std::atomic_bool* cancel = nullptr);
// The package path a relationship target names, relative to the part that holds it
// ("worksheets/sheet1.xml" from "xl/workbook.xml" is "xl/worksheets/sheet1.xml"; "/xl/x.xml" is
// absolute); "." and ".." are resolved and never climb above the package root.
QString resolvePartTarget(const QString& sourcePart, const QString& target);
// The relationship type's last path segment ("officeDocument", "worksheet", "sharedStrings").
QStringView relationshipKind(const QString& type);

}  // namespace lumova::formats
