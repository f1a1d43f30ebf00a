// HLS playlists and DASH manifests: text formats, read from the file's first 64 KiB.

#include "preview/media/MediaHeaderInfo.h"

#include <cmath>
#include <limits>

namespace lumova::preview {

namespace {

bool isSpace(QChar c) { return c.isSpace(); }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The longest decimal number at the start of `text` after blanks ("10.5,title" gives 10.5), as a
// lenient reader of numbers would take it; nullopt when there is none.
std::optional<double> leadingNumber(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    const qsizetype start = i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
    const qsizetype digitsStart = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    bool digits = i > digitsStart;
    if (i < text.size() && text[i] == u'.') {
        const qsizetype fraction = ++i;
        while (i < text.size() && isDigit(text[i])) ++i;
        digits = digits || i > fraction;
    }
    if (!digits) return std::nullopt;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < text.size() && (text[j] == u'+' || text[j] == u'-')) ++j;
        const qsizetype exponent = j;
        while (j < text.size() && isDigit(text[j])) ++j;
        if (j > exponent) i = j;
    }
    bool ok = false;
    const double value = text.sliced(start, i - start).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// The first "BANDWIDTH=" attribute (any case) with digits after it. A match inside a longer
// attribute name such as "AVERAGE-BANDWIDTH=" does not count.
std::optional<double> firstBandwidth(QStringView text) {
    static constexpr QStringView key = u"BANDWIDTH=";
    for (qsizetype at = text.indexOf(key, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(key, at + key.size(), Qt::CaseInsensitive)) {
        if (at > 0) {
            const QChar before = text[at - 1];
            if (before.isLetterOrNumber() || before == u'-' || before == u'_') continue;
        }
        qsizetype end = at + key.size();
        double value = 0;
        while (end < text.size() && isDigit(text[end])) value = value * 10 + text[end++].digitValue();
        if (end > at + key.size() && std::isfinite(value)) return value;
    }
    return std::nullopt;
}

}  // namespace

std::optional<MediaHeaderInfo> inspectHlsPlaylist(QStringView text) {
    if (!text.startsWith(u"#EXTM3U")) return std::nullopt;
    MediaHeaderInfo info;
    info.format = QStringLiteral("HLS");
    qint64 segments = 0, variants = 0;
    double total = 0;
    for (qsizetype from = 0; from <= text.size();) {
        qsizetype end = text.indexOf(u'\n', from);
        if (end < 0) end = text.size();
        const QStringView line = text.sliced(from, end - from).trimmed();
        from = end + 1;
        if (line.startsWith(u"#EXTINF:")) {
            ++segments;
            if (const auto seconds = leadingNumber(line.sliced(8))) total += *seconds;
        } else if (line.startsWith(u"#EXT-X-STREAM-INF:")) {
            ++variants;
        }
    }
    info.segments = segments;
    info.variants = variants;
    if (segments > 0) info.duration = formatMediaTime(total);
    if (const auto bandwidth = firstBandwidth(text)) info.bitrate = formatKbps(*bandwidth);
    return info;
}

std::optional<double> parseIsoDuration(QStringView text) {
    if (!text.startsWith(u"PT")) return std::nullopt;
    qsizetype i = 2;
    double seconds = 0;
    int lastUnit = -1;   // H = 0, M = 1, S = 2: each at most once and in this order
    while (i < text.size()) {
        const qsizetype start = i;
        while (i < text.size() && isDigit(text[i])) ++i;
        if (i == start) return std::nullopt;
        if (i < text.size() && text[i] == u'.') {
            const qsizetype fraction = ++i;
            while (i < text.size() && isDigit(text[i])) ++i;
            if (i == fraction) return std::nullopt;
        }
        if (i >= text.size()) return std::nullopt;
        const int unit = text[i] == u'H' ? 0 : text[i] == u'M' ? 1 : text[i] == u'S' ? 2 : -1;
        if (unit <= lastUnit) return std::nullopt;
        lastUnit = unit;
        const double value = text.sliced(start, i - start).toDouble();
        seconds += value * (unit == 0 ? 3600 : unit == 1 ? 60 : 1);
        ++i;
    }
    return seconds;
}

namespace {

// A forward-only scanner over XML markup that never expands entities and never recurses: it
// reports each start tag's local name and lets the caller read its attributes raw. Comments,
// CDATA, processing instructions and declarations (with an internal subset) are skipped whole.
class MarkupScanner {
public:
    explicit MarkupScanner(QStringView text) : m_text(text) {}

    // Moves to the next start tag; false at the end (or at markup that never closes).
    bool next() {
        m_attributes.clear();
        while (true) {
            const qsizetype lt = m_text.indexOf(u'<', m_pos);
            if (lt < 0) return false;
            const QStringView rest = m_text.sliced(lt);
            if (rest.startsWith(u"<!--")) {
                if (!skipPast(lt + 4, u"-->")) return false;
            } else if (rest.startsWith(u"<![CDATA[")) {
                if (!skipPast(lt + 9, u"]]>")) return false;
            } else if (rest.startsWith(u"<?")) {
                if (!skipPast(lt + 2, u"?>")) return false;
            } else if (rest.startsWith(u"<!")) {
                if (!skipDeclaration(lt + 2)) return false;
            } else if (rest.startsWith(u"</")) {
                if (!skipPast(lt + 2, u">")) return false;
            } else {
                return readStartTag(lt + 1);
            }
        }
    }

    QStringView localName() const { return m_name; }
    // The raw value of an attribute of the current tag (by local name); nullopt when absent.
    std::optional<QStringView> attribute(QStringView name) const {
        for (const auto& [key, value] : m_attributes)
            if (key == name) return value;
        return std::nullopt;
    }

private:
    bool skipPast(qsizetype from, QStringView end) {
        const qsizetype at = m_text.indexOf(end, from);
        if (at < 0) return false;
        m_pos = at + end.size();
        return true;
    }
    // <!DOCTYPE …[ … ]> and friends: up to the ">" outside quotes and brackets.
    bool skipDeclaration(qsizetype i) {
        int depth = 0;
        QChar quote;
        for (; i < m_text.size(); ++i) {
            const QChar c = m_text[i];
            if (!quote.isNull()) {
                if (c == quote) quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'[') {
                ++depth;
            } else if (c == u']') {
                depth = std::max(0, depth - 1);
            } else if (c == u'>' && depth == 0) {
                m_pos = i + 1;
                return true;
            }
        }
        return false;
    }
    static QStringView local(QStringView qualified) {
        const qsizetype colon = qualified.lastIndexOf(u':');
        return colon < 0 ? qualified : qualified.sliced(colon + 1);
    }
    bool readStartTag(qsizetype i) {
        const auto nameEnd = [this](qsizetype j) {
            while (j < m_text.size() && !isSpace(m_text[j]) && m_text[j] != u'>' && m_text[j] != u'/' &&
                   m_text[j] != u'=')
                ++j;
            return j;
        };
        qsizetype end = nameEnd(i);
        m_name = local(m_text.sliced(i, end - i));
        i = end;
        while (i < m_text.size()) {
            const QChar c = m_text[i];
            if (isSpace(c) || c == u'/') {
                ++i;
            } else if (c == u'>') {
                m_pos = i + 1;
                return true;
            } else {
                end = nameEnd(i);
                if (end == i) {   // a stray "=": step over it
                    ++i;
                    continue;
                }
                const QStringView key = local(m_text.sliced(i, end - i));
                i = end;
                while (i < m_text.size() && isSpace(m_text[i])) ++i;
                if (i >= m_text.size() || m_text[i] != u'=') continue;   // an attribute without value
                ++i;
                while (i < m_text.size() && isSpace(m_text[i])) ++i;
                if (i >= m_text.size()) break;
                if (m_text[i] == u'"' || m_text[i] == u'\'') {
                    const qsizetype close = m_text.indexOf(m_text[i], i + 1);
                    if (close < 0) break;
                    m_attributes.append({key, m_text.sliced(i + 1, close - i - 1)});
                    i = close + 1;
                } else {
                    end = nameEnd(i);
                    m_attributes.append({key, m_text.sliced(i, end - i)});
                    i = end;
                }
            }
        }
        m_pos = m_text.size();
        return false;
    }

    QStringView m_text;
    qsizetype m_pos = 0;
    QStringView m_name;
    QList<std::pair<QStringView, QStringView>> m_attributes;
};

// "<MPD" followed by whitespace or ">", in any case.
bool looksLikeDash(QStringView text) {
    for (qsizetype at = text.indexOf(u"<MPD", 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(u"<MPD", at + 4, Qt::CaseInsensitive)) {
        if (at + 4 < text.size() && (isSpace(text[at + 4]) || text[at + 4] == u'>')) return true;
    }
    return false;
}

}  // namespace

std::optional<MediaHeaderInfo> inspectDashManifest(QStringView text) {
    if (!looksLikeDash(text)) return std::nullopt;
    MediaHeaderInfo info;
    info.format = QStringLiteral("DASH");
    qint64 representations = 0, segments = 0;
    bool sawMpd = false, openEnded = false;
    MarkupScanner scanner(text);
    while (scanner.next()) {
        const QStringView name = scanner.localName();
        if (!sawMpd && name.compare(u"MPD", Qt::CaseInsensitive) == 0) {
            sawMpd = true;
            if (const auto value = scanner.attribute(u"mediaPresentationDuration")) {
                const QStringView written = value->trimmed();
                if (const auto seconds = parseIsoDuration(written)) info.duration = formatMediaTime(*seconds);
                else info.duration = written.toString();
            }
        } else if (name == u"Representation") {
            ++representations;
        } else if (name == u"SegmentURL") {
            ++segments;
        } else if (name == u"S") {
            // One segment plus its repeats; a negative repeat runs to the end of the period, so
            // the count is not known from the manifest alone.
            qint64 repeats = 0;
            if (const auto r = scanner.attribute(u"r")) {
                bool ok = false;
                const qint64 value = r->trimmed().toLongLong(&ok);
                if (ok && value < 0) openEnded = true;
                else if (ok && value <= std::numeric_limits<qint32>::max()) repeats = value;
            }
            segments += 1 + repeats;
        }
    }
    info.variants = representations;
    // A manifest addressing its segments by template alone has no count to show.
    if (segments > 0 && !openEnded) info.segments = segments;
    return info;
}

}  // namespace lumova::preview
