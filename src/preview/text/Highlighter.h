#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class QObject;
class QThreadPool;

namespace lumova::preview {

class HighlightTheme;

// What a highlighted piece of text is. Themes map each kind to a colour and weight.
enum class TokenKind : quint8 {
    Plain,
    Keyword,
    Type,
    Builtin,
    Function,
    Constant,
    String,
    Escape,
    Number,
    Comment,
    Operator,
    Punctuation,
    Variable,
    Property,
    Tag,
    Attribute,
    Regex,
    Meta,
    Heading,
    Emphasis,
    Strong,
    Link,
    Inserted,
    Deleted,
    Namespace,
    Invalid,
    Count
};

// Lower-case kind name as used in grammar files and by lumova-inspect ("keyword", "string" …).
QString tokenKindName(TokenKind kind);
// The kind for a name; Plain for unknown names.
TokenKind tokenKindFromName(QStringView name);

// One highlighted range of the tokenized text. Text between spans is plain.
struct HighlightSpan {
    qsizetype start = 0;
    qsizetype length = 0;
    TokenKind kind = TokenKind::Plain;
    bool operator==(const HighlightSpan&) const = default;
};
using HighlightSpans = QList<HighlightSpan>;

// The lexer state carried from the end of one line to the start of the next: the stack of open
// contexts (a string, a comment, an embedded style sheet …), bottom first. Two lines that start
// with equal states produce equal tokens, which is what makes re-highlighting incremental.
class HighlightState {
public:
    static constexpr int kMaxDepth = 24;

    HighlightState() = default;
    bool isNull() const { return m_stack.isEmpty(); }
    int depth() const { return int(m_stack.size()); }
    bool operator==(const HighlightState& o) const {
        return m_stack.size() == o.m_stack.size() &&
               std::equal(m_stack.begin(), m_stack.end(), o.m_stack.begin());
    }
    bool operator!=(const HighlightState& o) const { return !(*this == o); }

private:
    friend class Highlighter;
    // A fixed inline stack: states are copied for every line, so they never touch the heap.
    class Stack {
    public:
        bool isEmpty() const { return m_size == 0; }
        qsizetype size() const { return m_size; }
        const quint16* begin() const { return m_items.data(); }
        const quint16* end() const { return m_items.data() + m_size; }
        quint16 last() const { return m_items[m_size - 1]; }
        void append(quint16 id) {
            if (m_size < kMaxDepth) m_items[m_size++] = id;
        }
        void removeLast() {
            if (m_size > 0) --m_size;
        }

    private:
        std::array<quint16, kMaxDepth> m_items{};
        quint8 m_size = 0;
    };
    Stack m_stack;
};

// A highlight request running in the background. Cancelling drops its result and stops the
// worker at its next line; a default-constructed job is idle. Copies share the request.
class HighlightJob {
public:
    HighlightJob() = default;
    void cancel() const {
        if (m_cancelled) m_cancelled->store(true, std::memory_order_relaxed);
    }
    bool isCancelled() const { return m_cancelled && m_cancelled->load(std::memory_order_relaxed); }

private:
    friend class Highlighter;
    std::shared_ptr<std::atomic_bool> m_cancelled;
};

// Table-driven syntax highlighter. Languages are grammar files (JSON, bundled as resources under
// ":/lumova/highlight/grammars/<key>.json"), compiled on first use and kept for the rest of the
// run. A grammar is a set of named states, each an ordered list of rules (anchored regular
// expressions, keyword tables, an identifier rule) that may push, pop or replace states, so that
// strings, comments and embedded languages span lines. Tokenizing is line by line with carried
// state; rules are pre-dispatched on the first character so that only plausible rules are tried.
//
// Thread-safe: grammars load under a lock and are published only once complete; tokenizing takes
// no lock and reads only published, immutable data and per-thread match buffers, so workers may
// highlight in parallel while another thread loads a grammar.
//
// Time is linear in the text: grammar rules never scan an unbounded run more than once per
// position, and a line is highlighted up to kMaxLineChars characters (the rest stays plain), so no
// rule ever looks further than that.
class Highlighter {
public:
    // Characters of one line that are highlighted; a longer line is plain past this.
    static constexpr qsizetype kMaxLineChars = 4000;

    static Highlighter& instance();

    // Keys with a bundled grammar file, sorted.
    QStringList availableLanguages() const;
    bool hasGrammar(const QString& key) const;
    // True once the grammar of `key` compiled (it stays loaded).
    bool isLoaded(const QString& key) const;
    // Loads the grammar of `key` and the grammars it needs. False (and a "[Preview]" warning, once)
    // when the key has no grammar or its file does not compile.
    bool ensureLoaded(const QString& key);

    // Tokens of `text` (lines split at CRLF, CR or LF) in `key`'s grammar. Only the first
    // `maxChars` characters are tokenized when maxChars >= 0. Unknown keys and "none" give no spans.
    // When `cancel` becomes true the work stops at the next line and the spans so far are returned.
    HighlightSpans tokenize(const QString& key, QStringView text, qsizetype maxChars = -1,
                            const std::atomic_bool* cancel = nullptr);

    // tokenize() on the highlighter's own worker threads (never the pool that reads and decodes
    // files, so a long highlight cannot hold up the next file). `done` runs on the GUI thread with
    // the spans, unless the job was cancelled or `context` was destroyed first. The grammar is
    // loaded on the worker as well.
    HighlightJob tokenizeAsync(const QString& key, const QString& text, QObject* context,
                               std::function<void(HighlightSpans)> done, qsizetype maxChars = -1);
    // The worker threads of tokenizeAsync (tests wait for them to drain).
    static QThreadPool* pool();

    // Incremental use: the state a text of `key` starts in (null when the key has no grammar),
    // and one line (without its line break) tokenized from `state`. Spans are appended to `out`
    // with `offset` added to their starts; the returned state is where the next line begins.
    HighlightState initialState(const QString& key);
    HighlightState highlightLine(QStringView line, const HighlightState& state, HighlightSpans& out,
                                 qsizetype offset = 0) const;

    // Escaped rich text (Qt's styled-text subset: <font color>, <b>, <i>) of text[start, start+len)
    // with the spans coloured by `theme`. Spans are relative to the start of `text`.
    static QString toStyledText(QStringView text, const HighlightSpans& spans,
                                const HighlightTheme& theme, qsizetype start = 0,
                                qsizetype length = -1, int tabWidth = 4);

    ~Highlighter();

private:
    Highlighter();
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace lumova::preview
