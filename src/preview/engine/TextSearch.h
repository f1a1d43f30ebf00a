#pragma once

#include "preview/engine/Renderer.h"

#include <QColor>
#include <QList>
#include <QString>

namespace lumova::preview {

// The search rule of the toolbar: the query is trimmed (empty → no matches); every segment that is
// not whitespace-only is searched case-insensitively, non-overlapping, left to right.
QList<TextMatch> findTextMatches(const SearchableText& text, const QString& query);
QList<TextMatch> findTextMatches(const QStringList& segments, const QString& query);

// `text` as HTML-escaped rich text with the matches (of this one segment, in order) on a
// background of `colour`: for renderers that draw their text with Qt's rich-text subset.
QString highlightedHtml(const QString& text, const QList<TextMatch>& matches, const QColor& colour);

// A SearchableText over plain strings, for renderers whose text is a list of strings: keeps the
// last matches so that the renderer's view can draw them.
class StringListSearchable : public SearchableText {
public:
    explicit StringListSearchable(QStringList segments = {}) : m_segments(std::move(segments)) {}
    int searchSegmentCount() const override { return int(m_segments.size()); }
    QString searchSegment(int index) const override { return m_segments.value(index); }
    void setSearchMatches(const QList<TextMatch>& matches) override { m_matches = matches; }
    const QList<TextMatch>& matches() const { return m_matches; }
    void setSegments(QStringList segments) { m_segments = std::move(segments); m_matches.clear(); }

private:
    QStringList m_segments;
    QList<TextMatch> m_matches;
};

}  // namespace lumova::preview
