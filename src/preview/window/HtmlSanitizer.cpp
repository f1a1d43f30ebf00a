/*
 * Turns raw HTML bytes into markup for Qt's rich-text subset in one forward scan. sanitizeHtml
 * walks the decoded text and copies text runs through appendText. For each tag it drops the tag
 * with its content, replaces it, maps it to a kept element, or writes it with attributes filtered
 * by keptAttributes. A stack of open kept elements lets end tags close what was opened and lets
 * everything still open be closed at the end. The element sets are built once on first use and
 * only read afterwards.
 */
#include "HtmlSanitizer.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>
#include <optional>

namespace lumova::preview {

namespace {

// Elements whose content goes with them.
const QSet<QString>& droppedWithContent() {
    // Matched against lowercased tag names; a match drops the start tag and, unless it is
    // self-closing or void, everything up to its end tag.
    static const QSet<QString> set{
        "script", "style", "iframe", "frame", "frameset", "object", "embed", "applet", "noscript",
        "noembed", "noframes", "template", "svg", "math", "canvas", "audio", "video", "title",
        "textarea", "select", "xmp", "plaintext", "head", "button", "datalist", "portal", "dialog"};
    return set;
}

// Elements kept as they are (Qt's rich-text subset).
const QSet<QString>& keptElements() {
    // Only these names are ever written as tags; any other start tag is dropped while its text
    // stays, so "<custom>hi</custom>" becomes "hi".
    static const QSet<QString> set{
        "a", "address", "b", "big", "blockquote", "br", "center", "cite", "code", "dd", "del", "dfn",
        "div", "dl", "dt", "em", "font", "h1", "h2", "h3", "h4", "h5", "h6", "hr", "i", "kbd", "li",
        "nobr", "ol", "p", "pre", "s", "samp", "small", "span", "strike", "strong", "sub", "sup",
        "table", "tbody", "td", "tfoot", "th", "thead", "tr", "tt", "u", "ul", "var", "caption", "ins"};
    return set;
}

// Newer elements drawn as their nearest kept one.
const QHash<QString, QString>& mappedElements() {
    // Looked up for both start and end tags, so "<section>…</section>" opens and closes one div on
    // the open stack; a name missing here maps to itself.
    static const QHash<QString, QString> map{
        {"section", "div"}, {"article", "div"}, {"header", "div"}, {"footer", "div"}, {"main", "div"},
        {"nav", "div"},     {"aside", "div"},   {"figure", "div"}, {"figcaption", "div"},
        {"details", "div"}, {"summary", "div"}, {"fieldset", "div"}, {"legend", "div"},
        {"form", "div"},    {"label", "span"},  {"mark", "span"},  {"abbr", "span"},
        {"time", "span"},   {"q", "span"},      {"body", "div"},   {"output", "span"},
        {"picture", "span"}, {"bdi", "span"},   {"bdo", "span"},   {"data", "span"}};
    return map;
}

// Void elements are never pushed on the open stack, so no end tag is written for them; a dropped
// element that is also void, such as embed, skips no content.
const QSet<QString>& voidElements() {
    static const QSet<QString> set{"br", "hr", "img", "meta", "link", "input", "col", "area", "base",
                                   "wbr", "source", "track", "param", "embed", "keygen"};
    return set;
}

// Characters allowed in a tag name after its first letter; the name ends at any other character,
// such as a space, "/" or ">".
bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':';
}

// The character an entity at value[i] ("&…;") stands for, and where it ends; nothing when it is
// not one. Entities are short: only a few characters ahead are looked at (linear on "&&&&…").
std::optional<std::pair<char32_t, qsizetype>> entityAt(QStringView value, qsizetype i) {
    // Searches at most 12 characters after "&" for ";", so each position costs bounded work. For
    // "&#x41;" at i=0 the window is "#x41;", found is 4, semi is 5 and the name "#x41" gives 0x41.
    const qsizetype found = value.mid(i + 1, 12).indexOf(u';');
    if (found < 0) return std::nullopt;
    const qsizetype semi = i + 1 + found;
    const QStringView name = value.mid(i + 1, semi - i - 1);
    char32_t code = 0;
    bool ok = false;
    if (name.startsWith(u"#x") || name.startsWith(u"#X")) code = name.mid(2).toUInt(&ok, 16);
    else if (name.startsWith(u'#')) code = name.mid(1).toUInt(&ok, 10);
    else if (name == u"amp") { code = '&'; ok = true; }
    else if (name == u"lt") { code = '<'; ok = true; }
    else if (name == u"gt") { code = '>'; ok = true; }
    else if (name == u"quot") { code = '"'; ok = true; }
    else if (name == u"apos") { code = '\''; ok = true; }
    else if (name == u"nbsp") { code = 0xA0; ok = true; }
    else if (name == u"colon") { code = ':'; ok = true; }
    else if (name == u"Tab" || name == u"NewLine") { code = ' '; ok = true; }
    // Zero, values beyond the Unicode range and surrogate code points are refused, so that "&"
    // stays literal.
    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    return std::make_pair(code, semi);
}

// Used for attribute values: a recognised entity becomes its character and i jumps to its ";",
// while any other "&" is copied as is, so "&foo" stays "&foo".
QString decodeEntities(QStringView value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        const auto entity = c == u'&' ? entityAt(value, i) : std::nullopt;
        if (!entity) {
            out.append(c);
            continue;
        }
        out.append(QString::fromUcs4(&entity->first, 1));
        i = entity->second;
    }
    return out;
}

// Escapes only &, < and >, which is enough between tags; code points above 0xFFFF become a
// surrogate pair through fromUcs4.
void appendEscaped(QString& out, char32_t c) {
    if (c == '&') out.append(QStringView(u"&amp;"));
    else if (c == '<') out.append(QStringView(u"&lt;"));
    else if (c == '>') out.append(QStringView(u"&gt;"));
    else if (c > 0xFFFF) out.append(QString::fromUcs4(&c, 1));
    else out.append(QChar(char16_t(c)));
}

// Text between tags: entities decoded and the result escaped again, in one pass.
void appendText(QString& out, QStringView text) {
    // Decoding and escaping again normalises text: "&lt;" and "&#60;" both come out as "&lt;", an
    // unknown "&x" becomes "&amp;x", and a bare ">" becomes "&gt;".
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Runs of plain text go in whole.
        if (c != u'&' && c != u'<' && c != u'>') {
            qsizetype end = i + 1;
            while (end < text.size() && text[end] != u'&' && text[end] != u'<' && text[end] != u'>') ++end;
            out.append(text.mid(i, end - i));
            i = end - 1;
            continue;
        }
        const auto entity = c == u'&' ? entityAt(text, i) : std::nullopt;
        if (!entity) {
            appendEscaped(out, c.unicode());
            continue;
        }
        appendEscaped(out, entity->first);
        i = entity->second;
    }
}

// Values are always written inside double quotes, so the double quote is escaped here while the
// single quote can stay.
QString escapeAttribute(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == u'&') out += QLatin1String("&amp;");
        else if (c == u'"') out += QLatin1String("&quot;");
        else if (c == u'<') out += QLatin1String("&lt;");
        else if (c == u'>') out += QLatin1String("&gt;");
        else out += c;
    }
    return out;
}

QString escapeText(const QString& value) {
    QString out = value;
    out.replace(u'&', QLatin1String("&amp;")).replace(u'<', QLatin1String("&lt;")).replace(u'>', QLatin1String("&gt;"));
    return out;
}

// A link kept only when it cannot run anything or reach the local system.
bool safeHref(const QString& decoded) {
    // Every character at or below U+0020, such as spaces, tabs, newlines and other controls, is
    // stripped before the scheme check, so a scheme split by such characters is judged as if
    // joined.
    QString compact;
    for (const QChar c : decoded)
        if (c.unicode() > 0x20) compact.append(c);
    // Anything but a same-page anchor needs an http, https or mailto scheme; a relative link such
    // as "docs/a.html" has no scheme and is dropped.
    if (compact.startsWith(u'#')) return true;
    const QUrl url(compact);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https" || scheme == u"mailto");
}

// CSS that could load a resource or run code is refused whole.
bool safeCss(const QString& decoded) {
    // A plain substring test on the lowercased text: a listed word anywhere refuses the whole
    // value. The backslash is refused so that CSS escapes cannot spell one of these words.
    const QString css = decoded.toLower();
    for (const char* bad : {"url(", "@import", "expression", "behavior", "binding", "javascript", "image(",
                            "image-set", "\\", "src("}) {
        if (css.contains(QLatin1String(bad))) return false;
    }
    return true;
}

bool safeColor(const QString& value) {
    // Passes "red" or "#ff0000"; functional forms such as "rgb(…)" fail on their parentheses.
    if (value.size() > 32) return false;
    for (const QChar c : value)
        if (!(c.isLetterOrNumber() || c == u'#')) return false;
    return true;
}

bool safeDimension(const QString& value) {
    // Bare numbers and percentages up to 8 characters, e.g. "100%" or "1.5"; "50px" is refused.
    if (value.size() > 8) return false;
    for (const QChar c : value)
        if (!(c.isDigit() || c == u'%' || c == u'.')) return false;
    return true;
}

struct Attribute {
    QString name;
    QString value;
};

// The attributes Qt draws, checked.
QString keptAttributes(const QString& element, const QList<Attribute>& attributes, int& removed) {
    // Each value is entity-decoded once, checked, and written re-escaped from the decoded form.
    // Any name not listed, event handlers included, leaves keep false and adds one to removed;
    // href, name and id survive only on a.
    QString out;
    for (const Attribute& a : attributes) {
        const QString value = decodeEntities(a.value);
        bool keep = false;
        if (a.name == u"href") keep = element == u"a" && safeHref(value);
        else if (a.name == u"name" || a.name == u"id") keep = element == u"a" && value.size() <= 256;
        else if (a.name == u"style") keep = safeCss(value) && value.size() <= 4096;
        else if (a.name == u"align" || a.name == u"valign" || a.name == u"dir") keep = value.size() <= 16;
        else if (a.name == u"colspan" || a.name == u"rowspan" || a.name == u"width" || a.name == u"height" ||
                 a.name == u"border" || a.name == u"cellpadding" || a.name == u"cellspacing" ||
                 a.name == u"start" || a.name == u"size")
            keep = safeDimension(value);
        else if (a.name == u"color" || a.name == u"bgcolor") keep = safeColor(value);
        else if (a.name == u"face") keep = value.size() <= 128 && !value.contains(u'\\');
        else if (a.name == u"type") keep = (element == u"ol" || element == u"ul") && value.size() <= 16;
        if (!keep) {
            ++removed;
            continue;
        }
        out += u' ' + a.name + QLatin1String("=\"") + escapeAttribute(value) + u'"';
    }
    return out;
}

}  // namespace

SanitizedHtml sanitizeHtml(QByteArrayView input, const HtmlSanitizeLimits& limits, const std::atomic_bool* cancel) {
    SanitizedHtml result;
    if (input.size() > limits.maxInputBytes) {
        input = input.first(limits.maxInputBytes);
        result.truncated = true;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString s = decoder(input);
    const qsizetype n = s.size();
    QString& out = result.html;
    out.reserve(qMin<qsizetype>(n + 64, limits.maxOutputChars));

    QList<QString> open;  // kept elements, innermost last
    int skippedDepth = 0;  // elements beyond the depth cap, still open
    qsizetype i = 0;
    qsizetype steps = 0;
    while (i < n) {
        // The flag is read once every 4096 steps to keep the check cheap; a cancelled result
        // returns at once with the partial html and no closing tags.
        if ((++steps & 0xFFF) == 0 && cancel && cancel->load(std::memory_order_relaxed)) {
            result.cancelled = true;
            return result;
        }
        // Checked before each step, so the output can pass the cap by one step's text; breaking
        // still runs the closing loop below.
        if (out.size() > limits.maxOutputChars) {
            result.truncated = true;
            break;
        }
        const QChar c = s[i];
        // The run sent to appendText stops before the next "<", so only "&" and ">" in it need
        // handling.
        if (c != u'<') {
            qsizetype next = s.indexOf(u'<', i);
            if (next < 0) next = n;
            appendText(out, QStringView(s).mid(i, next - i));
            i = next;
            continue;
        }
        // Comments, doctypes and processing instructions.
        if (QStringView(s).mid(i).startsWith(u"<!--")) {
            // An unterminated comment swallows the rest of the input.
            const qsizetype end = s.indexOf(QLatin1String("-->"), i + 4);
            i = end < 0 ? n : end + 3;
            continue;
        }
        // Declarations and "<?…" instructions end at the first ">", even one inside quotes.
        if (i + 1 < n && (s[i + 1] == u'!' || s[i + 1] == u'?')) {
            const qsizetype end = s.indexOf(u'>', i + 2);
            i = end < 0 ? n : end + 1;
            continue;
        }
        const bool closing = i + 1 < n && s[i + 1] == u'/';
        qsizetype p = i + (closing ? 2 : 1);
        // E.g. "a < b" becomes "a &lt; b", and scanning resumes one character after the "<".
        if (p >= n || !s[p].isLetter()) {
            // A "<" that starts no tag is text.
            out += QLatin1String("&lt;");
            ++i;
            continue;
        }
        const qsizetype nameStart = p;
        while (p < n && isNameChar(s[p])) ++p;
        const QString name = s.mid(nameStart, p - nameStart).toLower();
        // Attributes up to the closing ">".
        QList<Attribute> attributes;
        // Set only when "/" is the last thing before ">": any attribute after a "/" clears it.
        bool selfClosing = false;
        while (p < n && s[p] != u'>') {
            const QChar a = s[p];
            if (a.isSpace() || a == u'/') {
                if (a == u'/') selfClosing = true;
                ++p;
                continue;
            }
            selfClosing = false;
            const qsizetype attrStart = p;
            while (p < n && !s[p].isSpace() && s[p] != u'=' && s[p] != u'>' && s[p] != u'/') ++p;
            Attribute attribute{s.mid(attrStart, p - attrStart).toLower(), {}};
            while (p < n && s[p].isSpace()) ++p;
            if (p < n && s[p] == u'=') {
                ++p;
                while (p < n && s[p].isSpace()) ++p;
                // A quoted value may hold ">" or spaces; an unclosed quote takes the rest of the
                // input.
                if (p < n && (s[p] == u'"' || s[p] == u'\'')) {
                    const QChar quote = s[p];
                    const qsizetype end = s.indexOf(quote, p + 1);
                    const qsizetype stop = end < 0 ? n : end;
                    attribute.value = s.mid(p + 1, stop - p - 1);
                    p = end < 0 ? n : end + 1;
                } else {
                    const qsizetype valueStart = p;
                    while (p < n && !s[p].isSpace() && s[p] != u'>') ++p;
                    attribute.value = s.mid(valueStart, p - valueStart);
                }
            }
            // End-tag attributes are parsed only to find the ">" and then discarded; past 64 on a
            // start tag they are dropped without counting in removed.
            if (!closing && attributes.size() < 64) attributes.append(std::move(attribute));
        }
        i = p < n ? p + 1 : n;  // past ">" (an unfinished tag takes the rest)

        if (closing) {
            const QString kept = mappedElements().value(name, name);
            if (!keptElements().contains(kept)) continue;
            // While kept start tags beyond the depth cap are open, each kept end tag accounts for
            // one of them and writes nothing.
            if (skippedDepth > 0) {
                --skippedDepth;
                continue;
            }
            // Close up to the matching element; a stray end tag is ignored.
            const qsizetype at = open.lastIndexOf(kept);
            // Closing at the innermost match also closes whatever was opened after it, so
            // "<b><i>x</b>" becomes "<b><i>x</i></b>" and a later "</i>" is stray.
            if (at < 0) continue;
            while (open.size() > at) out += QLatin1String("</") + open.takeLast() + u'>';
            continue;
        }
        if (droppedWithContent().contains(name)) {
            ++result.removed;
            if (selfClosing || voidElements().contains(name)) continue;
            // Safe style sheets stay: they only change how kept elements look.
            const qsizetype end = s.indexOf(QLatin1String("</") + name, i, Qt::CaseInsensitive);
            const qsizetype stop = end < 0 ? n : end;
            if (name == u"style") {
                const QString css = s.mid(i, stop - i);
                // A sheet that passes safeCss and is at most 64K characters is written escaped and
                // is then not counted as removed.
                if (safeCss(css) && css.size() <= 64 * 1024) {
                    out += QLatin1String("<style>") + escapeText(css) + QLatin1String("</style>");
                    --result.removed;
                }
            }
            const qsizetype close = end < 0 ? n : s.indexOf(u'>', end);
            i = close < 0 ? n : close + 1;
            continue;
        }
        // The last alt attribute, whitespace-simplified and cut to 200 characters, is shown in
        // grey brackets, or a fixed label when alt is empty.
        if (name == u"img") {
            // Never loaded: the picture's description stands in for it.
            ++result.removed;
            QString alt;
            for (const Attribute& a : attributes)
                if (a.name == u"alt") alt = decodeEntities(a.value).simplified();
            out += QLatin1String("<span style=\"color:#888888\">[") + escapeText(alt.isEmpty() ? QStringLiteral("图片") : alt.left(200)) +
                   QLatin1String("]</span>");
            continue;
        }
        const QString kept = mappedElements().value(name, name);
        if (!keptElements().contains(kept)) {
            ++result.removed;
            continue;
        }
        const bool isVoid = voidElements().contains(kept);
        // Once open holds maxDepth elements a kept non-void element is dropped while its text
        // stays; void ones are never pushed and are still written.
        if (!isVoid && open.size() >= limits.maxDepth) {
            ++skippedDepth;
            ++result.removed;
            continue;
        }
        out += u'<' + kept + keptAttributes(kept, attributes, result.removed) + u'>';
        if (!isVoid) open.append(kept);
    }
    while (!open.isEmpty()) out += QLatin1String("</") + open.takeLast() + u'>';
    // Elements still open are closed innermost first, so the output is balanced even when the
    // input was cut.
    return result;
}

}  // namespace lumova::preview
