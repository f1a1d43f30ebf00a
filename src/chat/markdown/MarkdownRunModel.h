#pragma once

#include "MessageMarkdown.h"

#include <QAbstractListModel>
#include <QColor>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace lumova {

// The rows the message view draws for a MessageMarkdown: consecutive finished prose blocks
// (paragraphs and headings outside quotes; finished means the message no longer streams or the
// block lies before the last stable cut) are merged into one row of kind "prose" whose `html` is
// the run as one rich text, so that a long answer costs one text item per run instead of one per
// block. A run holds at most kMaxRunBlocks blocks and kMaxRunChars characters, which bounds what
// is laid out again when a block joins it while the reply streams. Every other block (code,
// charts, tables, pictures, actions, the live blocks of a stream) is a row of its own with the
// source's roles.
//
// Rows keep their `blockKey` (a run takes its first block's key) while they grow, so delegates
// are updated in place; only the tail that changed is re-signalled.
class MarkdownRunModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumova::MessageMarkdown* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal fontPx READ fontPx WRITE setFontPx NOTIFY styleChanged)
    Q_PROPERTY(QColor markerColor READ markerColor WRITE setMarkerColor NOTIFY styleChanged)
    Q_PROPERTY(QColor taskColor READ taskColor WRITE setTaskColor NOTIFY styleChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    static constexpr int kMaxRunBlocks = 24;
    static constexpr int kMaxRunChars = 6000;
    enum Role { BlockCountRole = MessageMarkdown::HiddenRole + 1 };

    explicit MarkdownRunModel(QObject* parent = nullptr);

    MessageMarkdown* source() const { return m_source; }
    void setSource(MessageMarkdown* source);
    qreal fontPx() const { return m_fontPx; }
    void setFontPx(qreal px);
    QColor markerColor() const { return m_markerColor; }
    void setMarkerColor(const QColor& c);
    QColor taskColor() const { return m_taskColor; }
    void setTaskColor(const QColor& c);
    int count() const { return int(m_groups.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The rich text of source rows [first, first + n) as one run (tests and the view).
    QString runHtml(int first, int n) const;

signals:
    void sourceChanged();
    void styleChanged();
    void countChanged();

private:
    struct Group {
        int first = 0;   // source row
        int count = 1;   // source rows in the group (1 unless a run)
        bool run = false;
        qlonglong key = 0;  // the first block's key
        QString kind;       // what the row is drawn as
        bool operator==(const Group&) const = default;
        bool sameRow(const Group& o) const { return key == o.key && kind == o.kind; }
    };
    QList<Group> groups() const;
    bool joinsRun(int sourceRow) const;
    // Recomputes the groups and signals the difference; source rows [touchedFirst, touchedLast]
    // changed their data.
    void rebuild(int touchedFirst = -1, int touchedLast = -2);
    void restyle();

    QPointer<MessageMarkdown> m_source;
    QList<Group> m_groups;
    qreal m_fontPx = 14;
    QColor m_markerColor = QColor(0x6b, 0x72, 0x80);
    QColor m_taskColor = QColor(0x63, 0x66, 0xf1);
};

}  // namespace lumova
