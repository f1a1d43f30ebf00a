/*
 * Parses a package member as it inflates, so the whole part is never held at once. readNext feeds
 * QXmlStreamReader one chunk at a time through refill whenever it runs out of data. It also tracks
 * element depth and turns cancellation, a DTD or a parse error into one sticky error. skipElement
 * and readElementText rely on that depth count and act only from a start element. The free
 * functions read a part's .rels relationships and turn their targets into package paths.
 */
#include "formats/OfficeXml.h"

namespace lumova::formats {

OfficeXmlReader::OfficeXmlReader(const ZipPackage& package, const QString& member, const std::atomic_bool* cancel)
    : m_member(member), m_cancel(cancel) {
    QString error;
    // The member opens as a stream capped at kMaxPackageMemberBytes inflated. If it cannot open,
    // the reader starts out failed and readNext returns false at once.
    m_stream = package.open(member, &error, kMaxPackageMemberBytes, cancel);
    if (!m_stream) fail(error);
}

OfficeXmlReader::OfficeXmlReader(const QByteArray& xml, const std::atomic_bool* cancel) : m_cancel(cancel) {
    // All the data is added up front, so m_stream stays null and refill always answers false. The
    // first premature end is then the real end of the data.
    m_xml.addData(xml);
}

void OfficeXmlReader::fail(const QString& text) {
    // Only the first error is kept, so a later parse error after cancellation cannot hide the
    // cause.
    if (m_error.isEmpty()) m_error = text;
    m_done = true;
}

// Answers true only when fresh bytes were added. An empty chunk means the stream is exhausted;
// resetting it makes later calls return false without reading again.
bool OfficeXmlReader::refill() {
    if (!m_stream) return false;
    const QByteArray chunk = m_stream->read();
    if (m_stream->failed()) {
        fail(m_stream->error());
        return false;
    }
    if (chunk.isEmpty()) {
        m_stream.reset();
        return false;
    }
    m_xml.addData(chunk);
    return true;
}

bool OfficeXmlReader::readNext() {
    if (m_done) return false;
    // An end element reports the same depth as its start element, because the decrement waits for
    // the next call. For <a><b/></a>: a starts at 1, b starts at 2, b ends at 2, a ends at 1, then
    // the depth is 0.
    if (m_pendingPop) {
        --m_depth;
        m_pendingPop = false;
    }
    for (;;) {
        // Polled before every token, so a cancel is noticed within one token or one refill.
        if (m_cancel && m_cancel->load(std::memory_order_relaxed)) {
            fail(cancelledText());
            return false;
        }
        const QXmlStreamReader::TokenType token = m_xml.readNext();
        if (token == QXmlStreamReader::Invalid) {
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
                // A premature end only means the reader has used up what was added so far: add the
                // next chunk and retry the same token.
                if (refill()) continue;
                if (failed()) return false;
                // Fed in chunks, the reader cannot tell the end of the data from a pause: the
                // document is whole when its root element has closed.
                if (m_sawRoot && m_depth == 0) {
                    m_done = true;
                    return false;
                }
            }
            // Only a reader over a package member names that member in the message.
            const QString where = m_member.isEmpty() ? QString() : m_member + QStringLiteral("：");
            fail(QStringLiteral("文档内容无法解析（%1第 %2 行：%3）")
                     .arg(where)
                     .arg(m_xml.lineNumber())
                     .arg(m_xml.errorString()));
            return false;
        }
        switch (token) {
        case QXmlStreamReader::DTD:
            // Declared entities would expand later in the text: refuse before any use.
            fail(QStringLiteral("文档包含 DTD 声明，出于安全原因不予解析"));
            return false;
        case QXmlStreamReader::EntityReference:
            continue;   // never resolved, never expanded
        case QXmlStreamReader::EndDocument:
            m_done = true;
            return false;
        case QXmlStreamReader::StartElement:
            ++m_depth;
            m_sawRoot = true;
            // A new start element makes any cached attributes of the previous element stale.
            m_attributesRead = false;
            return true;
        case QXmlStreamReader::EndElement:
            m_pendingPop = true;
            return true;
        default:
            return true;
        }
    }
}

bool OfficeXmlReader::isStartElement(QStringView localName, QStringView ns) const {
    return m_xml.isStartElement() && m_xml.name() == localName && (ns.isEmpty() || m_xml.namespaceUri() == ns);
}

bool OfficeXmlReader::isEndElement(QStringView localName, QStringView ns) const {
    return m_xml.isEndElement() && m_xml.name() == localName && (ns.isEmpty() || m_xml.namespaceUri() == ns);
}

QStringView OfficeXmlReader::attribute(QStringView localName, QStringView ns) {
    if (!m_xml.isStartElement()) return {};
    // The views returned below point into m_attributes, so they stay valid only until attributes
    // are read for another element.
    if (!m_attributesRead) {
        m_attributes = m_xml.attributes();   // built anew by each call: once per element
        m_attributesRead = true;
    }
    for (const QXmlStreamAttribute& a : m_attributes)
        if (a.name() == localName && (ns.isEmpty() || a.namespaceUri() == ns)) return a.value();
    return {};
}

bool OfficeXmlReader::skipElement() {
    // Not on a start element: there is nothing to skip, and the answer is success unless the
    // reader has already failed.
    if (!m_xml.isStartElement()) return !failed();
    // The matching end element reports this same depth because of the deferred pop, while nested
    // end elements report deeper values.
    const int level = m_depth;
    while (readNext())
        if (m_xml.isEndElement() && m_depth == level) return true;
    return false;
}

QString OfficeXmlReader::readElementText(qsizetype maxChars) {
    QString text;
    if (!m_xml.isStartElement()) return text;
    const int level = m_depth;
    while (readNext()) {
        if (m_xml.isEndElement() && m_depth == level) break;
        // Text past maxChars is dropped, but reading goes on to the end element so the caller
        // resumes after it.
        if (m_xml.isCharacters() && text.size() < maxChars)
            text += m_xml.text().first(std::min(m_xml.text().size(), maxChars - text.size()));
    }
    return text;
}

QList<PackageRelationship> readRelationships(const ZipPackage& package, const QString& part, QString* error,
                                             const std::atomic_bool* cancel) {
    QList<PackageRelationship> list;
    const qsizetype slash = part.lastIndexOf(u'/');
    // For "xl/workbook.xml", slash is 2, giving "xl/" + "_rels/" + "workbook.xml" + ".rels". A
    // part with no slash has slash -1 and gives "_rels/name.rels".
    const QString relsPart = part.isEmpty() ? QStringLiteral("_rels/.rels")
                                            : part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) +
                                                  QStringLiteral(".rels");
    if (!package.contains(relsPart)) return list;
    OfficeXmlReader xml(package, relsPart, cancel);
    while (xml.readNext()) {
        if (!xml.isStartElement(u"Relationship")) continue;
        // At most kMaxPackageEntries relationships are collected; any more are ignored.
        if (list.size() >= kMaxPackageEntries) break;
        PackageRelationship r;
        r.id = xml.attribute(u"Id").toString();
        r.type = xml.attribute(u"Type").toString();
        r.target = xml.attribute(u"Target").toString();
        // A missing TargetMode, or any value other than External in any letter case, counts as
        // internal.
        r.external = xml.attribute(u"TargetMode").compare(u"External", Qt::CaseInsensitive) == 0;
        list.append(r);
    }
    // On failure, the relationships read before the error are still returned along with the
    // message.
    if (xml.failed() && error) *error = xml.error();
    return list;
}

QString resolvePartTarget(const QString& sourcePart, const QString& target) {
    QString path = target;
    path.replace(u'\\', u'/');
    // From "ppt/slides/slide1.xml", the target "../media/a.png" becomes
    // "ppt/slides/../media/a.png", and the loop turns it into "ppt/media/a.png". A leading slash
    // leaves an empty first segment, which the split drops.
    if (!path.startsWith(u'/')) path = sourcePart.left(sourcePart.lastIndexOf(u'/') + 1) + path;
    QStringList out;
    for (const QString& segment : path.split(u'/', Qt::SkipEmptyParts)) {
        if (segment == u".") continue;
        if (segment == u"..") {
            // A ".." at the root is dropped rather than climbing above the package.
            if (!out.isEmpty()) out.removeLast();
            continue;
        }
        out.append(segment);
    }
    return out.join(u'/');
}

QStringView relationshipKind(const QString& type) {
    const QStringView view(type);
    // With no slash, lastIndexOf gives -1 and the whole type is returned. The view points into
    // `type`, so that string must outlive it.
    return view.sliced(view.lastIndexOf(u'/') + 1);
}

}  // namespace lumova::formats
