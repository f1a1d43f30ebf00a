/*
 * Finds every case-insensitive, non-overlapping occurrence of a trimmed query in a sequence of
 * text segments. Both public overloads hand one template a segment count and a getter, so a
 * SearchableText and a plain string list share the same rule. Each match carries the segment
 * index, the offset and the query's length, ordered by segment and then by offset.
 */
#include "TextSearch.h"

namespace lumova::preview {
namespace {

bool isBlank(const QString& text) {
    for (const QChar c : text)
        if (!c.isSpace()) return false;
    return true;
}

template <typename SegmentAt>
QList<TextMatch> findMatches(int count, SegmentAt segmentAt, const QString& rawQuery) {
    const QString query = rawQuery.trimmed();
    QList<TextMatch> matches;
    if (query.isEmpty()) return matches;
    for (int i = 0; i < count; ++i) {
        const QString segment = segmentAt(i);
        if (segment.size() < query.size() || isBlank(segment)) continue;
        qsizetype from = 0;
        while (true) {
            const qsizetype at = segment.indexOf(query, from, Qt::CaseInsensitive);
            if (at < 0) break;
            matches.append(TextMatch{i, int(at), int(query.size())});
            // Resuming after the whole match keeps matches from overlapping: "aa" in "aaaa" gives
            // offsets 0 and 2, not 0, 1 and 2.
            from = at + query.size();
        }
    }
    return matches;
}

}  // namespace

QList<TextMatch> findTextMatches(const SearchableText& text, const QString& query) {
    return findMatches(text.searchSegmentCount(), [&](int i) { return text.searchSegment(i); }, query);
}

QList<TextMatch> findTextMatches(const QStringList& segments, const QString& query) {
    return findMatches(int(segments.size()), [&](int i) { return segments.at(i); }, query);
}

}  // namespace lumova::preview
