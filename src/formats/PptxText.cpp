// PPTX, PPTM, PPSX: the DrawingML text runs of every slide part "ppt/slides/slideN.xml", slides in
// ascending N (slide10 after slide2), each slide's runs joined with single spaces.

#include "formats/Extractors.h"
#include "formats/OfficeXml.h"
#include "formats/TextSink.h"
#include "formats/ZipPackage.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>

namespace lumova::formats {

DocumentTextResult extractPptxText(const QByteArray& bytes, const std::atomic_bool* cancel) {
    DocumentTextResult result;
    result.supported = true;
    ZipPackage package(bytes);
    if (!package.isOpen()) {
        result.error = package.error();
        return result;
    }
    // Matches only direct slide parts, in any letter case. Layouts, masters and notes never match.
    // The 1 to 9 digit limit keeps toLongLong from overflowing.
    static const QRegularExpression slideName(QStringLiteral("^ppt/slides/slide([0-9]{1,9})\\.xml$"),
                                              QRegularExpression::CaseInsensitiveOption);
    struct Slide {
        qint64 number;
        QString part;
    };
    QList<Slide> slides;
    for (const QString& name : package.entryNames()) {
        const QRegularExpressionMatch m = slideName.match(name);
        if (m.hasMatch()) slides.append({m.captured(1).toLongLong(), name});
    }
    // Numeric order puts slide2 before slide10. The stable sort keeps package order for equal
    // numbers, such as slide01 and slide1.
    std::stable_sort(slides.begin(), slides.end(), [](const Slide& a, const Slide& b) { return a.number < b.number; });

    TextSink out;
    bool first = true;
    for (const Slide& slide : slides) {
        if (out.full()) break;
        QString text;
        OfficeXmlReader xml(package, slide.part, cancel);
        // The per-slide cap stops reading once a slide's text reaches kMaxExtractedChars.
        // readElementText leaves the reader on the run's end element.
        while (xml.readNext() && text.size() < kMaxExtractedChars) {
            if (!xml.isStartElement(u"t", ns::drawingMain)) continue;
            const QString run = xml.readElementText(kMaxExtractedChars);
            if (run.isEmpty()) continue;
            if (!text.isEmpty()) text += u' ';
            text += run;
        }
        if (xml.failed()) {
            result.error = xml.error();
            return result;
        }
        // A slide with only white space gets no heading and no separator.
        if (text.trimmed().isEmpty()) continue;
        if (!first) out.append(u"\n\n");
        first = false;
        // The heading uses the number from the part name, not the slide's position, so gaps in the
        // numbering show.
        out.append(QStringLiteral("## 第 %1 页\n").arg(slide.number));
        out.append(text);
    }
    result.truncated = out.full();
    result.text = out.take();
    return result;
}

}  // namespace lumova::formats
