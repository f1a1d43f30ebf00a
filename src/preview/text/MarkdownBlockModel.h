#pragma once

#include "MarkdownDocument.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QPoint>

namespace lumova::preview {

// Rich text of a table block (Qt's HTML subset) with the given border and header colours.
QString markdownTableHtml(const MarkdownBlock& block, const QColor& border, const QColor& headerBackground);

// The blocks of a Markdown document for a list view (one delegate per block kind). Search
// matches are drawn over a block's plain text while they are shown.
class MarkdownBlockModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count CONSTANT)
public:
    enum Role {
        KindRole = Qt::UserRole + 1, HtmlRole, LevelRole, IndentRole, QuoteDepthRole, MarkerRole,
        TaskRole, CodeRole, LanguageRole, TableHtmlRole, UrlRole, AltRole, MatchesRole, AnchorRole
    };

    MarkdownBlockModel(MarkdownDocument doc, QColor matchColor, QColor borderColor,
                       QColor headerBackground, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_doc.blocks().size()); }

    const MarkdownDocument& document() const { return m_doc; }
    void setMatches(QHash<int, QList<QPoint>> matches);
    // A table block in this model's colours.
    QString tableHtml(const MarkdownBlock& block) const;

private:
    MarkdownDocument m_doc;
    QHash<int, QList<QPoint>> m_matches;
    QColor m_matchColor, m_border, m_headerBackground;
};

QString markdownKindName(MarkdownBlock::Kind kind);

}  // namespace lumova::preview
