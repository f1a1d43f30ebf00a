/*
 * Turns the block rows of a MessageMarkdown into the rows the view draws, merging stretches of
 * finished prose blocks into single "prose" rows. m_groups holds one Group per output row,
 * recording its first source row, block count, run flag, key and kind. groups() recomputes the
 * whole list from the source. rebuild diffs that list against m_groups to emit minimal remove,
 * insert and dataChanged signals after each source change. data forwards the source's roles for
 * single blocks and synthesises them for runs, building a run's html with runHtml from the current
 * font size and colours.
 */
#include "MarkdownRunModel.h"

namespace lumova {

namespace {

using R = MessageMarkdown::Role;

// Every value is read through the source's public data(), so this model holds no copy of block
// contents.
QVariant sourceData(const MessageMarkdown* m, int row, int role) { return m->data(m->index(row), role); }

}  // namespace

MarkdownRunModel::MarkdownRunModel(QObject* parent) : QAbstractListModel(parent) {}

// All connections from the old source to this model are dropped before switching. A new source
// gets a full reset because no row of the old one corresponds to its rows.
void MarkdownRunModel::setSource(MessageMarkdown* source) {
    if (source == m_source) return;
    if (m_source) disconnect(m_source, nullptr, this, nullptr);
    beginResetModel();
    m_source = source;
    m_groups = groups();
    endResetModel();
    emit countChanged();
    emit sourceChanged();
    if (!m_source) return;
    connect(m_source, &QAbstractItemModel::modelReset, this, [this] {
        beginResetModel();
        m_groups = groups();
        endResetModel();
        emit countChanged();
    });
    connect(m_source, &QAbstractItemModel::rowsInserted, this, [this] { rebuild(); });
    connect(m_source, &QAbstractItemModel::rowsRemoved, this, [this] { rebuild(); });
    // The touched range makes rebuild re-signal groups covering those rows even when their Group
    // values are unchanged, since a block's html can change while the run's bounds stay put.
    connect(m_source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& top, const QModelIndex& bottom) { rebuild(top.row(), bottom.row()); });
    // Both values feed joinsRun, so either can merge or split runs with no row change in the
    // source.
    connect(m_source, &MessageMarkdown::stableBlocksChanged, this, [this] { rebuild(); });
    connect(m_source, &MessageMarkdown::streamingChanged, this, [this] { rebuild(); });
}

void MarkdownRunModel::setFontPx(qreal px) {
    // Zero and negative sizes are ignored, as are sizes fuzzily equal to the current one.
    if (qFuzzyCompare(px, m_fontPx) || px <= 0) return;
    m_fontPx = px;
    restyle();
}

void MarkdownRunModel::setMarkerColor(const QColor& c) {
    if (c == m_markerColor) return;
    m_markerColor = c;
    restyle();
}

void MarkdownRunModel::setTaskColor(const QColor& c) {
    if (c == m_taskColor) return;
    m_taskColor = c;
    restyle();
}

// Sizes and colours are baked into the runs' rich text.
void MarkdownRunModel::restyle() {
    emit styleChanged();
    // HtmlRole is signalled for every row at once, since runs can sit at any position.
    if (!m_groups.isEmpty()) emit dataChanged(index(0), index(count() - 1), {MessageMarkdown::HtmlRole});
}

bool MarkdownRunModel::joinsRun(int row) const {
    // Only called from groups() after its null check, so m_source is set here. While streaming,
    // blocks at or past the stable count may still be re-parsed, so they stay single rows; once
    // streaming ends every plain paragraph and heading can join.
    if (row >= m_source->stableBlocks() && m_source->streaming()) return false;  // still live
    const QString kind = sourceData(m_source, row, R::KindRole).toString();
    if (kind != QLatin1String("paragraph") && kind != QLatin1String("heading")) return false;
    return sourceData(m_source, row, R::QuoteDepthRole).toInt() == 0;  // quotes keep their bars
}

QList<MarkdownRunModel::Group> MarkdownRunModel::groups() const {
    QList<Group> out;
    if (!m_source) return out;
    const int n = m_source->count();
    int row = 0;
    while (row < n) {
        const qlonglong key = sourceData(m_source, row, R::KeyRole).toLongLong();
        if (!joinsRun(row)) {
            out.append(Group{row, 1, false, key, sourceData(m_source, row, R::KindRole).toString()});
            ++row;
            continue;
        }
        Group g{row, 0, true, key, QStringLiteral("prose")};
        qsizetype chars = 0;
        // Example with kMaxRunChars 6000: prose blocks of 4000, 3000 and 500 characters make a run
        // of the first alone (4000 + 3000 > 6000) and a run of the other two (3500).
        while (row < n && g.count < kMaxRunBlocks && joinsRun(row)) {
            const qsizetype c = sourceData(m_source, row, R::PlainTextRole).toString().size();
            // The limit is checked only once a run has a block, so a single block longer than
            // kMaxRunChars still forms a run of one.
            if (g.count > 0 && chars + c > kMaxRunChars) break;
            chars += c;
            ++g.count;
            ++row;
        }
        out.append(g);
    }
    return out;
}

// Rows are matched by sameRow (key and kind) from the front and from the back, then the differing
// middle of the old list is removed and the middle of the new one inserted. Example: old keys
// [1,2,3,4] and new [1,2,5,3,4] keep two at each end, remove nothing and insert key 5 at row 2.
void MarkdownRunModel::rebuild(int touchedFirst, int touchedLast) {
    const QList<Group> next = groups();
    const int oldCount = int(m_groups.size());
    const int newCount = int(next.size());
    // Rows that stay (the same block drawn the same way) at the front and at the back; what lies
    // between is replaced. A run that grew, or a live block re-parsed, stays and is updated.
    int front = 0;
    while (front < std::min(oldCount, newCount) && m_groups[front].sameRow(next[front])) ++front;
    int oldBack = oldCount, newBack = newCount;
    while (oldBack > front && newBack > front && m_groups[oldBack - 1].sameRow(next[newBack - 1])) {
        --oldBack;
        --newBack;
    }
    if (oldBack > front) {
        beginRemoveRows({}, front, oldBack - 1);
        m_groups.remove(front, oldBack - front);
        endRemoveRows();
    }
    if (newBack > front) {
        beginInsertRows({}, front, newBack - 1);
        // After the removal m_groups holds the front rows followed by the back rows, so inserting
        // next[i] at i leaves it index-aligned with next.
        for (int i = front; i < newBack; ++i) m_groups.insert(i, next[i]);
        endInsertRows();
    }
    // The rows that stayed: signal those whose blocks changed.
    int from = -1;
    auto flushRange = [&](int end) {
        if (from >= 0) emit dataChanged(index(from), index(end - 1));
        from = -1;
    };
    // Each kept row takes its new Group, whose count may have grown. dataChanged is emitted for
    // maximal stretches of kept rows that were touched or differ. Inserted rows close a stretch,
    // since their insertion already announced them.
    for (int i = 0; i < newCount; ++i) {
        const Group& g = next[i];
        // A group covers source rows [first, first + count − 1]. The defaults −1 and −2 leave
        // touched false for every group.
        const bool touched = touchedFirst >= 0 && g.first <= touchedLast && g.first + g.count - 1 >= touchedFirst;
        const bool inserted = i >= front && i < newBack;
        const bool changed = !inserted && (touched || !(m_groups[i] == g));
        m_groups[i] = g;
        if (changed && from < 0) from = i;
        if (!changed) flushRange(i);
    }
    flushRange(newCount);
    if (newCount != oldCount) emit countChanged();
}

// Each block carries the space above it (none for the first), never below: the html of a run is
// then the html of the same run one block shorter plus the new block, so a run that grows while
// the reply streams is extended in place rather than laid out again.
QString MarkdownRunModel::runHtml(int first, int n) const {
    // Heading sizes relative to fontPx by level; for example, a level-2 heading at 14 px gets
    // qRound(18.2) = 18 px.
    static const double headingScale[] = {1.45, 1.3, 1.15, 1.05, 1.0, 0.95};
    QString html;
    for (int i = 0; i < n; ++i) {
        const int row = first + i;
        const QString inner = sourceData(m_source, row, R::HtmlRole).toString();
        if (sourceData(m_source, row, R::KindRole).toString() == QLatin1String("heading")) {
            // Clamping keeps the index within the six scales for any level the source reports.
            const int level = std::clamp(sourceData(m_source, row, R::LevelRole).toInt(), 1, 6);
            html += QStringLiteral("<p style=\"margin-top:%1px;margin-bottom:0px;font-size:%2px;font-weight:600\">%3</p>")
                        .arg(i > 0 ? 12 : 0)
                        .arg(qRound(m_fontPx * headingScale[level - 1]))
                        .arg(inner);
            continue;
        }
        // Example: indent 2 with marker "-" gives a 44 px margin. A marker-less, task-less
        // paragraph at indent 1 gets 22 + 18 = 40 px.
        const int indent = sourceData(m_source, row, R::IndentRole).toInt();
        const int task = sourceData(m_source, row, R::TaskRole).toInt();
        const QString marker = sourceData(m_source, row, R::MarkerRole).toString();
        QString prefix;
        // task is 1 for a checked box, 0 for an unchecked one and negative for none; a task box
        // takes the place of the marker. The marker is HTML-escaped, while the block's html is
        // inserted as it is.
        if (task >= 0)
            prefix = QStringLiteral("<span style=\"color:%1\">%2</span>&nbsp;").arg(m_taskColor.name(), task == 1 ? QStringLiteral("☑") : QStringLiteral("☐"));
        else if (!marker.isEmpty())
            prefix = QStringLiteral("<span style=\"color:%1\">%2</span>&nbsp;").arg(m_markerColor.name(), marker.toHtmlEscaped());
        // A list item's following paragraphs line up with its text, past the marker.
        const int left = indent * 22 + (marker.isEmpty() && task < 0 && indent > 0 ? 18 : 0);
        html += QStringLiteral("<p style=\"margin-top:%1px;margin-bottom:0px;margin-left:%2px\">%3%4</p>")
                    .arg(i > 0 ? 8 : 0)
                    .arg(left)
                    .arg(prefix, inner);
    }
    return html;
}

int MarkdownRunModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant MarkdownRunModel::data(const QModelIndex& index, int role) const {
    // Rows outside m_groups, or a missing source, answer an invalid QVariant.
    if (!m_source || !index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    const Group& g = m_groups[index.row()];
    // The block count is answered for single-block rows and runs alike.
    if (role == BlockCountRole) return g.count;
    // A single-block row forwards every role, including key and kind, from its one source row.
    if (!g.run) return sourceData(m_source, g.first, role);
    switch (role) {
    case R::KeyRole: return sourceData(m_source, g.first, R::KeyRole);
    case R::KindRole: return QStringLiteral("prose");
    case R::HtmlRole: return runHtml(g.first, g.count);
    case R::PlainTextRole: {
        QStringList parts;
        for (int i = 0; i < g.count; ++i) parts << sourceData(m_source, g.first + i, R::PlainTextRole).toString();
        // A run's plain text is its blocks' plain texts joined by single newlines.
        return parts.join(QLatin1Char('\n'));
    }
    // Runs report neutral values for the per-block roles, as their indentation and markers are
    // already inside the html.
    case R::LevelRole: case R::IndentRole: case R::QuoteDepthRole: return 0;
    case R::TaskRole: return -1;
    case R::CompleteRole: return true;
    case R::HiddenRole: return QVariant();
    // Any other role on a run answers an empty string.
    default: return QString();
    }
}

QHash<int, QByteArray> MarkdownRunModel::roleNames() const {
    // The names come from a temporary MessageMarkdown so both models expose the same role names,
    // with "blockCount" added.
    QHash<int, QByteArray> names = MessageMarkdown().roleNames();
    names.insert(BlockCountRole, "blockCount");
    return names;
}

}  // namespace lumova
