#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace lumova::preview {

// What a Markdown link may do. The address is trimmed first; only the listed kinds keep it.
enum class MarkdownLinkKind {
    Removed,   // any other scheme (javascript:, data:, file:, …): shown as text, no address
    Anchor,    // "#…": a place inside the same document
    Relative,  // "/…", "./…", "../…": kept as an address but never passed to the system
    External,  // http:, https:, mailto:, tel: (case-insensitive), and "//host/…"
};
struct MarkdownLink {
    MarkdownLinkKind kind = MarkdownLinkKind::Removed;
    QString address;        // trimmed; empty when removed
    bool newWindow = false; // http:, https: and "//": opened outside, without a referrer
    // The URL to hand to the system for External links ("//host/x" becomes "https://host/x").
    QString openUrl() const;
};
MarkdownLink classifyMarkdownLink(const QString& address);

// Colours baked into the inline rich text.
struct MarkdownStyle {
    QColor link = QColor(0x25, 0x63, 0xeb);
    QColor codeBackground = QColor(0xf1, 0xf5, 0xf9);
    QColor codeText = QColor(0x0f, 0x17, 0x2a);
    QColor mutedText = QColor(0x47, 0x55, 0x69);
    // In-app addresses the embedding view handles itself (none by default): links to an address
    // this accepts are kept as written, in addition to those classifyMarkdownLink keeps.
    std::function<bool(const QString& address)> inAppLink;
    static MarkdownStyle light();
    static MarkdownStyle dark();
};

// One block of a Markdown document, self-contained so that a list view can draw it alone.
// Lists and quotes are flattened: a block carries its list nesting (`indent`), its quote depth
// and, for the first block of a list item, the item's marker.
struct MarkdownBlock {
    enum class Kind { Paragraph, Heading, Code, Table, Rule, Image, Html };
    Kind kind = Kind::Paragraph;
    QString html;       // Paragraph, Heading: inline content as Qt rich text (escaped)
    int level = 0;      // Heading: 1…6
    QString anchor;     // Heading: the slug "#…" links point at
    int indent = 0;     // list nesting of the block (0: not in a list)
    int quoteDepth = 0;
    QString marker;     // "•", "3.", "[1]" on the first block of a list item or footnote
    int task = -1;      // -1: no task; 0: open; 1: done
    QString text;       // Code, Html: the raw text (one trailing line break removed)
    QString language;   // Code: the first word of the fence info ("" when none)
    // Table: cells as rich text, row by row; the first `headerRows` rows are the header.
    QList<QStringList> rows;
    QList<Qt::Alignment> alignments;
    int headerRows = 0;
    QString url, alt;   // Image (a paragraph holding only an image): address and alt text;
                        // Paragraph holding nothing but one link: its address (trimmed)
    QString plainText;  // the block's text without markup (search, copy, print)
};

// Markdown (CommonMark with the GitHub extensions: tables, strikethrough, literal autolinks,
// task lists, footnotes) converted to blocks. md4c does the parsing (linear in the input, no
// recursion); its enter/leave events are folded into the flat block list here. Raw HTML is kept
// as text. Links follow classifyMarkdownLink; images are never loaded here. List and quote depths
// are reported up to kMaxDepth (deeper content stays, drawn at that depth).
//
// Safe to call from any thread. When `cancel` becomes true the parse stops early and the
// document is marked cancelled (its blocks are then incomplete and should be dropped).
class MarkdownDocument {
public:
    static constexpr int kMaxDepth = 8;

    static MarkdownDocument parse(const QString& markdown, const MarkdownStyle& style = {},
                                  const std::atomic<bool>* cancel = nullptr);
    bool cancelled() const { return m_cancelled; }
    const QList<MarkdownBlock>& blocks() const { return m_blocks; }
    // Index of the heading whose anchor is `anchor` (with or without "#"), or -1.
    int blockForAnchor(const QString& anchor) const;
    // The whole document as plain text, block by block.
    QString plainText() const;
    // A GitHub-style heading slug: lower case, punctuation dropped, spaces as "-".
    static QString slug(const QString& headingText);

private:
    QList<MarkdownBlock> m_blocks;
    bool m_cancelled = false;
};

}  // namespace lumova::preview
