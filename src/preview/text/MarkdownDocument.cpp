/*
 * Turns Markdown text into a flat list of MarkdownBlock records by running the md4c parser and
 * handling its enter, leave and text callbacks. parse first runs prepareFootnotes over the UTF-8
 * bytes to collect footnote labels and escape their definitions. A Builder then tracks list,
 * quote, table and inline state and emits one block per paragraph, heading, code, HTML, table,
 * rule or image, moving footnote paragraphs to the end. Inline content is kept twice: as rich text
 * and as plain text for search and anchors. Every callback checks the optional cancel flag and
 * returns nonzero to stop md4c; the blocks gathered so far are still returned.
 */
#include "MarkdownDocument.h"

#include <QHash>
#include <QSet>
#include <QUrl>

#include <md4c.h>

#include <limits>

namespace lumova::preview {

namespace {

QString escape(QStringView s) {
    // Only &, <, > and " are replaced, which is enough for element text and double-quoted
    // attributes. The reserve leaves room for a few entities before the string has to grow.
    QString out;
    out.reserve(s.size() + 8);
    for (QChar c : s) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

bool startsWithCi(const QString& s, const char* prefix) {
    return s.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

// The character an entity stands for ("&amp;", "&#169;", "&#xA9;"); the entity itself when it
// is not one we know (it is then shown as written).
QString decodeEntity(QStringView e) {
    // Anything not shaped like "&…;" with at least one character inside is returned unchanged.
    if (e.size() < 3 || e.front() != u'&' || e.back() != u';') return e.toString();
    const QStringView body = e.mid(1, e.size() - 2);
    if (body.startsWith(u'#')) {
        bool ok = false;
        // Example: "&#xA9;" has body "#xA9", so hex is true and "A9" parses in base 16 to 0xA9.
        // "&#169;" reaches the same code in base 10.
        const bool hex = body.size() > 1 && (body[1] == u'x' || body[1] == u'X');
        const uint code = body.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
        // A code that does not parse, is zero, lies past the Unicode range or is a surrogate
        // becomes U+FFFD instead of an invalid character.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QString(QChar(QChar::ReplacementCharacter));
        const char32_t c = code;
        // fromUcs4 turns a code point above U+FFFF into a surrogate pair.
        return QString::fromUcs4(&c, 1);
    }
    // Built once, on first use. Names match case-sensitively, so "Delta" and "delta" are distinct
    // entries.
    static const QHash<QString, QString> named = [] {
        QHash<QString, QString> t;
        const std::pair<const char*, char16_t> rows[] = {
            {"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'}, {"apos", u'\''},
            {"nbsp", 0x00A0}, {"copy", 0x00A9}, {"reg", 0x00AE}, {"trade", 0x2122},
            {"hellip", 0x2026}, {"mdash", 0x2014}, {"ndash", 0x2013}, {"lsquo", 0x2018},
            {"rsquo", 0x2019}, {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"bull", 0x2022},
            {"middot", 0x00B7}, {"deg", 0x00B0}, {"plusmn", 0x00B1}, {"times", 0x00D7},
            {"divide", 0x00F7}, {"laquo", 0x00AB}, {"raquo", 0x00BB}, {"euro", 0x20AC},
            {"pound", 0x00A3}, {"yen", 0x00A5}, {"cent", 0x00A2}, {"sect", 0x00A7},
            {"para", 0x00B6}, {"larr", 0x2190}, {"uarr", 0x2191}, {"rarr", 0x2192},
            {"darr", 0x2193}, {"harr", 0x2194}, {"le", 0x2264}, {"ge", 0x2265}, {"ne", 0x2260},
            {"asymp", 0x2248}, {"infin", 0x221E}, {"micro", 0x00B5}, {"shy", 0x00AD},
            {"ensp", 0x2002}, {"emsp", 0x2003}, {"thinsp", 0x2009}, {"zwj", 0x200D},
            {"zwnj", 0x200C}, {"iexcl", 0x00A1}, {"iquest", 0x00BF}, {"frac12", 0x00BD},
            {"frac14", 0x00BC}, {"frac34", 0x00BE}, {"sup2", 0x00B2}, {"sup3", 0x00B3},
            {"alpha", 0x03B1}, {"beta", 0x03B2}, {"gamma", 0x03B3}, {"delta", 0x03B4},
            {"pi", 0x03C0}, {"sigma", 0x03C3}, {"mu", 0x03BC}, {"lambda", 0x03BB},
            {"Delta", 0x0394}, {"Sigma", 0x03A3}, {"Omega", 0x03A9}, {"check", 0x2713},
        };
        for (const auto& [name, ch] : rows) t.insert(QString::fromLatin1(name), QString(QChar(ch)));
        return t;
    }();
    const auto it = named.constFind(body.toString());
    // Unknown names such as "&foo;" come back as written.
    return it == named.constEnd() ? e.toString() : *it;
}

// An attribute (link address, image source, code info) as text, entities decoded.
QString attributeText(const MD_ATTRIBUTE& a) {
    QString out;
    // An empty attribute gives an empty string; without substring tables the whole text is read as
    // UTF-8.
    if (!a.text || a.size == 0) return out;
    if (!a.substr_types || !a.substr_offsets) return QString::fromUtf8(a.text, qsizetype(a.size));
    // md4c ends substr_offsets with an entry equal to size, so the loop stops there and offsets[i
    // + 1] is always the end of part i.
    for (int i = 0; a.substr_offsets[i] < a.size; ++i) {
        const MD_OFFSET from = a.substr_offsets[i];
        const MD_OFFSET to = a.substr_offsets[i + 1];
        const QString part = QString::fromUtf8(a.text + from, qsizetype(to - from));
        switch (a.substr_types[i]) {
        // Entity parts are decoded, null-character parts become U+FFFD, and every other part is
        // copied as it is.
        case MD_TEXT_ENTITY: out += decodeEntity(part); break;
        case MD_TEXT_NULLCHAR: out += QChar(QChar::ReplacementCharacter); break;
        default: out += part;
        }
    }
    return out;
}

// A footnote label as we accept it: 1…64 characters, none of them space, brackets or characters
// that rich text escapes.
bool isFootnoteLabelChar(char16_t c) {
    // Everything at or below U+0020, which covers control characters and the space, is rejected
    // along with the listed punctuation.
    return !(c <= u' ' || c == u']' || c == u'[' || c == u'^' || c == u'&' || c == u'<' ||
             c == u'>' || c == u'"');
}
constexpr int kMaxFootnoteLabel = 64;

// Footnote definitions ("[^label]: text" at the margin, outside fenced code) are not part of the
// parser's dialect. They are found here in one pass over the lines, and their opening bracket is
// escaped so that the parser keeps them as a paragraph starting with "[^label]:" (an unescaped
// one-word note would otherwise read as a link reference definition and vanish). The builder
// turns those paragraphs into footnote blocks, and "[^label]" in text into a reference.
QByteArray prepareFootnotes(const QByteArray& in, QSet<QString>* labels) {
    QByteArray out;
    char fence = 0;
    qsizetype fenceLength = 0;
    qsizetype pos = 0;
    // out stays empty until the first definition is found. copied counts the input bytes already
    // moved into out, so only marked lines cause copying.
    qsizetype copied = 0;
    // Lines are split at LF only; the last line may lack one.
    while (pos < in.size()) {
        qsizetype eol = in.indexOf('\n', pos);
        if (eol < 0) eol = in.size();
        const char* line = in.constData() + pos;
        const qsizetype len = eol - pos;
        qsizetype indent = 0;
        while (indent < len && indent < 4 && line[indent] == ' ') ++indent;
        if (indent <= 3 && indent < len && (line[indent] == '`' || line[indent] == '~')) {
            const char c = line[indent];
            qsizetype n = indent;
            while (n < len && line[n] == c) ++n;
            const qsizetype run = n - indent;
            // Runs shorter than three are not fences, and such a line is not examined for a
            // footnote either.
            if (run >= 3) {
                if (fence == 0) {
                    // A backtick fence cannot have a backtick in its info string, so "```a`b"
                    // opens nothing; tilde fences have no such limit.
                    if (c == '~' || !QByteArrayView(line + n, len - n).contains('`')) {
                        fence = c;
                        fenceLength = run;
                    }
                } else if (c == fence && run >= fenceLength &&
                           QByteArrayView(line + n, len - n).trimmed().isEmpty()) {
                    fence = 0;
                }
            }
        } else if (fence == 0 && indent <= 3 && len - indent > 4 && line[indent] == '[' &&
                   line[indent + 1] == '^') {
            qsizetype end = indent + 2;
            while (end < len && end - indent - 2 <= kMaxFootnoteLabel && line[end] != ']') ++end;
            // Example: "[^1]: Text" gives end 3 with line[4] == ':' and the label "1". "[^]:" is
            // rejected by end > indent + 2.
            if (end < len && line[end] == ']' && end + 1 < len && line[end + 1] == ':' &&
                end > indent + 2 && end - indent - 2 <= kMaxFootnoteLabel) {
                const QString label = QString::fromUtf8(line + indent + 2, end - indent - 2);
                if (std::all_of(label.begin(), label.end(), [](QChar c) { return isFootnoteLabelChar(c.unicode()); })) {
                    labels->insert(label);
                    if (out.isEmpty()) out.reserve(in.size() + 64);
                    // Everything up to the bracket is copied and a backslash is inserted before
                    // it, turning "[^1]:" into "\[^1]:" for the parser.
                    out.append(in.constData() + copied, pos + indent - copied);
                    out.append('\\');
                    copied = pos + indent;
                }
            }
        }
        // With no LF left, eol is the input size and pos moves past it, which ends the loop.
        pos = eol + 1;
    }
    // With copied still 0 the input is returned as it is.
    if (copied == 0) return in;
    out.append(in.constData() + copied, in.size() - copied);
    return out;
}

// Builds the flattened block list from the parser's enter/leave events.
class Builder {
public:
    Builder(const MarkdownStyle& style, const QSet<QString>& footnotes, const std::atomic<bool>* cancel)
        : m_style(style), m_footnoteLabels(footnotes), m_cancel(cancel) {}

    bool run(const QByteArray& utf8) {
        // md4c requires abi_version 0. The flags enable tables, strikethrough, task lists and
        // permissive autolinks.
        MD_PARSER parser{};
        parser.abi_version = 0;
        parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS |
                       MD_FLAG_PERMISSIVEAUTOLINKS;
        // Captureless lambdas convert to the C function pointers md4c expects; the Builder comes
        // back through the userdata pointer passed to md_parse.
        parser.enter_block = [](MD_BLOCKTYPE t, void* d, void* self) { return static_cast<Builder*>(self)->enterBlock(t, d); };
        parser.leave_block = [](MD_BLOCKTYPE t, void* d, void* self) { return static_cast<Builder*>(self)->leaveBlock(t, d); };
        parser.enter_span = [](MD_SPANTYPE t, void* d, void* self) { return static_cast<Builder*>(self)->enterSpan(t, d); };
        parser.leave_span = [](MD_SPANTYPE t, void* d, void* self) { return static_cast<Builder*>(self)->leaveSpan(t, d); };
        parser.text = [](MD_TEXTTYPE t, const MD_CHAR* s, MD_SIZE n, void* self) {
            return static_cast<Builder*>(self)->text(t, s, n);
        };
        // MD_SIZE can be narrower than qsizetype, so larger input is cut to its maximum.
        const qsizetype size = std::min<qsizetype>(utf8.size(), std::numeric_limits<MD_SIZE>::max());
        // md_parse returns 0 on success, or the nonzero value a callback returned, which is how
        // cancellation ends the parse.
        const int rc = md_parse(utf8.constData(), MD_SIZE(size), &parser, this);
        // Footnote paragraphs go after all other blocks, also when the parse stopped early.
        m_blocks += m_footnoteBlocks;
        return rc == 0;
    }
    QList<MarkdownBlock> takeBlocks() { return std::move(m_blocks); }

private:
    // Numbering state of one open list: the next ordinal for an ordered list, and whether its
    // markers end in ")" rather than ".".
    struct ListFrame {
        bool ordered = false;
        int next = 1;
        bool paren = false;
    };

    bool cancelled() const { return m_cancel && m_cancel->load(std::memory_order_relaxed); }

    int enterBlock(MD_BLOCKTYPE type, void* detail) {
        // A nonzero return makes md4c stop parsing at once.
        if (cancelled()) return 1;
        // Any new block ends the implicit paragraph of a tight list item, so that text becomes its
        // own block before the nested block starts.
        closeImplicitParagraph();
        switch (type) {
        case MD_BLOCK_DOC: break;
        case MD_BLOCK_QUOTE: ++m_quote; break;
        case MD_BLOCK_UL: m_lists.append(ListFrame{}); break;
        case MD_BLOCK_OL: {
            const auto* d = static_cast<const MD_BLOCK_OL_DETAIL*>(detail);
            ListFrame f;
            f.ordered = true;
            // The start number is clamped so the conversion to int cannot overflow.
            f.next = int(std::min<unsigned>(d->start, 999999999));
            f.paren = d->mark_delimiter == ')';
            m_lists.append(f);
            break;
        }
        case MD_BLOCK_LI: {
            const auto* d = static_cast<const MD_BLOCK_LI_DETAIL*>(detail);
            // An item with no open list frame gets no marker.
            if (m_lists.isEmpty()) break;
            ListFrame& f = m_lists.last();
            if (f.ordered) m_marker = QString::number(f.next++) + (f.paren ? QStringLiteral(")") : QStringLiteral("."));
            else m_marker = m_lists.size() % 3 == 1 ? QStringLiteral("•") : m_lists.size() % 3 == 2 ? QStringLiteral("◦") : QStringLiteral("▪");
            // task is -1 for a plain item, 1 for "[x]" or "[X]", and 0 for an unchecked box.
            m_task = d->is_task ? (d->task_mark == 'x' || d->task_mark == 'X' ? 1 : 0) : -1;
            // The marker waits until newBlock hands it to the item's first block.
            m_pendingItem = true;
            break;
        }
        case MD_BLOCK_HR: push(newBlock(MarkdownBlock::Kind::Rule)); break;
        case MD_BLOCK_H:
            m_headingLevel = int(static_cast<const MD_BLOCK_H_DETAIL*>(detail)->level);
            beginInline();
            break;
        case MD_BLOCK_CODE: {
            const auto* d = static_cast<const MD_BLOCK_CODE_DETAIL*>(detail);
            m_raw.clear();
            m_rawKind = MarkdownBlock::Kind::Code;
            m_inRaw = true;
            // Only the first word of the trimmed info string is kept: "python title=x" gives
            // "python".
            m_codeLanguage = attributeText(d->info).trimmed().section(QLatin1Char(' '), 0, 0);
            break;
        }
        case MD_BLOCK_HTML:
            m_raw.clear();
            m_rawKind = MarkdownBlock::Kind::Html;
            m_inRaw = true;
            break;
        case MD_BLOCK_P: beginInline(); break;
        case MD_BLOCK_TABLE:
            m_table = newBlock(MarkdownBlock::Kind::Table);
            m_tablePlain.clear();
            // Starts at -1 so the first row's increment makes it row 0, whose cells supply the
            // column alignments.
            m_tableRow = -1;
            break;
        case MD_BLOCK_THEAD: m_inHead = true; break;
        case MD_BLOCK_TBODY: m_inHead = false; break;
        case MD_BLOCK_TR:
            m_table.rows.append(QStringList());
            ++m_tableRow;
            // headerRows ends up as the number of rows seen inside THEAD.
            if (m_inHead) m_table.headerRows = int(m_table.rows.size());
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD: {
            if (m_tableRow == 0) {
                const MD_ALIGN a = static_cast<const MD_BLOCK_TD_DETAIL*>(detail)->align;
                m_table.alignments.append(a == MD_ALIGN_CENTER ? Qt::AlignHCenter : a == MD_ALIGN_RIGHT ? Qt::AlignRight : Qt::AlignLeft);
            }
            // Each cell gathers its content the way a paragraph does.
            beginInline();
            break;
        }
        }
        return 0;
    }

    int leaveBlock(MD_BLOCKTYPE type, void*) {
        if (cancelled()) return 1;
        switch (type) {
        // Closing a container first ends any tight item text still being gathered inside it.
        case MD_BLOCK_DOC: closeImplicitParagraph(); break;
        case MD_BLOCK_QUOTE: closeImplicitParagraph(); --m_quote; break;
        case MD_BLOCK_UL:
        case MD_BLOCK_OL:
            closeImplicitParagraph();
            if (!m_lists.isEmpty()) m_lists.removeLast();
            break;
        case MD_BLOCK_LI:
            closeImplicitParagraph();
            if (m_pendingItem) push(newBlock(MarkdownBlock::Kind::Paragraph));  // an empty item still shows its marker
            break;
        case MD_BLOCK_HR: break;
        case MD_BLOCK_H: {
            // Pending text is flushed before the heading's rich and plain text are taken.
            flushText();
            MarkdownBlock b = newBlock(MarkdownBlock::Kind::Heading);
            b.level = std::clamp(m_headingLevel, 1, 6);
            b.html = m_inline;
            b.plainText = m_inlinePlain;
            // The anchor is the slug of the plain text, made unique within the document, so two
            // "Intro" headings become "intro" and "intro-1".
            b.anchor = uniqueSlug(MarkdownDocument::slug(m_inlinePlain));
            push(std::move(b));
            m_inInline = false;
            break;
        }
        case MD_BLOCK_CODE:
        case MD_BLOCK_HTML: {
            MarkdownBlock b = newBlock(m_rawKind);
            b.text = std::move(m_raw);
            m_raw.clear();
            // md4c delivers each code line with its newline, so one trailing newline is chopped.
            if (b.text.endsWith(QLatin1Char('\n'))) b.text.chop(1);
            if (m_rawKind == MarkdownBlock::Kind::Code) b.language = m_codeLanguage;
            // The plain text of a raw block equals its raw text, so searches see the code exactly.
            b.plainText = b.text;
            push(std::move(b));
            m_inRaw = false;
            break;
        }
        case MD_BLOCK_P: endParagraph(); break;
        case MD_BLOCK_TABLE: {
            MarkdownBlock b = std::move(m_table);
            m_table = {};
            // Trimming drops the tab after the last cell and the newline after the last row.
            b.plainText = m_tablePlain.trimmed();
            push(std::move(b));
            break;
        }
        case MD_BLOCK_THEAD: m_inHead = false; break;
        case MD_BLOCK_TBODY: break;
        // Rows end with a newline and cells, below, with a tab, which is the layout the model's
        // <pre> view of a table shows.
        case MD_BLOCK_TR: m_tablePlain += QLatin1Char('\n'); break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD:
            flushText();
            // The cell's rich text joins the current row; the guard covers a cell that arrives
            // with no open row.
            if (!m_table.rows.isEmpty()) m_table.rows.last().append(m_inline);
            m_tablePlain += m_inlinePlain + QLatin1Char('\t');
            m_inInline = false;
            break;
        }
        return 0;
    }

    int enterSpan(MD_SPANTYPE type, void* detail) {
        if (cancelled()) return 1;
        if (m_imageDepth > 0) {  // inside an image: only its alt text counts
            // An image nested in alt text only deepens the count, so that the matching leave can
            // be found.
            if (type == MD_SPAN_IMG) ++m_imageDepth;
            return 0;
        }
        // A span in a tight list item starts the implicit paragraph, as text does.
        ensureInline();
        // Text gathered before the span is written first, so it comes before the opening tag.
        flushText();
        // Only top-level spans count as children of the paragraph. m_topLink records whether the
        // latest one is a link, which endParagraph uses to give a link-only paragraph its URL.
        if (m_spanDepth++ == 0) {
            ++m_topChildren;
            m_topLink = type == MD_SPAN_A;
            if (m_topLink) m_topLinkUrl = attributeText(static_cast<const MD_SPAN_A_DETAIL*>(detail)->href).trimmed();
        }
        switch (type) {
        case MD_SPAN_EM: inlineRaw(QStringLiteral("<i>")); break;
        case MD_SPAN_STRONG: inlineRaw(QStringLiteral("<b>")); break;
        case MD_SPAN_DEL: inlineRaw(QStringLiteral("<s>")); break;
        case MD_SPAN_U: inlineRaw(QStringLiteral("<u>")); break;
        case MD_SPAN_CODE:
            m_inCodeSpan = true;
            m_codeSpan.clear();
            break;
        case MD_SPAN_A: {
            const QString address = attributeText(static_cast<const MD_SPAN_A_DETAIL*>(detail)->href);
            MarkdownLink link = classifyMarkdownLink(address);
            // A link classified as Removed is kept when the style's inAppLink callback accepts its
            // trimmed address.
            if (link.kind == MarkdownLinkKind::Removed && m_style.inAppLink && m_style.inAppLink(address.trimmed()))
                link.address = address.trimmed();
            // A link inside an open link emits no tag. m_linkOpen records, per span, whether an
            // <a> was written, so leaveSpan closes exactly those.
            const bool open = !link.address.isEmpty() && m_linkDepth == 0;
            m_linkOpen.append(open);
            if (open) {
                ++m_linkDepth;
                // The address is escaped for the double-quoted href.
                inlineRaw(QStringLiteral("<a href=\"%1\" style=\"color:%2\">").arg(escape(link.address), m_style.link.name()));
            }
            break;
        }
        case MD_SPAN_IMG:
            // The image span has already raised m_spanDepth above; leaveSpan lowers it again when
            // the outermost image ends.
            m_imageDepth = 1;
            m_alt.clear();
            m_imageUrl = attributeText(static_cast<const MD_SPAN_IMG_DETAIL*>(detail)->src);
            break;
        default: break;
        }
        return 0;
    }

    int leaveSpan(MD_SPANTYPE type, void*) {
        if (cancelled()) return 1;
        if (m_imageDepth > 0) {
            // Only the leave of the outermost image finishes it.
            if (type == MD_SPAN_IMG && --m_imageDepth == 0) {
                --m_spanDepth;
                endImage();
            }
            return 0;
        }
        // Text inside the span is written before the closing tag.
        flushText();
        --m_spanDepth;
        switch (type) {
        case MD_SPAN_EM: inlineRaw(QStringLiteral("</i>")); break;
        case MD_SPAN_STRONG: inlineRaw(QStringLiteral("</b>")); break;
        case MD_SPAN_DEL: inlineRaw(QStringLiteral("</s>")); break;
        case MD_SPAN_U: inlineRaw(QStringLiteral("</u>")); break;
        case MD_SPAN_CODE:
            m_inCodeSpan = false;
            // The code is escaped into a monospace span padded with non-breaking spaces; the plain
            // text receives the code without padding.
            inlineRaw(QStringLiteral("<span style=\"font-family:monospace;background-color:%1;color:%2\">&nbsp;%3&nbsp;</span>")
                          .arg(m_style.codeBackground.name(), m_style.codeText.name(), escape(m_codeSpan)),
                      m_codeSpan);
            m_codeSpan.clear();
            break;
        case MD_SPAN_A:
            // Pops this link's entry, and writes the closing tag only when enterSpan opened one.
            if (!m_linkOpen.isEmpty() && m_linkOpen.takeLast()) {
                --m_linkDepth;
                inlineRaw(QStringLiteral("</a>"));
            }
            break;
        default: break;
        }
        return 0;
    }

    int text(MD_TEXTTYPE type, const MD_CHAR* data, MD_SIZE size) {
        if (cancelled()) return 1;
        // A null character becomes U+FFFD; any other text is decoded from UTF-8.
        const QString s = type == MD_TEXT_NULLCHAR ? QString(QChar(QChar::ReplacementCharacter))
                                                   : QString::fromUtf8(data, qsizetype(size));
        // Inside code and HTML blocks, text is kept verbatim, entities included.
        if (m_inRaw) {
            m_raw += s;
            return 0;
        }
        if (m_imageDepth > 0) {
            // Alt text gets its entities decoded and its line breaks turned into spaces.
            m_alt += type == MD_TEXT_ENTITY ? decodeEntity(s) : type == MD_TEXT_SOFTBR || type == MD_TEXT_BR ? QStringLiteral(" ") : s;
            return 0;
        }
        if (m_inCodeSpan) {
            m_codeSpan += type == MD_TEXT_ENTITY ? decodeEntity(s) : s;
            return 0;
        }
        ensureInline();
        // Non-blank text outside any span counts once per paragraph as a top-level child. "See
        // [a](x)" therefore has two children and no paragraph URL, while "[a](x)" alone has one.
        if (m_spanDepth == 0 && type != MD_TEXT_SOFTBR && type != MD_TEXT_BR && !s.trimmed().isEmpty() &&
            !m_textAtTop) {
            ++m_topChildren;
            m_textAtTop = true;
        }
        switch (type) {
        // Text waits in m_pending until flushText, so pieces split by the parser can still be
        // matched as footnote references.
        case MD_TEXT_NORMAL: m_pending += s; break;
        case MD_TEXT_ENTITY: m_pending += decodeEntity(s); break;
        case MD_TEXT_NULLCHAR: m_pending += s; break;
        case MD_TEXT_HTML: m_pending += s; break;  // raw inline HTML is text
        // A soft break becomes a space in both the rich and the plain text; a hard break becomes
        // <br/> and a newline.
        case MD_TEXT_SOFTBR: flushText(); inlineRaw(QStringLiteral(" "), QStringLiteral(" ")); break;
        case MD_TEXT_BR: flushText(); inlineRaw(QStringLiteral("<br/>"), QStringLiteral("\n")); break;
        default: m_pending += s; break;
        }
        return 0;
    }

    // ---- inline content

    void beginInline() {
        // Resets every per-paragraph field. Paragraphs, headings and cells call this directly;
        // ensureInline calls it for implicit item text.
        m_inline.clear();
        m_inlinePlain.clear();
        m_pending.clear();
        m_inInline = true;
        m_implicit = false;
        m_onlyImage = true;
        m_imageCount = 0;
        m_lastImageUrl.clear();
        m_lastImageAlt.clear();
        m_spanDepth = 0;
        m_topChildren = 0;
        m_topLink = false;
        m_textAtTop = false;
        m_topLinkUrl.clear();
        m_footnoteLabel.clear();
        m_firstText = true;
    }

    // Text of a tight list item comes without a paragraph around it.
    void ensureInline() {
        if (m_inInline) return;
        beginInline();
        // Marked implicit, so the next block start or container end closes it through
        // closeImplicitParagraph.
        m_implicit = true;
    }
    void closeImplicitParagraph() {
        // Explicit paragraphs are ended by their own MD_BLOCK_P leave, not here.
        if (m_inInline && m_implicit) endParagraph();
    }

    void endParagraph() {
        flushText();
        // A paragraph whose only visible content is one image becomes an image block. Visible text
        // or a second image has already cleared m_onlyImage.
        if (m_onlyImage && m_inlinePlain.trimmed().isEmpty() && !m_lastImageUrl.isEmpty()) {
            MarkdownBlock b = newBlock(MarkdownBlock::Kind::Image);
            b.url = m_lastImageUrl;
            b.alt = m_lastImageAlt;
            b.plainText = b.alt;
            push(std::move(b));
        } else if (!m_footnoteLabel.isEmpty()) {
            MarkdownBlock b = newBlock(MarkdownBlock::Kind::Paragraph);
            // Footnotes are indented one level past their surroundings, capped at the document's
            // maximum depth, and carry their label as the marker.
            b.indent = std::min(b.indent + 1, MarkdownDocument::kMaxDepth);
            b.marker = QLatin1Char('[') + m_footnoteLabel + QLatin1Char(']');
            b.task = -1;
            b.html = m_inline;
            b.plainText = m_inlinePlain;
            m_pendingItem = false;
            // Kept apart here; run appends them after the other blocks.
            m_footnoteBlocks.append(std::move(b));
        } else {
            MarkdownBlock b = newBlock(MarkdownBlock::Kind::Paragraph);
            b.html = m_inline;
            b.plainText = m_inlinePlain;
            // Only a paragraph made of a single link gets that link's trimmed address as its URL.
            if (m_topChildren == 1 && m_topLink) b.url = m_topLinkUrl;
            push(std::move(b));
        }
        m_inInline = false;
        m_implicit = false;
    }

    // Plain text gathered since the last markup goes out escaped, with footnote references
    // ("[^label]" of a defined label) as superscripts. The parser hands text over in pieces
    // ("[", "^1", "]"), which is why it is gathered first.
    void flushText() {
        if (m_pending.isEmpty()) return;
        QStringView t = m_pending;
        // Only the first flush of a paragraph can start a footnote definition.
        if (m_firstText) {
            m_firstText = false;
            // A footnote definition (marked in prepareFootnotes): a paragraph at the top level
            // that starts with "[^label]:".
            if (m_lists.isEmpty() && m_quote == 0 && !m_implicit && m_inline.isEmpty() && t.startsWith(u"[^")) {
                const qsizetype close = t.indexOf(u']');
                // Example: for "[^1]: Note", close is 3 and ':' is at 4. With "1" a known label,
                // the text continues from " Note" with its leading spaces dropped.
                if (close > 2 && close + 1 < t.size() && t[close + 1] == u':' &&
                    m_footnoteLabels.contains(t.mid(2, close - 2).toString())) {
                    m_footnoteLabel = t.mid(2, close - 2).toString();
                    t = t.mid(close + 2);
                    while (!t.isEmpty() && t.front().isSpace()) t = t.mid(1);
                }
            }
        } 
        qsizetype from = 0;
        qsizetype i = 0;
        // The reference scan runs only when some label is defined. Each "[^label]" with a known
        // label becomes a superscript, with "[label]" as its plain text; anything else moves past
        // "[^" and stays text.
        while (!m_footnoteLabels.isEmpty() && (i = t.indexOf(u"[^", i)) >= 0) {
            qsizetype end = i + 2;
            while (end < t.size() && end - i - 2 <= kMaxFootnoteLabel && isFootnoteLabelChar(t[end].unicode())) ++end;
            if (end < t.size() && t[end] == u']' && end > i + 2 && m_footnoteLabels.contains(t.mid(i + 2, end - i - 2).toString())) {
                inlineText(t.mid(from, i - from));
                const QString label = t.mid(i + 2, end - i - 2).toString();
                inlineRaw(QStringLiteral("<sup>[%1]</sup>").arg(label), QLatin1Char('[') + label + QLatin1Char(']'));
                from = end + 1;
                i = end + 1;
            } else {
                i += 2;
            }
        }
        // Whatever follows the last reference goes out as ordinary text.
        inlineText(t.mid(from));
        m_pending.clear();
    }

    void endImage() {
        // Images are never fetched: inline ones show their alt text; a paragraph that holds only
        // an image becomes an image block that the view draws itself.
        const QString label = m_alt.isEmpty() ? QStringLiteral("图片") : m_alt;
        m_inline += QStringLiteral("<i>[%1]</i>").arg(escape(label));
        m_imageCount++;
        // An image block uses the source and alt text of the most recent image.
        m_lastImageUrl = m_imageUrl;
        m_lastImageAlt = m_alt;
        // A second image rules out an image block.
        if (m_imageCount > 1) m_onlyImage = false;
    }

    void inlineText(QStringView s) {
        if (s.isEmpty()) return;
        // The rich text gets the escaped form; the plain text keeps the original characters.
        m_inline += escape(s);
        m_inlinePlain += s;
        if (!s.trimmed().isEmpty()) m_onlyImage = false;
    }
    void inlineRaw(const QString& html, const QString& plain = QString()) {
        m_inline += html;
        m_inlinePlain += plain;
        // Markup with no plain counterpart, such as a bare tag, leaves m_onlyImage alone.
        if (!plain.trimmed().isEmpty()) m_onlyImage = false;
    }

    MarkdownBlock newBlock(MarkdownBlock::Kind kind) {
        MarkdownBlock b;
        b.kind = kind;
        // indent is the list nesting depth and quoteDepth the quote nesting, both capped at
        // kMaxDepth.
        b.indent = std::min(int(m_lists.size()), MarkdownDocument::kMaxDepth);
        b.quoteDepth = std::min(m_quote, MarkdownDocument::kMaxDepth);
        // The first block of a list item takes its marker and task state. push clears the pending
        // flag, so later blocks of the item do not repeat the marker.
        if (m_pendingItem) {
            b.marker = m_marker;
            b.task = m_task;
        }
        return b;
    }
    void push(MarkdownBlock b) {
        m_pendingItem = false;
        m_blocks.append(std::move(b));
    }
    QString uniqueSlug(const QString& base) {
        // Counts uses of each base slug: the first use stays bare and later ones get "-1", "-2"
        // and so on.
        const int n = m_slugs.value(base, 0);
        m_slugs.insert(base, n + 1);
        return n == 0 ? base : base + QLatin1Char('-') + QString::number(n);
    }

    const MarkdownStyle& m_style;
    const QSet<QString>& m_footnoteLabels;
    const std::atomic<bool>* m_cancel;
    QList<MarkdownBlock> m_blocks;
    QList<MarkdownBlock> m_footnoteBlocks;  // footnotes go after everything else
    QList<ListFrame> m_lists;
    int m_quote = 0;
    QString m_marker;
    int m_task = -1;
    // True from the start of a list item until its first block is pushed.
    bool m_pendingItem = false;
    int m_headingLevel = 1;

    // Code and raw HTML blocks.
    bool m_inRaw = false;
    MarkdownBlock::Kind m_rawKind = MarkdownBlock::Kind::Code;
    QString m_raw, m_codeLanguage;

    // Inline content of the current paragraph, heading or table cell.
    QString m_inline, m_inlinePlain, m_pending;
    bool m_inInline = false;
    bool m_implicit = false;
    // Cleared by the first flushText of a paragraph, the only flush that may read a footnote
    // definition.
    bool m_firstText = true;
    QString m_footnoteLabel;
    int m_spanDepth = 0;
    // Counts the top-level spans of the current paragraph, plus at most one for its top-level
    // text.
    int m_topChildren = 0;
    bool m_topLink = false;
    bool m_textAtTop = false;
    QString m_topLinkUrl;
    bool m_inCodeSpan = false;
    QString m_codeSpan;
    // One entry per open link span, telling whether it wrote an <a> tag.
    QList<bool> m_linkOpen;
    int m_linkDepth = 0;
    // Nesting depth of image spans; while it is above 0, all text goes to the alt text.
    int m_imageDepth = 0;
    QString m_alt, m_imageUrl, m_lastImageUrl, m_lastImageAlt;
    bool m_onlyImage = true;
    int m_imageCount = 0;

    MarkdownBlock m_table;
    QString m_tablePlain;
    int m_tableRow = -1;
    bool m_inHead = false;
    // Uses of each heading slug so far, for uniqueSlug.
    QHash<QString, int> m_slugs;
};

}  // namespace

QString MarkdownLink::openUrl() const {
    if (kind != MarkdownLinkKind::External) return {};
    if (address.startsWith(QLatin1String("//"))) return QStringLiteral("https:") + address;
    return address;
}

MarkdownLink classifyMarkdownLink(const QString& raw) {
    MarkdownLink link;
    const QString a = raw.trimmed();
    // The checks run in order, so "//host" is classed external before the single-slash relative
    // test can claim it.
    if (a.startsWith(QLatin1Char('#'))) link.kind = MarkdownLinkKind::Anchor;
    else if (a.startsWith(QLatin1String("//"))) link.kind = MarkdownLinkKind::External;
    else if (a.startsWith(QLatin1Char('/')) || a.startsWith(QLatin1String("./")) || a.startsWith(QLatin1String("../")))
        link.kind = MarkdownLinkKind::Relative;
    else if (startsWithCi(a, "http:") || startsWithCi(a, "https:") || startsWithCi(a, "mailto:") || startsWithCi(a, "tel:"))
        link.kind = MarkdownLinkKind::External;
    // When no prefix matched and the kind is still Removed, the link goes back without an address.
    // Bare names such as "page.md" and other schemes end here.
    if (link.kind == MarkdownLinkKind::Removed) return link;
    link.address = a;
    // Web addresses open in a new window; mailto and tel links do not.
    link.newWindow = a.startsWith(QLatin1String("//")) || startsWithCi(a, "http:") || startsWithCi(a, "https:");
    return link;
}

// The light style keeps the struct's default colours; dark overrides the link, code and muted
// colours.
MarkdownStyle MarkdownStyle::light() { return MarkdownStyle{}; }

MarkdownStyle MarkdownStyle::dark() {
    MarkdownStyle s;
    s.link = QColor(0x60, 0xa5, 0xfa);
    s.codeBackground = QColor(0x27, 0x34, 0x49);
    s.codeText = QColor(0xf9, 0xfa, 0xfb);
    s.mutedText = QColor(0xcb, 0xd5, 0xe1);
    return s;
}

MarkdownDocument MarkdownDocument::parse(const QString& markdown, const MarkdownStyle& style,
                                         const std::atomic<bool>* cancel) {
    QSet<QString> footnotes;
    // The footnote pre-pass works on the same UTF-8 bytes md4c will parse and fills the label set
    // the Builder reads.
    const QByteArray utf8 = prepareFootnotes(markdown.toUtf8(), &footnotes);
    Builder builder(style, footnotes, cancel);
    MarkdownDocument doc;
    const bool ok = builder.run(utf8);
    // Counted as cancelled only when the parse failed and the flag is set; the partial blocks are
    // kept either way.
    doc.m_cancelled = !ok && cancel && cancel->load();
    doc.m_blocks = builder.takeBlocks();
    return doc;
}

int MarkdownDocument::blockForAnchor(const QString& anchor) const {
    // A leading "#" is dropped, and both the given text and its percent-decoded form are compared,
    // so a percent-encoded link to a non-ASCII heading still finds that heading's slug.
    const QString a = anchor.startsWith(QLatin1Char('#')) ? anchor.mid(1) : anchor;
    const QString decoded = QUrl::fromPercentEncoding(a.toUtf8());
    // The first matching heading in document order wins; -1 when none matches.
    for (qsizetype i = 0; i < m_blocks.size(); ++i)
        if (m_blocks[i].kind == MarkdownBlock::Kind::Heading && (m_blocks[i].anchor == a || m_blocks[i].anchor == decoded))
            return int(i);
    return -1;
}

QString MarkdownDocument::plainText() const {
    QStringList parts;
    for (const MarkdownBlock& b : m_blocks) parts.append(b.plainText);
    // The plain texts of all blocks joined by single newlines, with footnotes last as in the block
    // list.
    return parts.join(QLatin1Char('\n'));
}

QString MarkdownDocument::slug(const QString& headingText) {
    QString out;
    // Example: "Hello, World!" becomes "hello-world". Letters, digits, "-" and "_" are kept, each
    // space becomes "-" and everything else is dropped, so an all-punctuation heading gives an
    // empty slug.
    for (QChar c : headingText.trimmed().toLower()) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')) out += c;
        else if (c == QLatin1Char(' ')) out += QLatin1Char('-');
    }
    return out;
}

}  // namespace lumova::preview
