#pragma once

#include "Highlighter.h"
#include "TextLines.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPoint>

namespace lumova::preview {

// The rows of the text view (see TextRows) with their highlight spans and search matches. Row
// data is sliced from the shown text on demand, so the model costs a few bytes per row.
class TextLineModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count CONSTANT)
public:
    enum Role { LineNumberRole = Qt::UserRole + 1, TextRole, SpansRole, MatchesRole, ContinuationRole };

    TextLineModel(QString text, TextRows rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rows.rows.size()); }

    const QString& text() const { return m_text; }
    const TextRows& rows() const { return m_rows; }
    QStringView rowText(int row) const;
    // Highlight spans over the whole shown text (sorted, as the highlighter gives them).
    void setSpans(HighlightSpans spans);
    const HighlightSpans& spans() const { return m_spans; }
    // Matches per row as (start, length) points; rows not listed have none.
    void setMatches(QHash<int, QList<QPoint>> matches);

private:
    HighlightSpans spansForRow(int row) const;
    QString m_text;
    TextRows m_rows;
    HighlightSpans m_spans;
    QHash<int, QList<QPoint>> m_matches;
};

}  // namespace lumova::preview
