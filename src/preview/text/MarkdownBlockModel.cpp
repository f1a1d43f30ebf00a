/*
 * Exposes a parsed MarkdownDocument as a flat list model, one row per block, with each block field
 * under its own role for the view's delegates. setMatches stores search matches per row as points.
 * While a row has matches, its rich text is replaced by its plain text passed through
 * highlightedHtml in the match colour. Table blocks are rendered to Qt rich text with the border
 * and header colours given at construction.
 */
#include "MarkdownBlockModel.h"

#include "preview/engine/TextSearch.h"

namespace lumova::preview {

QString markdownKindName(MarkdownBlock::Kind kind) {
    // Every Kind value has a case; the empty string after the switch is reached only for a value
    // outside the enum.
    switch (kind) {
    case MarkdownBlock::Kind::Paragraph: return QStringLiteral("paragraph");
    case MarkdownBlock::Kind::Heading: return QStringLiteral("heading");
    case MarkdownBlock::Kind::Code: return QStringLiteral("code");
    case MarkdownBlock::Kind::Table: return QStringLiteral("table");
    case MarkdownBlock::Kind::Rule: return QStringLiteral("rule");
    case MarkdownBlock::Kind::Image: return QStringLiteral("image");
    case MarkdownBlock::Kind::Html: return QStringLiteral("html");
    }
    return {};
}

MarkdownBlockModel::MarkdownBlockModel(MarkdownDocument doc, QColor matchColor, QColor borderColor,
                                       QColor headerBackground, QObject* parent)
    : QAbstractListModel(parent), m_doc(std::move(doc)), m_matchColor(matchColor),
      m_border(borderColor), m_headerBackground(headerBackground) {}

int MarkdownBlockModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : count();
}

QString markdownTableHtml(const MarkdownBlock& b, const QColor& border, const QColor& headerBackground) {
    QString html = QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"7\" style=\"border-collapse:collapse;border-color:%1\">").arg(border.name());
    for (qsizetype r = 0; r < b.rows.size(); ++r) {
        // Rows before headerRows become <th> cells on the header background; every later row uses
        // <td>.
        const bool header = r < b.headerRows;
        html += QStringLiteral("<tr>");
        for (qsizetype c = 0; c < b.rows[r].size(); ++c) {
            // The alignment list holds one entry per column of the first row. A column past that
            // list, such as an extra cell in a longer row, defaults to left.
            const Qt::Alignment a = b.alignments.value(c, Qt::AlignLeft);
            const char* align = a == Qt::AlignHCenter ? "center" : a == Qt::AlignRight ? "right" : "left";
            // The multi-argument arg() substitutes in one pass, so a "%1" inside a cell is not
            // replaced again. Cell contents are inserted as the rich text built for them, without
            // further escaping.
            html += header ? QStringLiteral("<th align=\"%1\" bgcolor=\"%2\">%3</th>").arg(QLatin1String(align), headerBackground.name(), b.rows[r][c])
                           : QStringLiteral("<td align=\"%1\">%2</td>").arg(QLatin1String(align), b.rows[r][c]);
        }
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

QString MarkdownBlockModel::tableHtml(const MarkdownBlock& b) const {
    return markdownTableHtml(b, m_border, m_headerBackground);
}

QVariant MarkdownBlockModel::data(const QModelIndex& index, int role) const {
    const int row = index.row();
    // Out-of-range rows, including the -1 row of an invalid index, give an empty variant.
    if (!index.isValid() || row < 0 || row >= count()) return {};
    const MarkdownBlock& b = m_doc.blocks()[row];
    // The points stored for this row, or an empty list when it has none.
    const auto matches = m_matches.value(row);
    switch (role) {
    case KindRole: return markdownKindName(b.kind);
    case Qt::DisplayRole:
    case HtmlRole: {
        // Code blocks keep their rich text even while they have matches.
        if (matches.isEmpty() || b.kind == MarkdownBlock::Kind::Code) return b.html;
        // While a search shows matches here, the block is drawn from its plain text.
        QList<TextMatch> own;
        // Each point becomes a TextMatch for this row built from its x and y, the form
        // highlightedHtml takes.
        for (const QPoint& p : matches) own.append(TextMatch{row, p.x(), p.y()});
        return highlightedHtml(b.plainText, own, m_matchColor);
    }
    case LevelRole: return b.level;
    case IndentRole: return b.indent;
    case QuoteDepthRole: return b.quoteDepth;
    case MarkerRole: return b.marker;
    case TaskRole: return b.task;
    case CodeRole: return b.text;
    case LanguageRole: return b.language;
    case TableHtmlRole: {
        if (matches.isEmpty()) return tableHtml(b);
        QList<TextMatch> own;
        for (const QPoint& p : matches) own.append(TextMatch{row, p.x(), p.y()});
        // A table's plain text separates cells with tabs and rows with newlines; <pre> keeps that
        // layout while the matches are drawn.
        return QStringLiteral("<pre>%1</pre>").arg(highlightedHtml(b.plainText, own, m_matchColor));
    }
    case UrlRole: return b.url;
    case AltRole: return b.alt;
    case MatchesRole: return QVariant::fromValue(matches);
    case AnchorRole: return b.anchor;
    default: return {};
    }
}

QHash<int, QByteArray> MarkdownBlockModel::roleNames() const {
    return {{KindRole, "kind"}, {HtmlRole, "html"}, {LevelRole, "level"}, {IndentRole, "indent"},
            {QuoteDepthRole, "quoteDepth"}, {MarkerRole, "marker"}, {TaskRole, "task"},
            {CodeRole, "code"}, {LanguageRole, "language"}, {TableHtmlRole, "tableHtml"},
            {UrlRole, "url"}, {AltRole, "alt"}, {MatchesRole, "matches"}, {AnchorRole, "anchor"}};
}

void MarkdownBlockModel::setMatches(QHash<int, QList<QPoint>> matches) {
    // Rows are collected from both the old and the new sets so that rows losing all their matches
    // are repainted too. A row present in both sets is signalled once.
    const auto old = std::exchange(m_matches, std::move(matches));
    QSet<int> touched;
    for (auto it = old.cbegin(); it != old.cend(); ++it) touched.insert(it.key());
    for (auto it = m_matches.cbegin(); it != m_matches.cend(); ++it) touched.insert(it.key());
    for (int r : touched) emit dataChanged(index(r), index(r));
}

}  // namespace lumova::preview
