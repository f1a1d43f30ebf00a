/*
 * Serves the shown text to Qt views as a flat list model, one row per TextRows entry. A row's text
 * is sliced from m_text by its start and length only when asked for. Highlight spans cover the
 * whole text and are clipped to the asked-for row at query time. Spans and search matches are set
 * after construction, and each setter emits dataChanged for its own role only, so views refresh
 * just that data.
 */
#include "TextLineModel.h"

namespace lumova::preview {

TextLineModel::TextLineModel(QString text, TextRows rows, QObject* parent)
    : QAbstractListModel(parent), m_text(std::move(text)), m_rows(std::move(rows)) {}

int TextLineModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : count();
}

QStringView TextLineModel::rowText(int row) const {
    if (row < 0 || row >= count()) return {};
    const TextRows::Row& r = m_rows.rows[size_t(row)];
    // Returns a view into m_text, so it stays valid only while the model lives.
    return QStringView(m_text).sliced(r.start, r.length);
}

HighlightSpans TextLineModel::spansForRow(int row) const {
    HighlightSpans out;
    const TextRows::Row& r = m_rows.rows[size_t(row)];
    const qsizetype end = r.start + r.length;
    // Binary search for the first span ending after the row's start; it relies on spans being
    // sorted and not overlapping.
    auto it = std::lower_bound(m_spans.cbegin(), m_spans.cend(), r.start,
                               [](const HighlightSpan& s, qsizetype v) { return s.start + s.length <= v; });
    for (; it != m_spans.cend() && it->start < end; ++it) {
        // Clips the span to the row and makes it row-relative: a span at 1990 of length 20 on a
        // row starting at 2000 of length 2000 gives {0, 10}.
        const qsizetype a = std::max(it->start, r.start), b = std::min(it->start + it->length, end);
        if (b > a) out.append(HighlightSpan{a - r.start, b - a, it->kind});
    }
    return out;
}

QVariant TextLineModel::data(const QModelIndex& index, int role) const {
    const int row = index.row();
    if (!index.isValid() || row < 0 || row >= count()) return {};
    const TextRows::Row& r = m_rows.rows[size_t(row)];
    switch (role) {
    // Continuation rows show no number, so a long line split over several rows is numbered once.
    case LineNumberRole: return r.continuation ? QString() : QString::number(r.line);
    case Qt::DisplayRole:
    case TextRole: return rowText(row).toString();
    case SpansRole: return QVariant::fromValue(spansForRow(row));
    case MatchesRole: return QVariant::fromValue(m_matches.value(row));
    case ContinuationRole: return r.continuation;
    default: return {};
    }
}

QHash<int, QByteArray> TextLineModel::roleNames() const {
    return {{LineNumberRole, "lineNumber"}, {TextRole, "lineText"}, {SpansRole, "spans"},
            {MatchesRole, "matches"}, {ContinuationRole, "continuation"}};
}

void TextLineModel::setSpans(HighlightSpans spans) {
    m_spans = std::move(spans);
    // Spans cover the whole text, so any row's SpansRole may have changed.
    if (count() > 0) emit dataChanged(index(0), index(count() - 1), {SpansRole});
}

void TextLineModel::setMatches(QHash<int, QList<QPoint>> matches) {
    const QHash<int, QList<QPoint>> old = std::exchange(m_matches, std::move(matches));
    // Rows that had matches and now have none are signalled too, otherwise they would keep drawing
    // the old highlights.
    for (auto it = old.cbegin(); it != old.cend(); ++it)
        if (!m_matches.contains(it.key())) emit dataChanged(index(it.key()), index(it.key()), {MatchesRole});
    for (auto it = m_matches.cbegin(); it != m_matches.cend(); ++it)
        emit dataChanged(index(it.key()), index(it.key()), {MatchesRole});
}

}  // namespace lumova::preview
