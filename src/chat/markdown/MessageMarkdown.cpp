/*
 * Holds one message's Markdown text and exposes it as a list model of parsed blocks that stays
 * stable while a reply streams. setText and setStreaming mark the model dirty and schedule a
 * parse. A finished message is parsed whole at once, while a streaming one is parsed at most once
 * per kMinParseIntervalMs, incrementally. BlockScanner finds the last top-level boundary: text
 * before it is parsed once into frozen stable rows, and text after it is re-parsed each time as
 * live rows. Large plans run as a cancellable Job on a one-thread pool, and reconcile diffs the
 * results into m_rows so unchanged rows keep their keys.
 */
#include "MessageMarkdown.h"

#include "core/Clock.h"
#include "preview/text/MarkdownBlockModel.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QThreadPool>

namespace lumova {

using preview::MarkdownBlock;
using preview::MarkdownDocument;

namespace messagemarkdown {

namespace {

// Counts leading spaces only; a tab ends the indent.
qsizetype indentOf(QStringView line) {
    qsizetype i = 0;
    while (i < line.size() && line[i] == u' ') ++i;
    return i;
}

bool isBlank(QStringView line) { return line.trimmed().isEmpty(); }

// A list item marker ("-", "*", "+", "1.", "1)") followed by a space or the end of the line.
bool startsListItem(QStringView line) {
    if (line.isEmpty()) return false;
    qsizetype i = 0;
    if (line[0] == u'-' || line[0] == u'*' || line[0] == u'+') {
        i = 1;
    } else {
        while (i < line.size() && i < 9 && line[i].isDigit()) ++i;
        if (i == 0 || i >= line.size() || (line[i] != u'.' && line[i] != u')')) return false;
        ++i;
    }
    return i >= line.size() || line[i] == u' ' || line[i] == u'\t';
}

// The end marker of an HTML block that may span blank lines, or "" when the line opens none.
QString htmlBlockEnd(QStringView line) {
    const QStringView t = line.mid(indentOf(line));
    if (!t.startsWith(u'<')) return {};
    if (t.startsWith(u"<!--")) return QStringLiteral("-->");
    if (t.startsWith(u"<![CDATA[")) return QStringLiteral("]]>");
    if (t.startsWith(u"<?")) return QStringLiteral("?>");
    if (t.size() > 2 && t[1] == u'!' && t[2].isLetter()) return QStringLiteral(">");
    for (const char* tag : {"script", "pre", "style", "textarea"}) {
        const QString open = QLatin1Char('<') + QLatin1String(tag);
        if (t.startsWith(open, Qt::CaseInsensitive)) {
            const QChar next = t.size() > open.size() ? t[open.size()] : QChar(u'\n');
            if (next == u' ' || next == u'>' || next == u'\t' || next == u'\n' || next == u'\r')
                return QStringLiteral("</") + QLatin1String(tag) + QLatin1Char('>');
        }
    }
    return {};
}

// A fence line: up to three spaces, then at least three '`' or '~'. Sets the fence's char and length.
bool fenceOf(QStringView line, QChar& ch, qsizetype& length) {
    const qsizetype indent = indentOf(line);
    if (indent > 3 || indent >= line.size()) return false;
    const QChar c = line[indent];
    if (c != u'`' && c != u'~') return false;
    qsizetype n = indent;
    while (n < line.size() && line[n] == c) ++n;
    if (n - indent < 3) return false;
    // ch and length are written only when the function returns true, so the caller's fence state
    // is untouched on any other line.
    if (c == u'`' && line.mid(n).contains(u'`')) return false;  // not an info string
    ch = c;
    length = n - indent;
    return true;
}

// The closing line must use the same character, be at least as long as the opening fence and carry
// nothing but whitespace after it. Example: after a four-backtick fence, a three-backtick line
// does not close it.
bool closesFence(QStringView line, QChar ch, qsizetype length) {
    QChar c;
    qsizetype n = 0;
    if (!fenceOf(line, c, n) || c != ch || n < length) return false;
    return line.mid(indentOf(line) + n).trimmed().isEmpty();
}

}  // namespace

// Resumes at m_pos, so repeated calls on a growing text read only the lines completed since the
// last call. State carried across calls: an open fence, an open HTML block's end marker, whether
// the previous line was blank, and m_boundary, the start of the last line that began a new
// top-level block. Inside fences and HTML blocks no boundary is taken, so blank lines there never
// split a block.
void BlockScanner::scan(QStringView text) {
    while (m_pos < text.size()) {
        const qsizetype eol = text.indexOf(u'\n', m_pos);
        if (eol < 0) return;  // the unfinished last line waits for its end
        QStringView line = text.mid(m_pos, eol - m_pos);
        if (line.endsWith(u'\r')) line.chop(1);
        const qsizetype start = m_pos;
        m_pos = eol + 1;

        if (!m_fenceChar.isNull()) {
            // The closing line still belongs to the fenced block, and a blank line inside the
            // fence does not count as a separator afterwards.
            if (closesFence(line, m_fenceChar, m_fenceLength)) m_fenceChar = QChar();
            m_afterBlank = false;
            continue;
        }
        if (!m_htmlEnd.isEmpty()) {
            if (line.contains(m_htmlEnd, Qt::CaseInsensitive)) m_htmlEnd.clear();
            m_afterBlank = false;
            continue;
        }
        if (isBlank(line)) {
            m_afterBlank = true;
            continue;
        }
        // A line at the margin after a blank line starts a new top-level block, unless it could
        // continue a list or a quote.
        if (m_afterBlank && !line[0].isSpace() && line[0] != u'>' && !startsListItem(line))
            m_boundary = start;
        m_afterBlank = false;
        // Only a line that is not a fence reaches the HTML check; htmlBlockEnd returns an empty
        // marker for ordinary lines.
        if (fenceOf(line, m_fenceChar, m_fenceLength)) continue;
        m_htmlEnd = htmlBlockEnd(line);
        // The search skips the first two characters of the opener. Example: "<!-- note -->" opens
        // and closes here, so the next blank line can split blocks again.
        if (!m_htmlEnd.isEmpty() && line.mid(indentOf(line) + 2).contains(m_htmlEnd, Qt::CaseInsensitive))
            m_htmlEnd.clear();  // opened and closed on one line
    }
}

// Also counts the unfinished last line the scanner has not consumed: the fence is open unless that
// line alone closes it. Example: "```\ncode\n```" with no trailing newline counts as closed.
bool BlockScanner::fenceOpenAtEnd(QStringView text) const {
    if (m_fenceChar.isNull()) return false;
    QStringView rest = text.mid(m_pos);
    if (rest.endsWith(u'\r')) rest.chop(1);
    return rest.contains(u'\n') || !closesFence(rest, m_fenceChar, m_fenceLength);
}

}  // namespace messagemarkdown

namespace {

// Shared by every model without a clock of its own; clock() creates it lazily.
QPointer<Clock> g_defaultClock;

// Markdown parses of long messages: one worker, so that a burst of long messages loaded at once
// queues here instead of taking every thread of the global pool from file previews.
QThreadPool* parsePool() {
    // Created on first use and parented to the application object.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(1);
        p->setObjectName(QStringLiteral("MarkdownParse"));
        return p;
    }();
    return pool;
}

// Field-by-field equality of two parsed blocks; reconcile uses it to decide whether a kept row
// needs a dataChanged.
bool sameBlock(const MarkdownBlock& a, const MarkdownBlock& b) {
    return a.kind == b.kind && a.html == b.html && a.level == b.level && a.indent == b.indent &&
           a.quoteDepth == b.quoteDepth && a.marker == b.marker && a.task == b.task &&
           a.text == b.text && a.language == b.language && a.rows == b.rows &&
           a.alignments == b.alignments && a.headerRows == b.headerRows && a.url == b.url &&
           a.alt == b.alt && a.anchor == b.anchor;
}

}  // namespace

const QStringList& MessageMarkdown::settingsTabs() {
    static const QStringList tabs{QStringLiteral("general"), QStringLiteral("account"),
                                  QStringLiteral("workspace"), QStringLiteral("usage"),
                                  QStringLiteral("about"), QStringLiteral("media")};
    return tabs;
}

// Answers a null string for other addresses and unknown tabs, and "media" when nothing follows the
// settings prefix. The prefix match is case-sensitive. Callers test isNull, and every non-null
// result here is a non-empty tab name.
QString MessageMarkdown::settingsLinkTab(const QString& address) {
    static const QLatin1String prefix("lmv://settings/");
    const QString a = address.trimmed();
    if (!a.startsWith(prefix)) return {};
    const QString tab = a.mid(prefix.size());
    if (tab.isEmpty()) return QStringLiteral("media");
    return settingsTabs().contains(tab) ? tab : QString();
}

// Code in the "echarts" or "chart" language (any case) becomes "chart". A paragraph whose url is a
// known settings link becomes "action". Everything else takes the preview library's kind name.
QString MessageMarkdown::blockKind(const MarkdownBlock& block) {
    if (block.kind == MarkdownBlock::Kind::Code) {
        const QString lang = block.language.toLower();
        if (lang == QLatin1String("echarts") || lang == QLatin1String("chart")) return QStringLiteral("chart");
    }
    if (block.kind == MarkdownBlock::Kind::Paragraph && !block.url.isEmpty() &&
        !settingsLinkTab(block.url).isNull())
        return QStringLiteral("action");
    return preview::markdownKindName(block.kind);
}

MessageMarkdown::MessageMarkdown(QObject* parent) : QAbstractListModel(parent) {}

// Shared through shared_ptr by the model and the worker, so the plan and the cancel flag outlive
// whichever side lets go first.
struct MessageMarkdown::Job {
    ParsePlan plan;
    std::atomic<bool> cancel{false};
};

MessageMarkdown::~MessageMarkdown() {
    // Stopping the timer and cancelling the job keep a pending tick or worker from reaching this
    // model after destruction.
    if (m_timer && m_clock) m_clock->stop(m_timer);
    cancelJob();
}

// The timer is stopped on the old clock, and a pending parse is scheduled again on the new one.
void MessageMarkdown::setClock(Clock* clock) {
    if (m_timer && m_clock) m_clock->stop(m_timer);
    m_timer = 0;
    m_clock = clock;
    if (m_dirty) schedule();
}

void MessageMarkdown::setDefaultClock(Clock* clock) { g_defaultClock = clock; }

Clock* MessageMarkdown::clock() const {
    if (m_clock) return m_clock;
    // Created once for the whole process and parented to the application object.
    if (!g_defaultClock) g_defaultClock = new SystemClock(QCoreApplication::instance());
    return g_defaultClock;
}

// Incremental state is kept only while the new text extends the scanned prefix unchanged; for
// example, "Hi\n\nWo" growing to "Hi\n\nWorld" keeps it. Any edit inside the scanned part, or a
// shrink below it, restarts scanning from zero. The cached cut survives only while the text still
// exceeds the limit with the same first m_layoutLimit characters.
void MessageMarkdown::setText(const QString& text) {
    if (text == m_text) return;
    // Text that does not extend the stable part was replaced: start over.
    if (text.size() < m_scanner.pos() ||
        QStringView(text).left(m_scanner.pos()) != QStringView(m_text).left(m_scanner.pos()))
        resetIncremental();
    // The cut of a capped text depends on its first layoutLimit characters only.
    if (m_cut >= 0 && (text.size() <= m_layoutLimit ||
                       QStringView(text).left(m_layoutLimit) != QStringView(m_text).left(m_layoutLimit)))
        m_cut = -1;
    // A whole-text parse under way is for the old text: drop it (a streaming job's stable part
    // stays valid while the text only grows).
    if (m_job && m_job->plan.whole) cancelJob();
    m_text = text;
    emit textChanged();
    m_dirty = true;
    schedule();
}

// With streaming off, schedule parses the whole text at once, so the rows the stream left live are
// matched against a full parse.
void MessageMarkdown::setStreaming(bool streaming) {
    if (streaming == m_streaming) return;
    m_streaming = streaming;
    emit streamingChanged();
    m_dirty = true;
    schedule();
}

// After the reset the next parse starts from row 0, so frozen rows are re-parsed with the new
// style too and updated in place.
void MessageMarkdown::setDark(bool dark) {
    if (dark == m_dark) return;
    m_dark = dark;
    emit darkChanged();
    // Link colours and table borders are baked into the rich text.
    resetIncremental();
    m_dirty = true;
    schedule();
}

// Raises the limit by kLayoutStepChars and parses synchronously through flush, so the newly shown
// blocks appear before this returns. Nothing happens when nothing is hidden.
void MessageMarkdown::showMore() {
    if (m_hiddenChars <= 0) return;
    m_layoutLimit += kLayoutStepChars;
    m_cut = -1;
    emit layoutLimitChanged();
    m_dirty = true;
    flush();
}

// Returns the whole text when it fits in m_layoutLimit. Otherwise it returns the part before a cut
// that is computed once per limit and cached in m_cut. A fresh scanner over the head supplies the
// last block boundary.
QStringView MessageMarkdown::laidOutText() {
    if (m_text.size() <= m_layoutLimit) return m_text;
    if (m_cut < 0) {
        qsizetype limit = m_layoutLimit;
        // Steps back one character so the cut never splits a surrogate pair.
        if (m_text.at(limit - 1).isHighSurrogate()) --limit;
        const QStringView head = QStringView(m_text).left(limit);
        messagemarkdown::BlockScanner scanner;
        scanner.scan(head);
        // At the last block boundary; inside one giant block, at the last line break.
        m_cut = scanner.lastBoundary();
        if (m_cut == 0) m_cut = head.lastIndexOf(u'\n') + 1;
        if (m_cut == 0) m_cut = limit;
    }
    return QStringView(m_text).left(m_cut);
}

// The "more" row sits just after the last block row. It is inserted with a fresh key when hidden
// rises above zero, removed at zero and otherwise only re-signalled.
void MessageMarkdown::setHiddenChars(qsizetype hidden) {
    const int at = int(m_rows.size());
    if (hidden == m_hiddenChars) return;
    if (m_hiddenChars == 0) {
        beginInsertRows({}, at, at);
        m_hiddenChars = hidden;
        m_moreKey = m_nextKey++;
        endInsertRows();
        emit countChanged();
    } else if (hidden == 0) {
        beginRemoveRows({}, at, at);
        m_hiddenChars = 0;
        endRemoveRows();
        emit countChanged();
    } else {
        m_hiddenChars = hidden;
        emit dataChanged(index(at), index(at));
    }
}

// Streaming parses are throttled: the first runs at once, and later ones wait until
// kMinParseIntervalMs after the previous one. Example: last parse at 1000 ms and now 1030 ms waits
// kMinParseIntervalMs − 30 ms. Only one timer is pending at a time.
void MessageMarkdown::schedule() {
    if (!m_dirty || m_job) return;  // a running job reschedules when it returns
    if (!m_streaming) {
        parseNow(false);  // a finished message is parsed at once, in full
        return;
    }
    if (m_timer) return;
    Clock* c = clock();
    const qint64 now = c->nowMs();
    const qint64 wait = m_lastParseMs < 0 ? 0 : m_lastParseMs + kMinParseIntervalMs - now;
    if (wait <= 0) {
        parseNow(false);
        return;
    }
    m_timer = c->singleShot(int(wait), this, [this] {
        m_timer = 0;
        parseNow(false);
    });
}

// Parses everything pending on this thread. It stops any timer with whichever clock started it,
// finishes a running job's plan here, then parses text still marked dirty.
void MessageMarkdown::flush() {
    if (m_timer && m_clock) m_clock->stop(m_timer);
    if (m_timer && !m_clock && g_defaultClock) g_defaultClock->stop(m_timer);
    m_timer = 0;
    if (m_job) {
        // Finish the job's part here; its worker's answer is then dropped.
        const std::shared_ptr<Job> job = m_job;
        job->cancel = true;
        m_job.reset();
        // m_job no longer points at this job, so the worker's posted result fails the check in
        // startJob and is dropped.
        apply(job->plan, runPlan(job->plan, nullptr));
    }
    if (m_dirty) parseNow(true);
}

// m_dirty is cleared before planning, so text arriving while a job runs sets it again and jobDone
// reschedules. Plans of up to kSyncParseChars characters (stable plus live) are parsed on the
// spot; larger ones go to the worker unless sync is forced.
void MessageMarkdown::parseNow(bool sync) {
    if (!m_dirty || m_job) return;
    m_dirty = false;
    m_lastParseMs = clock()->nowMs();
    ++m_parseCount;
    ParsePlan plan = m_streaming ? planIncremental() : planWhole();
    if (sync || plan.stable.size() + plan.live.size() <= kSyncParseChars) {
        ParseResult result = runPlan(plan, nullptr);
        apply(plan, std::move(result));
    } else {
        startJob(std::move(plan));
    }
}

// Uses nothing but the plan and the flag, so it runs on the GUI thread or the worker alike. Stable
// and live text are parsed as separate documents, so no block spans the cut. The live part is
// skipped once the stable parse is cancelled.
MessageMarkdown::ParseResult MessageMarkdown::runPlan(const ParsePlan& plan, const std::atomic<bool>* cancel) {
    ParseResult r;
    if (!plan.stable.isEmpty()) {
        MarkdownDocument doc = MarkdownDocument::parse(plan.stable, plan.style, cancel);
        r.cancelled = doc.cancelled();
        r.stable = doc.blocks();
    }
    if (!r.cancelled) {
        MarkdownDocument doc = MarkdownDocument::parse(plan.live, plan.style, cancel);
        r.cancelled = doc.cancelled();
        r.live = doc.blocks();
    }
    return r;
}

void MessageMarkdown::startJob(ParsePlan plan) {
    auto job = std::make_shared<Job>();
    job->plan = std::move(plan);
    m_job = job;
    QPointer<MessageMarkdown> self(this);
    // The lambda holds the job, not the model, so a cancelled or destroyed model leaves the worker
    // with valid data.
    parsePool()->start([self, job] {
        if (job->cancel) return;
        ParseResult result = runPlan(job->plan, &job->cancel);
        if (result.cancelled) return;
        // Back on the GUI thread, and only while this model still waits for this very job.
        QMetaObject::invokeMethod(qApp, [self, job, result = std::move(result)]() mutable {
            // A result for a job that was cancelled or superseded never reaches apply.
            if (self && self->m_job == job) self->jobDone(job.get(), std::move(result));
        }, Qt::QueuedConnection);
    });
}

void MessageMarkdown::jobDone(Job* job, ParseResult result) {
    m_job.reset();
    apply(job->plan, std::move(result));
    // Text that changed while the worker ran is scheduled again here.
    if (m_dirty) schedule();
}

// Resetting m_job makes any result the worker still posts fail the identity check in startJob.
void MessageMarkdown::cancelJob() {
    if (!m_job) return;
    m_job->cancel = true;
    m_job.reset();
}

preview::MarkdownStyle MessageMarkdown::style() const {
    preview::MarkdownStyle s = m_dark ? preview::MarkdownStyle::dark() : preview::MarkdownStyle::light();
    // Settings links to a known tab stay links (the view turns them into actions); others are text.
    s.inAppLink = [](const QString& address) { return !settingsLinkTab(address).isNull(); };
    return s;
}

// Forgets the scanned prefix and the frozen rows, so the next incremental plan matches rows again
// from row 0. Existing rows stay and keep their keys where reconcile finds the same kind.
void MessageMarkdown::resetIncremental() {
    // Whatever a running job parses belongs to the text before this reset.
    if (m_job) {
        cancelJob();
        m_dirty = true;
    }
    m_scanner = {};
    m_stableEnd = 0;
    m_stableRows = 0;
}

// Example: for "A\n\nB\n\nC" from scratch, the boundary is the start of "B" at 3, so stable is
// "A\n\n" and live is "B\n\nC"; "C" waits for its newline before the scanner reads it.
MessageMarkdown::ParsePlan MessageMarkdown::planIncremental() {
    const QStringView text = laidOutText();
    // A smaller limit or a moved cut can leave the visible text shorter than what was scanned.
    if (text.size() < m_scanner.pos()) resetIncremental();  // the cut moved before what was scanned
    m_scanner.scan(text);
    const qsizetype cut = m_scanner.lastBoundary();
    ParsePlan plan;
    plan.style = style();
    if (cut > m_stableEnd) plan.stable = text.mid(m_stableEnd, cut - m_stableEnd).toString();
    // The max keeps live text from including already frozen text when the boundary has not
    // advanced.
    plan.liveStart = std::max(cut, m_stableEnd);
    plan.live = text.mid(plan.liveStart).toString();
    plan.lastOpen = m_scanner.fenceOpenAtEnd(text);
    // Characters past the cut feed the "more" row's count.
    plan.hidden = m_text.size() - text.size();
    return plan;
}

// The reset means a later streaming parse rebuilds its frozen prefix from the start.
MessageMarkdown::ParsePlan MessageMarkdown::planWhole() {
    resetIncremental();
    const QStringView text = laidOutText();
    ParsePlan plan;
    plan.whole = true;
    plan.style = style();
    plan.live = text.toString();
    plan.hidden = m_text.size() - text.size();
    return plan;
}

// An incremental plan reconciles from the first unfrozen row. The newly stable blocks replace or
// extend live rows there, and then become frozen as m_stableRows moves past them.
// stableBlocksChanged is emitted only when the frozen count actually moves.
void MessageMarkdown::apply(const ParsePlan& plan, ParseResult result) {
    if (plan.whole) {
        reconcile(0, std::move(result.live), false);
    } else {
        const int newlyStable = int(result.stable.size());
        QList<MarkdownBlock> blocks = std::move(result.stable);
        blocks += std::move(result.live);
        reconcile(m_stableRows, std::move(blocks), plan.lastOpen);
        m_stableRows += newlyStable;
        m_stableEnd = plan.liveStart;
    }
    setHiddenChars(plan.hidden);
    if (m_stableRows != m_signalledStable) {
        m_signalledStable = m_stableRows;
        emit stableBlocksChanged();
    }
}

// Rows before fromRow are never touched. New blocks are compared in order: a row of the same kind
// is updated in place, with dataChanged only when something differs, and keeps its key. At the
// first kind mismatch, all remaining old rows are removed and the remaining blocks appended with
// fresh keys.
void MessageMarkdown::reconcile(int fromRow, QList<MarkdownBlock> blocks, bool lastOpen) {
    const int oldCount = int(m_rows.size());
    const int oldLive = oldCount - fromRow;
    const int n = int(blocks.size());
    int same = 0;
    for (; same < std::min(oldLive, n); ++same) {
        Row& row = m_rows[fromRow + same];
        MarkdownBlock& b = blocks[same];
        // A block drawn as another kind needs another delegate: it is replaced, not updated.
        if (row.block.kind != b.kind || row.kind != blockKind(b)) break;
        // Only the last block can be incomplete: a code block while the text ends inside its still
        // open fence.
        const bool complete = !(lastOpen && same == n - 1 && b.kind == MarkdownBlock::Kind::Code);
        if (sameBlock(row.block, b) && row.complete == complete) continue;
        row.block = std::move(b);
        row.complete = complete;
        const QModelIndex i = index(fromRow + same);
        emit dataChanged(i, i);
    }
    if (fromRow + same < oldCount) {
        beginRemoveRows({}, fromRow + same, oldCount - 1);
        m_rows.resize(fromRow + same);
        endRemoveRows();
    }
    if (same < n) {
        beginInsertRows({}, fromRow + same, fromRow + n - 1);
        for (int k = same; k < n; ++k) {
            const bool complete = !(lastOpen && k == n - 1 && blocks[k].kind == MarkdownBlock::Kind::Code);
            QString kind = blockKind(blocks[k]);
            m_rows.append(Row{m_nextKey++, std::move(kind), std::move(blocks[k]), complete});
        }
        endInsertRows();
    }
    if (int(m_rows.size()) != oldCount) emit countChanged();
}

namespace {

// A table cut to the layout caps, and how large it really is.
MarkdownBlock cappedTable(const MarkdownBlock& b, int maxColumns, int maxRows, bool* cut) {
    // Copies the block only when a cap is exceeded; cut tells the caller whether it was.
    int columns = 0;
    for (const QStringList& r : b.rows) columns = std::max(columns, int(r.size()));
    *cut = columns > maxColumns || b.rows.size() > maxRows;
    if (!*cut) return b;
    MarkdownBlock t = b;
    if (t.rows.size() > maxRows) t.rows.resize(maxRows);
    for (QStringList& r : t.rows)
        if (r.size() > maxColumns) r.resize(maxColumns);
    if (t.alignments.size() > maxColumns) t.alignments.resize(maxColumns);
    return t;
}

int tableColumns(const MarkdownBlock& b) {
    int columns = 0;
    for (const QStringList& r : b.rows) columns = std::max(columns, int(r.size()));
    return columns;
}

}  // namespace

int MessageMarkdown::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant MessageMarkdown::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    // A row index equal to m_rows.size() that passes the count check is the "more" row.
    if (index.row() == m_rows.size()) {  // the "more" row of a capped text
        switch (role) {
        case KeyRole: return qlonglong(m_moreKey);
        case KindRole: return QStringLiteral("more");
        case HiddenRole: return QVariantMap{{QStringLiteral("chars"), qlonglong(m_hiddenChars)}};
        case LevelRole: case IndentRole: case QuoteDepthRole: return 0;
        case TaskRole: return -1;
        case CompleteRole: return true;
        default: return QString();
        }
    }
    const Row& row = m_rows[index.row()];
    const MarkdownBlock& b = row.block;
    switch (role) {
    case KeyRole: return qlonglong(row.key);
    case KindRole: return row.kind;
    case Qt::DisplayRole:
    case HtmlRole: return b.html;
    case LevelRole: return b.level;
    case IndentRole: return b.indent;
    case QuoteDepthRole: return b.quoteDepth;
    case MarkerRole: return b.marker;
    case TaskRole: return b.task;
    case CodeRole: return b.text;
    case LanguageRole: return b.language;
    case CompleteRole: return row.complete;
    case TableHtmlRole: {
        if (b.kind != MarkdownBlock::Kind::Table) return QString();
        bool cut = false;
        // The table html is rebuilt on each request, with border and header colours chosen by
        // m_dark.
        return preview::markdownTableHtml(cappedTable(b, kMaxTableColumns, kMaxTableRows, &cut), m_dark ? QColor(0x3a, 0x41, 0x50) : QColor(0xc9, 0xce, 0xd8),
                                          m_dark ? QColor(0x1f, 0x23, 0x2c) : QColor(0xf0, 0xf2, 0xf6));
    }
    case UrlRole: return b.url;
    case AltRole: return b.alt;
    case PlainTextRole: return b.plainText;
    // Only action rows report a tab, taken from their settings link.
    case TabRole: return row.kind == QLatin1String("action") ? settingsLinkTab(b.url) : QString();
    case HiddenRole: {
        if (b.kind != MarkdownBlock::Kind::Table) return QVariant();
        bool cut = false;
        cappedTable(b, kMaxTableColumns, kMaxTableRows, &cut);
        // Tables report their full size only when capped. Example: 300 rows over kMaxTableRows
        // give {"rows": 300, "columns": …}.
        if (!cut) return QVariant();
        return QVariantMap{{QStringLiteral("rows"), int(b.rows.size())}, {QStringLiteral("columns"), tableColumns(b)}};
    }
    default: return {};
    }
}

QHash<int, QByteArray> MessageMarkdown::roleNames() const {
    return {{KeyRole, "blockKey"}, {KindRole, "kind"}, {HtmlRole, "html"}, {LevelRole, "level"},
            {IndentRole, "indent"}, {QuoteDepthRole, "quoteDepth"}, {MarkerRole, "marker"},
            {TaskRole, "task"}, {CodeRole, "code"}, {LanguageRole, "language"},
            {CompleteRole, "complete"}, {TableHtmlRole, "tableHtml"}, {UrlRole, "url"},
            {AltRole, "alt"}, {PlainTextRole, "plainText"}, {TabRole, "tab"}, {HiddenRole, "hidden"}};
}

void MessageMarkdown::copyToClipboard(const QString& text) const {
    // The clipboard can be absent, in which case nothing is copied.
    if (auto* cb = QGuiApplication::clipboard()) cb->setText(text);
}

}  // namespace lumova
