#include "MarkdownDocument.h"

#include <QHash>
#include <QUrl>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cstring>
#include <mutex>

namespace lumova::preview {

namespace {

QString escape(QStringView s) {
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

QString fromUtf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

bool startsWithCi(const QString& s, const char* prefix) {
    return s.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

const char* typeString(cmark_node* node) {
    const char* t = cmark_node_get_type_string(node);
    return t ? t : "";
}

// Builds the flattened block list while the iterator walks the tree.
class Builder {
public:
    explicit Builder(const MarkdownStyle& style) : m_style(style) {}

    QList<MarkdownBlock> run(cmark_node* root) {
        cmark_iter* iter = cmark_iter_new(root);
        cmark_event_type ev;
        while ((ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
            cmark_node* node = cmark_iter_get_node(iter);
            if (ev == CMARK_EVENT_ENTER) enter(node);
            else exit(node);
        }
        cmark_iter_free(iter);
        return m_blocks;
    }

private:
    struct ListFrame {
        bool ordered = false;
        int next = 1;
        bool paren = false;
    };

    void enter(cmark_node* node) {
        const cmark_node_type type = cmark_node_get_type(node);
        const char* ts = typeString(node);
        if (m_imageDepth > 0) {  // inside an image: only its alt text counts
            if (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE) m_alt += fromUtf8(cmark_node_get_literal(node));
            if (type == CMARK_NODE_IMAGE) ++m_imageDepth;
            return;
        }
        switch (type) {
        case CMARK_NODE_BLOCK_QUOTE: ++m_quote; return;
        case CMARK_NODE_LIST: {
            ListFrame f;
            f.ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
            f.next = cmark_node_get_list_start(node);
            f.paren = cmark_node_get_list_delim(node) == CMARK_PAREN_DELIM;
            m_lists.append(f);
            return;
        }
        case CMARK_NODE_ITEM: {
            if (m_lists.isEmpty()) return;
            ListFrame& f = m_lists.last();
            if (f.ordered) m_marker = QString::number(f.next++) + (f.paren ? QStringLiteral(")") : QStringLiteral("."));
            else m_marker = m_lists.size() % 3 == 1 ? QStringLiteral("•") : m_lists.size() % 3 == 2 ? QStringLiteral("◦") : QStringLiteral("▪");
            m_task = std::strcmp(ts, "tasklist") == 0 ? (cmark_gfm_extensions_get_tasklist_item_checked(node) ? 1 : 0) : -1;
            m_pendingItem = true;
            return;
        }
        case CMARK_NODE_FOOTNOTE_DEFINITION:
            m_marker = QLatin1Char('[') + fromUtf8(cmark_node_get_literal(node)) + QLatin1Char(']');
            m_task = -1;
            m_pendingItem = true;
            ++m_footnote;
            return;
        case CMARK_NODE_PARAGRAPH:
        case CMARK_NODE_HEADING:
            beginInline();
            return;
        case CMARK_NODE_CODE_BLOCK: {
            MarkdownBlock b = newBlock(MarkdownBlock::Kind::Code);
            b.text = fromUtf8(cmark_node_get_literal(node));
            if (b.text.endsWith(QLatin1Char('\n'))) b.text.chop(1);
            const QString info = fromUtf8(cmark_node_get_fence_info(node)).trimmed();
            b.language = info.section(QLatin1Char(' '), 0, 0);
            b.plainText = b.text;
            push(std::move(b));
            return;
        }
        case CMARK_NODE_HTML_BLOCK: {
            MarkdownBlock b = newBlock(MarkdownBlock::Kind::Html);
            b.text = fromUtf8(cmark_node_get_literal(node));
            if (b.text.endsWith(QLatin1Char('\n'))) b.text.chop(1);
            b.plainText = b.text;
            push(std::move(b));
            return;
        }
        case CMARK_NODE_THEMATIC_BREAK: push(newBlock(MarkdownBlock::Kind::Rule)); return;
        case CMARK_NODE_TEXT: inlineText(fromUtf8(cmark_node_get_literal(node))); return;
        case CMARK_NODE_HTML_INLINE: inlineText(fromUtf8(cmark_node_get_literal(node))); return;
        case CMARK_NODE_SOFTBREAK: inlineRaw(QStringLiteral(" "), QStringLiteral(" ")); return;
        case CMARK_NODE_LINEBREAK: inlineRaw(QStringLiteral("<br/>"), QStringLiteral("\n")); return;
        case CMARK_NODE_CODE: {
            const QString code = fromUtf8(cmark_node_get_literal(node));
            inlineRaw(QStringLiteral("<span style=\"font-family:monospace;background-color:%1;color:%2\">&nbsp;%3&nbsp;</span>")
                          .arg(m_style.codeBackground.name(), m_style.codeText.name(), escape(code)),
                      code);
            return;
        }
        case CMARK_NODE_EMPH: inlineRaw(QStringLiteral("<i>")); return;
        case CMARK_NODE_STRONG: inlineRaw(QStringLiteral("<b>")); return;
        case CMARK_NODE_LINK: {
            MarkdownLink link = classifyMarkdownLink(fromUtf8(cmark_node_get_url(node)));
            if (link.kind == MarkdownLinkKind::Removed && m_style.inAppLink) {
                const QString address = fromUtf8(cmark_node_get_url(node)).trimmed();
                if (m_style.inAppLink(address)) link.address = address;
            }
            const bool open = !link.address.isEmpty() && m_linkDepth == 0;
            m_linkOpen.append(open);
            if (open) {
                ++m_linkDepth;
                inlineRaw(QStringLiteral("<a href=\"%1\" style=\"color:%2\">").arg(escape(link.address), m_style.link.name()));
            }
            return;
        }
        case CMARK_NODE_IMAGE:
            m_imageDepth = 1;
            m_alt.clear();
            m_imageUrl = fromUtf8(cmark_node_get_url(node));
            return;
        case CMARK_NODE_FOOTNOTE_REFERENCE:
            inlineRaw(QStringLiteral("<sup>[%1]</sup>").arg(escape(fromUtf8(cmark_node_get_literal(node)))),
                      QLatin1Char('[') + fromUtf8(cmark_node_get_literal(node)) + QLatin1Char(']'));
            return;
        default: break;
        }
        if (std::strcmp(ts, "strikethrough") == 0) inlineRaw(QStringLiteral("<s>"));
        else if (std::strcmp(ts, "table") == 0) beginTable(node);
        else if (std::strcmp(ts, "table_row") == 0 || std::strcmp(ts, "table_header") == 0) {
            m_table.rows.append(QStringList());
            if (cmark_gfm_extensions_get_table_row_is_header(node)) m_table.headerRows = int(m_table.rows.size());
        } else if (std::strcmp(ts, "table_cell") == 0) beginInline();
    }

    void exit(cmark_node* node) {
        const cmark_node_type type = cmark_node_get_type(node);
        const char* ts = typeString(node);
        if (m_imageDepth > 0) {
            if (type == CMARK_NODE_IMAGE && --m_imageDepth == 0) endImage(node);
            return;
        }
        switch (type) {
        case CMARK_NODE_BLOCK_QUOTE: --m_quote; return;
        case CMARK_NODE_LIST:
            if (!m_lists.isEmpty()) m_lists.removeLast();
            return;
        case CMARK_NODE_ITEM:
        case CMARK_NODE_FOOTNOTE_DEFINITION:
            if (m_pendingItem) {  // an empty item still shows its marker
                MarkdownBlock b = newBlock(MarkdownBlock::Kind::Paragraph);
                push(std::move(b));
            }
            if (type == CMARK_NODE_FOOTNOTE_DEFINITION) --m_footnote;
            return;
        case CMARK_NODE_PARAGRAPH: {
            if (m_onlyImage && m_inlinePlain.trimmed().isEmpty() && !m_lastImageUrl.isEmpty()) {
                MarkdownBlock b = newBlock(MarkdownBlock::Kind::Image);
                b.url = m_lastImageUrl;
                b.alt = m_lastImageAlt;
                b.plainText = b.alt;
                push(std::move(b));
            } else {
                MarkdownBlock b = newBlock(MarkdownBlock::Kind::Paragraph);
                b.html = m_inline;
                b.plainText = m_inlinePlain;
                cmark_node* only = cmark_node_first_child(node);
                if (only && only == cmark_node_last_child(node) && cmark_node_get_type(only) == CMARK_NODE_LINK)
                    b.url = fromUtf8(cmark_node_get_url(only)).trimmed();
                push(std::move(b));
            }
            m_inInline = false;
            return;
        }
        case CMARK_NODE_HEADING: {
            MarkdownBlock b = newBlock(MarkdownBlock::Kind::Heading);
            b.level = std::clamp(cmark_node_get_heading_level(node), 1, 6);
            b.html = m_inline;
            b.plainText = m_inlinePlain;
            b.anchor = uniqueSlug(MarkdownDocument::slug(m_inlinePlain));
            push(std::move(b));
            m_inInline = false;
            return;
        }
        case CMARK_NODE_EMPH: inlineRaw(QStringLiteral("</i>")); return;
        case CMARK_NODE_STRONG: inlineRaw(QStringLiteral("</b>")); return;
        case CMARK_NODE_LINK:
            if (!m_linkOpen.isEmpty() && m_linkOpen.takeLast()) {
                --m_linkDepth;
                inlineRaw(QStringLiteral("</a>"));
            }
            return;
        default: break;
        }
        if (std::strcmp(ts, "strikethrough") == 0) inlineRaw(QStringLiteral("</s>"));
        else if (std::strcmp(ts, "table_cell") == 0) {
            if (!m_table.rows.isEmpty()) m_table.rows.last().append(m_inline);
            m_tablePlain += m_inlinePlain + QLatin1Char('\t');
            m_inInline = false;
        } else if (std::strcmp(ts, "table_row") == 0 || std::strcmp(ts, "table_header") == 0) {
            m_tablePlain += QLatin1Char('\n');
        } else if (std::strcmp(ts, "table") == 0) {
            MarkdownBlock b = m_table;
            b.plainText = m_tablePlain.trimmed();
            push(std::move(b));
            m_inTable = false;
        }
    }

    void beginTable(cmark_node* node) {
        m_table = newBlock(MarkdownBlock::Kind::Table);
        m_tablePlain.clear();
        m_inTable = true;
        const int columns = cmark_gfm_extensions_get_table_columns(node);
        const uint8_t* aligns = cmark_gfm_extensions_get_table_alignments(node);
        for (int i = 0; i < columns; ++i) {
            const char a = aligns ? char(aligns[i]) : 0;
            m_table.alignments.append(a == 'c' ? Qt::AlignHCenter : a == 'r' ? Qt::AlignRight : Qt::AlignLeft);
        }
    }

    void endImage(cmark_node*) {
        if (!m_inInline) return;
        // Images are never fetched: inline ones show their alt text; a paragraph that holds only
        // an image becomes an image block that the view shows as a placeholder.
        const QString label = m_alt.isEmpty() ? QStringLiteral("图片") : m_alt;
        m_inline += QStringLiteral("<i>[%1]</i>").arg(escape(label));
        m_imageCount++;
        m_lastImageUrl = m_imageUrl;
        m_lastImageAlt = m_alt;
        if (m_imageCount > 1) m_onlyImage = false;
    }

    void beginInline() {
        m_inline.clear();
        m_inlinePlain.clear();
        m_inInline = true;
        m_onlyImage = true;
        m_imageCount = 0;
        m_lastImageUrl.clear();
        m_lastImageAlt.clear();
    }
    void inlineText(const QString& s) {
        m_inline += escape(s);
        m_inlinePlain += s;
        if (!s.trimmed().isEmpty()) m_onlyImage = false;
    }
    void inlineRaw(const QString& html, const QString& plain = QString()) {
        m_inline += html;
        m_inlinePlain += plain;
        if (!plain.trimmed().isEmpty()) m_onlyImage = false;
    }

    MarkdownBlock newBlock(MarkdownBlock::Kind kind) {
        MarkdownBlock b;
        b.kind = kind;
        b.indent = int(m_lists.size()) + m_footnote;
        b.quoteDepth = m_quote;
        if (m_pendingItem) {
            b.marker = m_marker;
            b.task = m_task;
        }
        return b;
    }
    void push(MarkdownBlock b) {
        if (m_pendingItem) m_pendingItem = false;
        m_blocks.append(std::move(b));
    }
    QString uniqueSlug(const QString& base) {
        const int n = m_slugs.value(base, 0);
        m_slugs.insert(base, n + 1);
        return n == 0 ? base : base + QLatin1Char('-') + QString::number(n);
    }

    const MarkdownStyle& m_style;
    QList<MarkdownBlock> m_blocks;
    QList<ListFrame> m_lists;
    int m_quote = 0;
    int m_footnote = 0;
    QString m_marker;
    int m_task = -1;
    bool m_pendingItem = false;
    QString m_inline, m_inlinePlain;
    bool m_inInline = false;
    QList<bool> m_linkOpen;
    int m_linkDepth = 0;
    int m_imageDepth = 0;
    QString m_alt, m_imageUrl, m_lastImageUrl, m_lastImageAlt;
    bool m_onlyImage = true;
    int m_imageCount = 0;
    MarkdownBlock m_table;
    QString m_tablePlain;
    bool m_inTable = false;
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
    if (a.startsWith(QLatin1Char('#'))) link.kind = MarkdownLinkKind::Anchor;
    else if (a.startsWith(QLatin1String("//"))) link.kind = MarkdownLinkKind::External;
    else if (a.startsWith(QLatin1Char('/')) || a.startsWith(QLatin1String("./")) || a.startsWith(QLatin1String("../")))
        link.kind = MarkdownLinkKind::Relative;
    else if (startsWithCi(a, "http:") || startsWithCi(a, "https:") || startsWithCi(a, "mailto:") || startsWithCi(a, "tel:"))
        link.kind = MarkdownLinkKind::External;
    if (link.kind == MarkdownLinkKind::Removed) return link;
    link.address = a;
    link.newWindow = a.startsWith(QLatin1String("//")) || startsWithCi(a, "http:") || startsWithCi(a, "https:");
    return link;
}

MarkdownStyle MarkdownStyle::light() { return MarkdownStyle{}; }

MarkdownStyle MarkdownStyle::dark() {
    MarkdownStyle s;
    s.link = QColor(0x60, 0xa5, 0xfa);
    s.codeBackground = QColor(0x27, 0x34, 0x49);
    s.codeText = QColor(0xf9, 0xfa, 0xfb);
    s.mutedText = QColor(0xcb, 0xd5, 0xe1);
    return s;
}

MarkdownDocument MarkdownDocument::parse(const QString& markdown, const MarkdownStyle& style) {
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });

    // Raw HTML stays text: the tree keeps it as literal nodes and the builder escapes them.
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_FOOTNOTES | CMARK_OPT_VALIDATE_UTF8);
    for (const char* name : {"table", "strikethrough", "autolink", "tasklist"})
        if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, ext);
    const QByteArray utf8 = markdown.toUtf8();
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    cmark_node* root = cmark_parser_finish(parser);
    MarkdownDocument doc;
    if (root) {
        doc.m_blocks = Builder(style).run(root);
        cmark_node_free(root);
    }
    cmark_parser_free(parser);
    return doc;
}

int MarkdownDocument::blockForAnchor(const QString& anchor) const {
    const QString a = anchor.startsWith(QLatin1Char('#')) ? anchor.mid(1) : anchor;
    const QString decoded = QUrl::fromPercentEncoding(a.toUtf8());
    for (qsizetype i = 0; i < m_blocks.size(); ++i)
        if (m_blocks[i].kind == MarkdownBlock::Kind::Heading && (m_blocks[i].anchor == a || m_blocks[i].anchor == decoded))
            return int(i);
    return -1;
}

QString MarkdownDocument::plainText() const {
    QStringList parts;
    for (const MarkdownBlock& b : m_blocks) parts.append(b.plainText);
    return parts.join(QLatin1Char('\n'));
}

QString MarkdownDocument::slug(const QString& headingText) {
    QString out;
    for (QChar c : headingText.trimmed().toLower()) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')) out += c;
        else if (c == QLatin1Char(' ')) out += QLatin1Char('-');
    }
    return out;
}

}  // namespace lumova::preview
