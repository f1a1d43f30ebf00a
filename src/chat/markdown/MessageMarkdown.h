#pragma once

#include "preview/text/CodeTextItem.h"
#include "preview/text/MarkdownDocument.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <memory>

namespace lumova {

class Clock;
namespace preview { class MarkdownBlockModel; }

namespace messagemarkdown {

// Where the text of a streaming reply may be cut so that everything before the cut parses the
// same whatever follows: the start of a line that opens a new top-level block after a blank line,
// outside fenced code and multi-line HTML blocks. Fed complete lines only, in order.
class BlockScanner {
public:
    // Scans the complete lines of text[pos(), text.size()) and moves pos() past them.
    void scan(QStringView text);
    qsizetype pos() const { return m_pos; }
    // The latest cut found (0 when none).
    qsizetype lastBoundary() const { return m_boundary; }
    // Whether a fence opened in the scanned lines is still open at the end of `text`
    // (a closing fence on the unfinished last line counts as closed).
    bool fenceOpenAtEnd(QStringView text) const;

private:
    qsizetype m_pos = 0;
    qsizetype m_boundary = 0;
    bool m_afterBlank = false;
    QChar m_fenceChar;     // '`' or '~' while inside a fence
    qsizetype m_fenceLength = 0;
    QString m_htmlEnd;     // the end marker of an open multi-line HTML block
};

}  // namespace messagemarkdown

// The blocks of one message's Markdown for the message view: paragraphs and headings as our own
// escaped rich text, code, charts (fenced code of language "echarts" or "chart", any case),
// tables, rules, images, in-app action links (a paragraph holding only a valid
// "lmv://settings/{tab}" link) and raw HTML as text.
//
// While the reply streams, the text is re-parsed at most every kMinParseIntervalMs and only from
// the last stable block: blocks before the last cut never change again, so their rows (and the
// delegates drawing them) stay untouched while text is appended after them. Rows keep their
// `blockKey` as long as their kind stays, so a growing paragraph or code block is updated in
// place. When streaming ends the whole text is parsed once more (footnotes and reference links
// then resolve across blocks) and reconciled the same way.
//
// Long texts are parsed on a worker thread: when what is to be parsed (the whole laid-out text
// of a finished message, or the new stable part plus the live block of a streaming one) exceeds
// kSyncParseChars, one job runs at a time off the GUI thread and its blocks are reconciled when
// it returns; a job made stale by a replaced text, a theme change or the model going away is
// cancelled and its result dropped. Short texts and the small live block of a stream are parsed
// at once. flush() always leaves the model complete.
//
// Huge texts are also capped in what is laid out: only the text up to a block boundary before
// `layoutLimit` characters is parsed and drawn (a 10 MB reply costs the same as a 256 KB one,
// also while it streams); a last row of kind "more" tells how many characters are left and
// showMore() lays out the next part. Tables are cut to kMaxTableColumns × kMaxTableRows cells for
// the same reason (the row says how many were cut).
class MessageMarkdown : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool streaming READ streaming WRITE setStreaming NOTIFY streamingChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int layoutLimit READ layoutLimit NOTIFY layoutLimitChanged)
public:
    static constexpr int kMinParseIntervalMs = 33;  // ~30 parses a second
    static constexpr int kLayoutStepChars = 256 * 1024;
    static constexpr int kSyncParseChars = 16 * 1024;
    enum Caps { MaxTableColumns = 64, MaxTableRows = 500 };
    Q_ENUM(Caps)
    static constexpr int kMaxTableColumns = MaxTableColumns;
    static constexpr int kMaxTableRows = MaxTableRows;
    // The settings dialog's tabs, and "media" for the connectors page.
    static const QStringList& settingsTabs();

    enum Role {
        KeyRole = Qt::UserRole + 1, KindRole, HtmlRole, LevelRole, IndentRole, QuoteDepthRole,
        MarkerRole, TaskRole, CodeRole, LanguageRole, CompleteRole, TableHtmlRole, UrlRole, AltRole,
        PlainTextRole, TabRole, HiddenRole
    };
    Q_ENUM(Role)

    explicit MessageMarkdown(QObject* parent = nullptr);
    ~MessageMarkdown() override;

    // Time source of the parse throttle (a shared system clock when none is set).
    void setClock(Clock* clock);
    static void setDefaultClock(Clock* clock);

    QString text() const { return m_text; }
    void setText(const QString& text);
    bool streaming() const { return m_streaming; }
    void setStreaming(bool streaming);
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    int count() const { return int(m_rows.size()) + (m_hiddenChars > 0 ? 1 : 0); }
    int layoutLimit() const { return m_layoutLimit; }

    // The tab an in-app settings link opens: the text after "lmv://settings/", "media" when that
    // is empty; a null string when the address is no settings link or names no known tab.
    Q_INVOKABLE static QString settingsLinkTab(const QString& address);
    // The kind a block is drawn as ("chart", "action" or the block's own kind).
    static QString blockKind(const preview::MarkdownBlock& block);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Parses a pending change now (tests, and a view that must be complete at once).
    Q_INVOKABLE void flush();
    Q_INVOKABLE void copyToClipboard(const QString& text) const;
    // Lays out the next kLayoutStepChars characters of a capped text.
    Q_INVOKABLE void showMore();

    // Diagnostics for tests and benchmarks.
    int parseCount() const { return m_parseCount; }
    bool parsing() const { return m_job != nullptr; }  // a worker job is under way
    qsizetype stableLength() const { return m_stableEnd; }
    int stableBlocks() const { return m_stableRows; }

signals:
    void textChanged();
    void streamingChanged();
    void darkChanged();
    void countChanged();
    void layoutLimitChanged();
    // The rows before stableBlocks() will not change again while the reply streams.
    void stableBlocksChanged();

private:
    // What one parse covers, decided on the GUI thread from the text at that moment.
    struct ParsePlan {
        bool whole = false;       // a finished message: every row from the first
        QString stable;           // streaming: newly stable text (parsed for good)
        QString live;             // the text after the last cut (or the whole laid-out text)
        qsizetype liveStart = 0;
        bool lastOpen = false;    // the live text ends inside an open fence
        qsizetype hidden = 0;     // characters beyond the laid-out part
        preview::MarkdownStyle style;
    };
    struct ParseResult {
        QList<preview::MarkdownBlock> stable, live;
        bool cancelled = false;
    };
    struct Job;
    static ParseResult runPlan(const ParsePlan& plan, const std::atomic<bool>* cancel);

    struct Row {
        quint64 key = 0;
        QString kind;
        preview::MarkdownBlock block;
        bool complete = true;
    };

    Clock* clock() const;
    void schedule();
    void parseNow(bool sync);
    ParsePlan planIncremental();
    ParsePlan planWhole();
    void apply(const ParsePlan& plan, ParseResult result);
    void startJob(ParsePlan plan);
    void jobDone(Job* job, ParseResult result);
    void cancelJob();
    void reconcile(int fromRow, QList<preview::MarkdownBlock> blocks, bool lastOpen);
    void resetIncremental();
    preview::MarkdownStyle style() const;
    // The part of the text that is laid out (the whole text unless it passes layoutLimit).
    QStringView laidOutText();
    void setHiddenChars(qsizetype hidden);

    QString m_text;
    bool m_streaming = false;
    bool m_dark = false;
    QList<Row> m_rows;
    quint64 m_nextKey = 1;

    // Incremental state: text[0, m_stableEnd) is parsed for good into rows [0, m_stableRows).
    qsizetype m_stableEnd = 0;
    int m_stableRows = 0;
    messagemarkdown::BlockScanner m_scanner;

    bool m_dirty = false;
    quint64 m_timer = 0;
    qint64 m_lastParseMs = -1;
    int m_parseCount = 0;
    int m_signalledStable = 0;
    QPointer<Clock> m_clock;
    std::shared_ptr<Job> m_job;  // the worker parse under way, if any

    int m_layoutLimit = kLayoutStepChars;
    qsizetype m_cut = -1;       // where a text longer than the limit is cut (-1: not computed)
    qsizetype m_hiddenChars = 0;
    quint64 m_moreKey = 0;
};

// The highlighted code item of the preview, also available to the chat views as CodeText.
struct CodeTextForeign {
    Q_GADGET
    QML_FOREIGN(lumova::preview::CodeTextItem)
    QML_NAMED_ELEMENT(CodeText)
};

}  // namespace lumova
