/*
 * Turns source text into coloured spans, using grammars loaded from JSON resources. A grammar is a
 * set of named states, each an ordered list of rules: anchored PCRE2 patterns, identifier or
 * word-list lookups, and includes of other states. highlightLine walks one line with a stack of
 * global state ids. At each position it tries only the rules that the state's first-character
 * dispatch table allows, then pushes and pops states and appends merged spans. Loading runs under
 * one mutex and publishes finished states into a fixed table of atomic pointers, so tokenizing on
 * pool threads takes no lock. tokenize carries the stack from line to line, tokenizeAsync runs it
 * on its own pool and answers on the GUI thread, and toStyledText turns spans into escaped rich
 * text.
 */
#include "Highlighter.h"

#include "HighlightTheme.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it sits in this wrapper. The constructor
// calls it before listing the grammar directory.
static void initHighlightResources() { Q_INIT_RESOURCE(highlight_data); }

namespace lumova::preview {

namespace {

// The order must follow the TokenKind enumerators, because both name functions index this array by
// enum value. The static_assert checks only the count.
constexpr const char* kKindNames[] = {
    "plain",    "keyword", "type",     "builtin",  "function",  "constant", "string",
    "escape",   "number",  "comment",  "operator", "punctuation", "variable", "property",
    "tag",      "attribute", "regex",  "meta",     "heading",   "emphasis", "strong",
    "link",     "inserted", "deleted", "namespace", "invalid"};
static_assert(std::size(kKindNames) == size_t(TokenKind::Count));

// This bounds the global state ids of all grammars together. `published` has exactly this many
// slots, and every id fits in a quint16.
constexpr int kMaxStates = 16384;
constexpr int kMaxIncludeDepth = 8;
constexpr int kMaxEmptyMatches = 8;  // zero-width state changes in a row at one position
// There is one dispatch bucket per ASCII character 0..127, and bucket 128 for every other UTF-16
// unit.
constexpr int kBuckets = 129;        // ASCII first characters, then "anything else"
// This covers the whole match plus up to 23 capture groups. compileRule trims group kinds beyond
// that.
constexpr int kOvectorPairs = 24;

const QString kGrammarDir = QStringLiteral(":/lumova/highlight/grammars/");

// Open-addressing table from a word to its kind, looked up with a QStringView so that no string is
// allocated per identifier.
class WordTable {
public:
    void setIgnoreCase(bool on) { m_ignoreCase = on; }
    // The table is kept at most half full, so the probe loops in find and place always reach an
    // empty slot. The first insert grows it from 0 to 64 slots. Sizes stay powers of two, so `&
    // mask` replaces a modulo.
    void insert(const QString& word, TokenKind kind) {
        if (word.isEmpty()) return;
        const QString w = m_ignoreCase ? word.toLower() : word;
        if ((m_count + 1) * 2 > qsizetype(m_slots.size())) grow();
        place(w, kind);
    }
    bool isEmpty() const { return m_count == 0; }
    // Plain when the word is not in the table.
    TokenKind find(QStringView word) const {
        // Probing is linear from the hash until the word or an empty (null) slot, which means
        // absent. With ignoreCase, words are lower-cased on insert while lookups fold only ASCII
        // A–Z, so "IF" finds "if".
        if (m_count == 0) return TokenKind::Plain;
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash(word) & mask;; i = (i + 1) & mask) {
            const Slot& s = m_slots[i];
            if (s.word.isNull()) return TokenKind::Plain;
            if (equal(s.word, word)) return s.kind;
        }
    }

private:
    struct Slot {
        QString word;
        TokenKind kind = TokenKind::Plain;
    };
    static char16_t fold(char16_t c) { return (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c; }
    // The hash multiplies and xors over each UTF-16 unit, folded when case is ignored, and a final
    // shift-mix makes the low bits that the mask keeps depend on the high ones.
    size_t hash(QStringView w) const {
        size_t h = 1469598103934665603ull;
        for (QChar ch : w) {
            h ^= m_ignoreCase ? fold(ch.unicode()) : ch.unicode();
            h *= 1099511628211ull;
        }
        return h ^ (h >> 29);
    }
    bool equal(const QString& stored, QStringView w) const {
        if (stored.size() != w.size()) return false;
        if (!m_ignoreCase) return QStringView(stored) == w;
        for (qsizetype i = 0; i < w.size(); ++i)
            if (stored.at(i).unicode() != fold(w.at(i).unicode())) return false;
        return true;
    }
    // A repeated word keeps its slot and takes the newer kind. A word listed under two kinds
    // therefore ends with the one inserted last.
    void place(const QString& w, TokenKind kind) {
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash(w) & mask;; i = (i + 1) & mask) {
            Slot& s = m_slots[i];
            if (s.word.isNull()) {
                s.word = w;
                s.kind = kind;
                ++m_count;
                return;
            }
            if (s.word == w) {
                s.kind = kind;
                return;
            }
        }
    }
    // Every stored word is rehashed into a table twice the size. m_count is rebuilt by place.
    void grow() {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.resize(old.empty() ? 64 : old.size() * 2);
        m_count = 0;
        for (Slot& s : old)
            if (!s.word.isNull()) place(s.word, s.kind);
    }
    std::vector<Slot> m_slots;
    qsizetype m_count = 0;
    bool m_ignoreCase = false;
};

struct Grammar;

// A rule is tried at one position. On a match it appends its spans, then pops `pop` states, then
// pushes the ids in `push` in order.
struct Rule {
    enum Type { Regex, Identifier, WordList, Include };
    Type type = Regex;
    pcre2_code* code = nullptr;  // anchored and JIT-compiled (owned by the grammar)
    bool jit = false;
    TokenKind kind = TokenKind::Plain;
    std::vector<TokenKind> groups;  // kinds of capture groups 1…n; empty: the whole match is `kind`
    int pop = 0;
    std::vector<quint16> push;
    // Identifier rules: keyword lookup, then these fall-backs.
    const WordTable* words = nullptr;
    const Grammar* grammar = nullptr;
    TokenKind callKind = TokenKind::Plain;         // identifier followed by "(" (Plain: off)
    TokenKind capitalizedKind = TokenKind::Plain;  // identifier starting upper-case (Plain: off)
    bool requireWord = false;                      // WordList: only listed words match
    // First-character filter: bit c set when the rule can start with ASCII c; bit 128 for others.
    std::array<quint64, 3> first{~0ull, ~0ull, ~0ull};
    QString includeName;  // Include rules before expansion
    // `bucket >> 6` picks the word and `bucket & 63` the bit. For example, bucket 97 is word 1,
    // bit 33.
    bool canStartWith(int bucket) const { return first[bucket >> 6] & (1ull << (bucket & 63)); }
};

// defaultKind colours text that no rule matches. popAtEol makes the state leave the stack at the
// end of each line.
struct State {
    const Grammar* grammar = nullptr;
    QString name;
    std::vector<Rule> rules;
    // dispatch[b] lists, in rule order, the indexes of the rules that can start with bucket b.
    std::array<std::vector<quint16>, kBuckets> dispatch;
    TokenKind defaultKind = TokenKind::Plain;
    bool popAtEol = false;
};

// Owns the compiled codes of its rules and frees them when destroyed. The ASCII word tables decide
// identifier boundaries; beyond ASCII, Unicode letter and number classes decide.
struct Grammar {
    QString key;
    QHash<QString, quint16> stateIds;
    WordTable keywords;
    std::vector<std::unique_ptr<WordTable>> extraTables;
    std::vector<pcre2_code*> codes;
    std::array<bool, 128> wordStart{};
    std::array<bool, 128> wordPart{};
    bool ignoreCase = false;
    quint16 root = 0;

    bool isWordStart(char16_t c) const { return c < 128 ? wordStart[c] : QChar(c).isLetter(); }
    bool isWordPart(char16_t c) const { return c < 128 ? wordPart[c] : QChar(c).isLetterOrNumber(); }
    ~Grammar() {
        for (pcre2_code* c : codes) pcre2_code_free(c);
    }
};

// One match-data block per thread, reused by every match on that thread. It holds kOvectorPairs
// offset pairs.
struct MatchData {
    pcre2_match_data* data = pcre2_match_data_create(kOvectorPairs, nullptr);
    ~MatchData() { pcre2_match_data_free(data); }
};

MatchData& threadMatchData() {
    thread_local MatchData md;
    return md;
}

// Per thread: the match context with its own JIT stack. A line is at most kMaxLineChars long, so
// a pattern that iterates once per character (a string of 4,000 escapes) needs a deeper stack
// than PCRE2's default 32 KiB; without it the match fails, the string falls apart into single
// characters and every other rule gets retried inside it.
struct MatchContext {
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    pcre2_jit_stack* stack = pcre2_jit_stack_create(64 * 1024, 2 * 1024 * 1024, nullptr);
    MatchContext() {
        // Bounds on backtracking keep one pathological pattern from stalling a worker.
        pcre2_set_match_limit(context, 1000000);
        // When a limit is hit, the match returns a negative code, and runRule treats that as no
        // match.
        pcre2_set_depth_limit(context, 4 * Highlighter::kMaxLineChars);
        // If the JIT stack could not be created, JIT matching falls back to PCRE2's default stack.
        if (stack) pcre2_jit_stack_assign(context, nullptr, stack);
    }
    ~MatchContext() {
        pcre2_match_context_free(context);
        if (stack) pcre2_jit_stack_free(stack);
    }
};

pcre2_match_context* matchContext() {
    thread_local MatchContext mc;
    return mc.context;
}

// The merge is shallow: a key in `over` replaces the same key in `base` whole, nested objects
// included.
QJsonObject mergeObjects(QJsonObject base, const QJsonObject& over) {
    for (auto it = over.begin(); it != over.end(); ++it) base.insert(it.key(), it.value());
    return base;
}

}  // namespace

struct Highlighter::Private {
    // Loading is serialised by the mutex; tokenizing takes no lock. A loader builds a grammar's
    // states completely and only then publishes them in `published`, a fixed table of pointers
    // that never moves: a tokenizer reads a state only through a published id, so it never sees a
    // state being built or a container being resized.
    mutable std::mutex mutex;
    QHash<QString, Grammar*> grammars;  // loaded; never removed
    // A key that failed once is never retried; loadLocked returns null for it at once.
    QSet<QString> failed;
    std::vector<std::unique_ptr<State>> states;  // by global id, loader side (id 0: "no state")
    // Every slot starts null, so state(id) returns null for an id not yet published, or never
    // published.
    std::unique_ptr<std::atomic<const State*>[]> published{new std::atomic<const State*>[kMaxStates]()};
    // Every grammar stays alive here, including one removed from `grammars` after a failed load,
    // because states and rules point into it.
    std::vector<std::unique_ptr<Grammar>> owned;
    // Grammar file names without ".json", kept sorted so hasGrammar can use a binary search.
    QStringList available;

    const State* state(quint16 id) const { return published[id].load(std::memory_order_acquire); }

    Grammar* grammarLocked(const QString& key) const { return grammars.value(key, nullptr); }
    Grammar* loadLocked(const QString& key, int depth);
    bool readJson(const QString& key, QJsonObject& out, int depth, QString& error);
    bool compileRule(Grammar& g, const QJsonObject& r, Rule& rule, QString& error, int depth);
    quint16 resolveState(Grammar& g, const QString& name, QString& error, int depth);

    bool runRule(const Rule& rule, QStringView line, qsizetype pos, qsizetype& end,
                 HighlightSpans& out, qsizetype offset) const;
};

namespace {

// Empty and Plain pieces are dropped. A piece that continues the last span with the same kind
// extends it: keyword (0,3) followed by keyword (3,2) becomes (0,5). As long as callers append
// forward, spans stay sorted and non-overlapping.
void appendSpan(HighlightSpans& out, qsizetype start, qsizetype length, TokenKind kind) {
    if (length <= 0 || kind == TokenKind::Plain) return;
    if (!out.isEmpty()) {
        HighlightSpan& last = out.last();
        if (last.kind == kind && last.start + last.length == start) {
            last.length += length;
            return;
        }
    }
    out.append(HighlightSpan{start, length, kind});
}

}  // namespace

QString tokenKindName(TokenKind kind) {
    const auto i = size_t(kind);
    // A kind outside the table gives a null string.
    return i < std::size(kKindNames) ? QString::fromLatin1(kKindNames[i]) : QString();
}

TokenKind tokenKindFromName(QStringView name) {
    // This is a linear search. An unknown or empty name gives Plain, so a caller that must tell
    // "plain" apart compares the name itself.
    for (size_t i = 0; i < std::size(kKindNames); ++i)
        if (name == QLatin1String(kKindNames[i])) return TokenKind(i);
    return TokenKind::Plain;
}

Highlighter& Highlighter::instance() {
    static Highlighter h;
    return h;
}

// The resource directory is listed once here; grammars themselves load lazily on first use.
Highlighter::Highlighter() : d(std::make_unique<Private>()) {
    initHighlightResources();
    const QStringList files = QDir(kGrammarDir).entryList({QStringLiteral("*.json")}, QDir::Files);
    for (const QString& f : files) d->available.append(f.chopped(5));
    d->available.sort();
}

Highlighter::~Highlighter() = default;

QStringList Highlighter::availableLanguages() const { return d->available; }

// This checks only that a grammar file exists, not that it loads.
bool Highlighter::hasGrammar(const QString& key) const {
    return std::binary_search(d->available.cbegin(), d->available.cend(), key);
}

bool Highlighter::isLoaded(const QString& key) const {
    std::lock_guard lock(d->mutex);
    return d->grammars.contains(key);
}

bool Highlighter::ensureLoaded(const QString& key) {
    // An empty key and "none" both mean no highlighting.
    if (key.isEmpty() || key == QLatin1String("none")) return false;
    std::lock_guard lock(d->mutex);
    return d->loadLocked(key, 0) != nullptr;
}

// Reads one grammar file and, through "extends", its chain of bases, returning one flat object.
// `depth` counts inheritance levels. Past kMaxIncludeDepth it fails, which also ends a cycle of
// extends.
bool Highlighter::Private::readJson(const QString& key, QJsonObject& out, int depth,
                                    QString& error) {
    if (depth > kMaxIncludeDepth) {
        error = QStringLiteral("grammar inheritance too deep");
        return false;
    }
    QFile file(kGrammarDir + key + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("no grammar file");
        return false;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &pe);
    if (!doc.isObject()) {
        error = pe.errorString();
        return false;
    }
    QJsonObject obj = doc.object();
    const QString base = obj.value(QLatin1String("extends")).toString();
    if (!base.isEmpty()) {
        // A derived grammar replaces whole states of its base and adds keywords to the base's.
        QJsonObject parent;
        if (!readJson(base, parent, depth + 1, error)) return false;
        // States merge by name, so a state in the derived file replaces the base's state of that
        // name whole.
        QJsonObject states = mergeObjects(parent.value(QLatin1String("states")).toObject(),
                                          obj.value(QLatin1String("states")).toObject());
        QJsonObject keywords = parent.value(QLatin1String("keywords")).toObject();
        // Keyword arrays are appended per kind unless replaceKeywords is set. Other top-level keys
        // merge with the derived file winning; then the merged states and keywords are written
        // back and "extends" is removed, so the result no longer refers to a base.
        if (!obj.value(QLatin1String("replaceKeywords")).toBool()) {
            const QJsonObject own = obj.value(QLatin1String("keywords")).toObject();
            for (auto it = own.begin(); it != own.end(); ++it) {
                QJsonArray words = keywords.value(it.key()).toArray();
                for (const QJsonValue& w : it.value().toArray()) words.append(w);
                keywords.insert(it.key(), words);
            }
        } else {
            keywords = obj.value(QLatin1String("keywords")).toObject();
        }
        obj = mergeObjects(parent, obj);
        obj.insert(QLatin1String("states"), states);
        obj.insert(QLatin1String("keywords"), keywords);
        obj.remove(QLatin1String("extends"));
    }
    out = obj;
    return true;
}

// A name is either "state" in this grammar or "key#state" in another. "key#" alone means that
// grammar's root. The other grammar is loaded on demand. On failure it returns 0, the "no state"
// id, and sets `error`.
quint16 Highlighter::Private::resolveState(Grammar& g, const QString& name, QString& error,
                                           int depth) {
    const qsizetype hash = name.indexOf(QLatin1Char('#'));
    if (hash < 0) {
        auto it = g.stateIds.constFind(name);
        if (it == g.stateIds.cend()) {
            error = QStringLiteral("unknown state ") + name;
            return 0;
        }
        return *it;
    }
    const QString otherKey = name.left(hash);
    const QString stateName = name.mid(hash + 1);
    // A reference to this grammar's own key uses it directly instead of a lookup.
    Grammar* other = otherKey == g.key ? &g : loadLocked(otherKey, depth + 1);
    if (!other) {
        error = QStringLiteral("cannot load ") + otherKey;
        return 0;
    }
    auto it = other->stateIds.constFind(stateName.isEmpty() ? QStringLiteral("root") : stateName);
    if (it == other->stateIds.cend()) {
        error = QStringLiteral("unknown state ") + name;
        return 0;
    }
    return *it;
}

bool Highlighter::Private::compileRule(Grammar& g, const QJsonObject& r, Rule& rule,
                                       QString& error, int depth) {
    rule.grammar = &g;
    rule.kind = tokenKindFromName(r.value(QLatin1String("kind")).toString());
    // An include is only recorded here. Phase 3 of loadLocked expands it once every state has its
    // rules.
    if (r.contains(QLatin1String("include"))) {
        rule.type = Rule::Include;
        rule.includeName = r.value(QLatin1String("include")).toString();
        return true;
    }
    const QJsonArray groups = r.value(QLatin1String("groups")).toArray();
    for (const QJsonValue& v : groups) rule.groups.push_back(tokenKindFromName(v.toString()));

    // Transitions: "pop": n (true = 1), "push": "state" or ["a", "b"], "next": replace the top.
    const QJsonValue pop = r.value(QLatin1String("pop"));
    // "pop" accepts true (1), false (0) or a number.
    rule.pop = pop.isBool() ? (pop.toBool() ? 1 : 0) : pop.toInt();
    QJsonArray pushes;
    const QJsonValue push = r.value(QLatin1String("push"));
    if (push.isString()) pushes.append(push);
    else if (push.isArray()) pushes = push.toArray();
    const QJsonValue next = r.value(QLatin1String("next"));
    // "next" overrides "pop" and "push": it pops one state and pushes the named one, replacing the
    // top.
    if (next.isString()) {
        rule.pop = 1;
        pushes = QJsonArray{next};
    }
    for (const QJsonValue& p : pushes) {
        const quint16 id = resolveState(g, p.toString(), error, depth);
        if (!id) return false;
        rule.push.push_back(id);
    }

    // Clears the filter, then sets the bit of each ASCII character the predicate accepts, plus bit
    // 128 when `others` is true.
    auto setAsciiFirst = [&](auto predicate, bool others) {
        rule.first = {0, 0, 0};
        for (int c = 0; c < 128; ++c)
            if (predicate(char16_t(c))) rule.first[c >> 6] |= 1ull << (c & 63);
        if (others) rule.first[2] |= 1;
    };

    if (r.contains(QLatin1String("identifier")) || r.contains(QLatin1String("words"))) {
        // The identifier rule: a whole word, classified by the keyword tables.
        rule.type = r.contains(QLatin1String("words")) ? Rule::WordList : Rule::Identifier;
        // A word list gets its own table, owned by the grammar, and marks only listed words with
        // the rule's kind. Identifier rules share the grammar's keyword table.
        if (rule.type == Rule::WordList) {
            auto table = std::make_unique<WordTable>();
            table->setIgnoreCase(g.ignoreCase || r.value(QLatin1String("ignoreCase")).toBool());
            for (const QJsonValue& w : r.value(QLatin1String("words")).toArray())
                table->insert(w.toString(), rule.kind);
            rule.words = table.get();
            rule.requireWord = true;
            g.extraTables.push_back(std::move(table));
        } else {
            rule.words = &g.keywords;
            rule.kind = r.contains(QLatin1String("kind")) ? rule.kind : TokenKind::Plain;
            rule.callKind = tokenKindFromName(r.value(QLatin1String("call")).toString());
            rule.capitalizedKind =
                tokenKindFromName(r.value(QLatin1String("capitalized")).toString());
        }
        const Grammar* gp = &g;
        // Identifiers can start at any word-start character, and at any non-ASCII unit, since
        // letters there are judged per character.
        setAsciiFirst([gp](char16_t c) { return gp->isWordStart(c); }, true);
        return true;
    }

    const QString pattern = r.value(QLatin1String("match")).toString();
    if (pattern.isEmpty()) {
        error = QStringLiteral("rule without match");
        return false;
    }
    uint32_t options = 0;
    // Case folding comes from the grammar or from the rule, and applies to both the probe and the
    // anchored compile.
    if (g.ignoreCase || r.value(QLatin1String("ignoreCase")).toBool()) options |= PCRE2_CASELESS;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    const auto* sp = reinterpret_cast<PCRE2_SPTR>(pattern.utf16());
    // An unanchored twin only serves to learn which characters can start a match.
    pcre2_code* probe = pcre2_compile(sp, PCRE2_SIZE(pattern.size()), options, &errorCode,
                                      &errorOffset, nullptr);
    if (!probe) {
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(errorCode, buffer, 256);
        error = QStringLiteral("bad pattern %1 at %2: %3")
                    .arg(pattern)
                    .arg(errorOffset)
                    .arg(QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer)));
        return false;
    }
    uint32_t firstType = 0, firstUnit = 0;
    const uint8_t* bitmap = nullptr;
    pcre2_pattern_info(probe, PCRE2_INFO_FIRSTCODETYPE, &firstType);
    pcre2_pattern_info(probe, PCRE2_INFO_FIRSTBITMAP, &bitmap);
    // Type 1 means one fixed first code unit; when caseless, its lower and upper forms are added
    // too, e.g. 'd' sets 'd' and 'D'. Otherwise the bitmap gives the possible first bytes, and
    // those of 128 and up go to the shared bucket. If PCRE2 reports neither, the filter stays
    // all-set.
    if (firstType == 1) {
        pcre2_pattern_info(probe, PCRE2_INFO_FIRSTCODEUNIT, &firstUnit);
        rule.first = {0, 0, 0};
        auto setUnit = [&rule](uint32_t u) {
            if (u < 128) rule.first[u >> 6] |= 1ull << (u & 63);
            else rule.first[2] |= 1;
        };
        setUnit(firstUnit);
        if (options & PCRE2_CASELESS) {
            setUnit(QChar(char16_t(firstUnit)).toLower().unicode());
            setUnit(QChar(char16_t(firstUnit)).toUpper().unicode());
        }
    } else if (bitmap) {
        rule.first = {0, 0, 0};
        for (int c = 0; c < 256; ++c) {
            if (!(bitmap[c / 8] & (1 << (c % 8)))) continue;
            if (c < 128) rule.first[c >> 6] |= 1ull << (c & 63);
            else rule.first[2] |= 1;
        }
    }
    pcre2_code_free(probe);

    // No start-up optimisations: for a pattern that needs a certain character somewhere (":" in
    // "^\\s*::.*"), PCRE2 first searches the rest of the subject for it — once per position, which
    // made long lines quadratic. The dispatch table above already does the useful part.
    rule.code = pcre2_compile(sp, PCRE2_SIZE(pattern.size()),
                              options | PCRE2_ANCHORED | PCRE2_NO_START_OPTIMIZE, &errorCode,
                              &errorOffset, nullptr);
    if (!rule.code) {
        error = QStringLiteral("bad pattern ") + pattern;
        return false;
    }
    // Without JIT support (some platforms) the interpreter runs the same patterns.
    rule.jit = pcre2_jit_compile(rule.code, PCRE2_JIT_COMPLETE) == 0;
    // The grammar frees the code in its destructor; the probe has already been freed above.
    g.codes.push_back(rule.code);
    uint32_t captures = 0;
    pcre2_pattern_info(rule.code, PCRE2_INFO_CAPTURECOUNT, &captures);
    // Group kinds beyond the pattern's capture count, or beyond the ovector capacity, are dropped,
    // so runRule never reads past the ovector.
    if (rule.groups.size() > std::min<size_t>(captures, kOvectorPairs - 1))
        rule.groups.resize(std::min<size_t>(captures, kOvectorPairs - 1));
    return true;
}

// The caller holds the mutex. Returns the cached grammar, or null for one that failed before;
// otherwise it reads the JSON, loads the "requires" grammars first, fills the word tables and then
// runs the three phases. `depth` counts loads nested through requires and cross-grammar
// references.
Grammar* Highlighter::Private::loadLocked(const QString& key, int depth) {
    if (Grammar* g = grammarLocked(key)) return g;
    if (failed.contains(key)) return nullptr;
    auto fail = [&](const QString& why) -> Grammar* {
        qWarning().noquote() << "[Preview] grammar" << key << "failed to load:" << why;
        failed.insert(key);
        return nullptr;
    };
    if (depth > kMaxIncludeDepth) return fail(QStringLiteral("grammar references nest too deeply"));

    QString error;
    QJsonObject json;
    // readJson starts its own inheritance count at 0, separate from the reference depth.
    if (!readJson(key, json, 0, error)) return fail(error);
    for (const QJsonValue& req : json.value(QLatin1String("requires")).toArray())
        if (!loadLocked(req.toString(), depth + 1))
            return fail(QStringLiteral("required grammar ") + req.toString());

    auto grammar = std::make_unique<Grammar>();
    Grammar& g = *grammar;
    g.key = key;
    g.ignoreCase = json.value(QLatin1String("ignoreCase")).toBool();
    g.keywords.setIgnoreCase(g.ignoreCase);
    for (int c = 0; c < 128; ++c) {
        // By default ASCII letters and '_' start a word and digits may follow. "wordChars" adds to
        // both sets, "wordPartChars" only to the second.
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        g.wordStart[c] = letter;
        g.wordPart[c] = letter || (c >= '0' && c <= '9');
    }
    for (QChar c : json.value(QLatin1String("wordChars")).toString())
        if (c.unicode() < 128) g.wordStart[c.unicode()] = g.wordPart[c.unicode()] = true;
    for (QChar c : json.value(QLatin1String("wordPartChars")).toString())
        if (c.unicode() < 128) g.wordPart[c.unicode()] = true;
    const QJsonObject keywords = json.value(QLatin1String("keywords")).toObject();
    for (auto it = keywords.begin(); it != keywords.end(); ++it) {
        const TokenKind kind = tokenKindFromName(it.key());
        for (const QJsonValue& w : it.value().toArray()) g.keywords.insert(w.toString(), kind);
    }

    // Phase 1: allocate a global id for every state so that rules can reference any of them.
    const QJsonObject statesJson = json.value(QLatin1String("states")).toObject();
    if (!statesJson.contains(QLatin1String("root"))) return fail(QStringLiteral("no root state"));
    // The +1 leaves room for id 0 on the very first load. Ids stay below kMaxStates, so each one
    // indexes `published`.
    if (states.size() + statesJson.size() + 1 >= size_t(kMaxStates))
        return fail(QStringLiteral("too many states"));
    if (states.empty()) states.push_back(std::make_unique<State>());  // id 0 is "no state"
    // This grammar's states take the contiguous id range from firstId up to endId.
    const size_t firstId = states.size();
    for (auto it = statesJson.begin(); it != statesJson.end(); ++it) {
        const auto id = quint16(states.size());
        states.push_back(std::make_unique<State>());
        states.back()->grammar = &g;
        states.back()->name = it.key();
        g.stateIds.insert(it.key(), id);
    }
    // Grammars loaded while this one compiles (references to other languages) take the ids after
    // this range and publish their own states.
    const size_t endId = states.size();
    g.root = g.stateIds.value(QStringLiteral("root"));
    // Registered before its rules compile so that grammars referring back to this one resolve.
    grammars.insert(key, &g);
    Grammar* raw = grammar.get();
    // Kept in `owned` even if failAndForget later drops it from `grammars`, since the allocated
    // states point into it.
    owned.push_back(std::move(grammar));
    // A grammar that fails leaves its ids unpublished (and unused); nothing published changes.
    auto failAndForget = [&](const QString& why) {
        grammars.remove(key);
        return fail(why);
    };

    // Phase 2: rules.
    for (auto it = statesJson.begin(); it != statesJson.end(); ++it) {
        // A state is either an array of rules, or an object with "rules", a "default" kind and
        // "eol": "pop".
        State& st = *states[g.stateIds.value(it.key())];
        QJsonArray rulesJson;
        if (it.value().isArray()) {
            rulesJson = it.value().toArray();
        } else {
            const QJsonObject so = it.value().toObject();
            rulesJson = so.value(QLatin1String("rules")).toArray();
            st.defaultKind = tokenKindFromName(so.value(QLatin1String("default")).toString());
            st.popAtEol = so.value(QLatin1String("eol")).toString() == QLatin1String("pop");
        }
        for (const QJsonValue& rv : rulesJson) {
            Rule rule;
            if (!compileRule(g, rv.toObject(), rule, error, depth))
                return failAndForget(it.key() + QStringLiteral(": ") + error);
            st.rules.push_back(std::move(rule));
        }
    }

    // Phase 3: expand includes (in place, in order, with a depth cap), then build dispatch tables.
    std::function<bool(const State&, std::vector<Rule>&, int)> expand =
        [&](const State& st, std::vector<Rule>& outRules, int level) -> bool {
        // Includes are replaced in place by the rules of the included state, recursively. `level`
        // caps the nesting, so an include cycle fails instead of recursing forever. Copied rules
        // keep their own grammar pointer, so an included state from another grammar keeps that
        // grammar's word tables and word characters.
        for (const Rule& r : st.rules) {
            if (r.type != Rule::Include) {
                outRules.push_back(r);
                continue;
            }
            if (level >= kMaxIncludeDepth) return false;
            const quint16 id = resolveState(g, r.includeName, error, depth);
            if (!id) return false;
            if (!expand(*states[id], outRules, level + 1)) return false;
        }
        return true;
    };
    // Every state of this grammar is expanded from the unexpanded rule lists before any list is
    // replaced.
    std::vector<std::vector<Rule>> expanded;
    for (size_t id = firstId; id < endId; ++id) {
        std::vector<Rule> rules;
        if (!expand(*states[id], rules, 0))
            return failAndForget(states[id]->name + QStringLiteral(": include: ") + error);
        expanded.push_back(std::move(rules));
    }
    for (size_t id = firstId; id < endId; ++id) {
        State& st = *states[id];
        st.rules = std::move(expanded[id - firstId]);
        // Indexes go into each bucket in rule order, so at any position the earlier rule in a
        // state wins.
        for (size_t i = 0; i < st.rules.size(); ++i)
            for (int b = 0; b < kBuckets; ++b)
                if (st.rules[i].canStartWith(b)) st.dispatch[b].push_back(quint16(i));
    }
    // Release stores happen only after every state is complete. Tokenizers load with acquire, so
    // they see whole states or null.
    for (size_t id = firstId; id < endId; ++id)
        published[id].store(states[id].get(), std::memory_order_release);
    return raw;
}

// Tries one rule at `pos`. On a match it sets `end`, appends spans at `offset` plus their position
// in the line, and returns true.
bool Highlighter::Private::runRule(const Rule& rule, QStringView line, qsizetype pos,
                                   qsizetype& end, HighlightSpans& out, qsizetype offset) const {
    if (rule.type == Rule::Identifier || rule.type == Rule::WordList) {
        const Grammar& g = *rule.grammar;
        const qsizetype n = line.size();
        // Dispatch narrows only by first character, and non-ASCII units all share one bucket, so
        // the word start is checked again here.
        if (!g.isWordStart(line[pos].unicode())) return false;
        qsizetype e = pos + 1;
        while (e < n && g.isWordPart(line[e].unicode())) ++e;
        const QStringView word = line.sliced(pos, e - pos);
        // A word found in the table takes the table's kind. Otherwise the fallbacks apply: a
        // capitalized kind for a word starting upper-case, else the call kind when the next
        // non-blank character is '('. For example, "foo (x" skips the space, sees '(' and takes
        // the call kind.
        TokenKind kind = rule.words ? rule.words->find(word) : TokenKind::Plain;
        if (kind == TokenKind::Plain) {
            // A word-list rule matches only listed words, so an unlisted word leaves the position
            // to the next candidate rule.
            if (rule.requireWord) return false;
            kind = rule.kind;
            if (rule.capitalizedKind != TokenKind::Plain && line[pos].isUpper()) {
                kind = rule.capitalizedKind;
            } else if (rule.callKind != TokenKind::Plain) {
                qsizetype k = e;
                while (k < n && (line[k] == QLatin1Char(' ') || line[k] == QLatin1Char('\t'))) ++k;
                if (k < n && line[k] == QLatin1Char('(')) kind = rule.callKind;
            }
        }
        appendSpan(out, offset + pos, e - pos, kind);
        end = e;
        return true;
    }

    pcre2_match_data* md = threadMatchData().data;
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(line.utf16());
    const int rc =
        rule.jit ? pcre2_jit_match(rule.code, subject, PCRE2_SIZE(line.size()), PCRE2_SIZE(pos), 0,
                                   md, matchContext())
                 : pcre2_match(rule.code, subject, PCRE2_SIZE(line.size()), PCRE2_SIZE(pos), 0, md,
                               matchContext());
    // Negative codes cover both no match and a hit on the match or depth limit; every one means
    // the rule does not apply.
    if (rc < 0) return false;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    end = qsizetype(ov[1]);
    if (rule.groups.empty()) {
        appendSpan(out, offset + pos, end - pos, rule.kind);
        return true;
    }
    // Groups in order; text of the match outside every group takes the rule's kind.
    qsizetype cursor = pos;
    // rc is the highest set group plus one, so groups beyond it are unset. Text before each group
    // takes the rule's kind and the group takes its own. For example, a match "def foo" with group
    // 1 at 4..7 gives 0..4 in the rule kind, then 4..7 in the group kind. Unset groups, and groups
    // that start before the cursor, are skipped.
    for (size_t gi = 0; gi < rule.groups.size() && int(gi + 1) < rc; ++gi) {
        const PCRE2_SIZE s = ov[2 * (gi + 1)], e = ov[2 * (gi + 1) + 1];
        if (s == PCRE2_UNSET || qsizetype(s) < cursor) continue;
        appendSpan(out, offset + cursor, qsizetype(s) - cursor, rule.kind);
        appendSpan(out, offset + qsizetype(s), qsizetype(e - s), rule.groups[gi]);
        cursor = qsizetype(e);
    }
    appendSpan(out, offset + cursor, end - cursor, rule.kind);
    return true;
}

HighlightState Highlighter::initialState(const QString& key) {
    HighlightState s;
    if (key.isEmpty() || key == QLatin1String("none")) return s;
    std::lock_guard lock(d->mutex);
    // An empty stack is the null state. highlightLine returns it unchanged and adds no spans, so
    // text without a loadable grammar stays plain.
    if (const Grammar* g = d->loadLocked(key, 0)) s.m_stack.append(g->root);
    return s;
}

HighlightState Highlighter::highlightLine(QStringView line, const HighlightState& state,
                                          HighlightSpans& out, qsizetype offset) const {
    if (state.isNull()) return state;
    // Rules see at most kMaxLineChars characters: whatever a pattern does, it cannot scan further.
    if (line.size() > kMaxLineChars) line = line.first(kMaxLineChars);
    // Works on a copy of the stack. If a state is not published, the incoming state is returned;
    // spans already appended for this line stay in `out`.
    HighlightState next = state;
    auto& stack = next.m_stack;
    const qsizetype n = line.size();
    qsizetype pos = 0;
    int emptyMatches = 0;
    while (pos < n) {
        const State* current = d->state(stack.last());
        if (!current) return state;  // a state of a grammar that failed to load: stay plain
        const State& st = *current;
        const char16_t c = line[pos].unicode();
        // Only the rules that can start with this character are tried, in order.
        const auto& candidates = st.dispatch[c < 128 ? c : 128];
        bool matched = false;
        for (quint16 ri : candidates) {
            const Rule& rule = st.rules[ri];
            qsizetype end = pos;
            const qsizetype mark = out.size();
            if (!d->runRule(rule, line, pos, end, out, offset)) continue;
            const bool transitions = rule.pop > 0 || !rule.push.empty();
            // A zero-width match is kept only if it changes the stack and fewer than
            // kMaxEmptyMatches have happened in a row here. Otherwise its spans are undone and the
            // next rule is tried, which stops a push/pop pair from cycling forever at one
            // position.
            if (end == pos) {
                if (!transitions || emptyMatches >= kMaxEmptyMatches) {
                    out.resize(mark);
                    continue;
                }
                ++emptyMatches;
            } else {
                emptyMatches = 0;
            }
            // Popping never removes the bottom state.
            for (int i = 0; i < rule.pop && stack.size() > 1; ++i) stack.removeLast();
            for (quint16 id : rule.push) {
                // On a full stack the top is dropped before each push, so the depth never exceeds
                // kMaxDepth.
                if (stack.size() >= HighlightState::kMaxDepth) stack.removeLast();
                stack.append(id);
            }
            pos = end;
            matched = true;
            break;
        }
        if (matched) continue;
        // Nothing starts here: take a whole word (so that keywords never match inside one), then
        // every following character that no rule of this state can start with.
        qsizetype end = pos + 1;
        const Grammar& g = *st.grammar;
        if (g.isWordPart(c))
            while (end < n && g.isWordPart(line[end].unicode())) ++end;
        while (end < n) {
            const char16_t e = line[end].unicode();
            // The plain run stops at a character some rule of this state could start with, or at a
            // word character, which begins a new run. The whole run takes the state's default
            // kind.
            if (!st.dispatch[e < 128 ? e : 128].empty() || g.isWordPart(e)) break;
            ++end;
        }
        appendSpan(out, offset + pos, end - pos, st.defaultKind);
        pos = end;
        emptyMatches = 0;
    }
    // At line end, each top state marked popAtEol is popped until the first one that is not; the
    // bottom state always stays.
    while (stack.size() > 1) {
        const State* top = d->state(stack.last());
        if (!top || !top->popAtEol) break;
        stack.removeLast();
    }
    return next;
}

// Lines end at '\n', '\r' or "\r\n". Each line gets its offset within `text`, so spans are
// positions in the whole text. A negative maxChars means no limit.
HighlightSpans Highlighter::tokenize(const QString& key, QStringView text, qsizetype maxChars,
                                     const std::atomic_bool* cancel) {
    HighlightSpans spans;
    HighlightState state = initialState(key);
    if (state.isNull()) return spans;
    if (maxChars >= 0 && maxChars < text.size()) text = text.first(maxChars);
    const qsizetype n = text.size();
    qsizetype start = 0;
    // An empty text still runs one empty line, as does the end of a text that ends in a line
    // break.
    while (start <= n) {
        // Cancel is checked between lines only; a cancelled run returns the spans collected so
        // far.
        if (cancel && cancel->load(std::memory_order_relaxed)) break;
        qsizetype end = start;
        while (end < n && text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('\r')) ++end;
        state = highlightLine(text.sliced(start, end - start), state, spans, start);
        if (end >= n) break;
        start = end + ((text[end] == QLatin1Char('\r') && end + 1 < n &&
                        text[end + 1] == QLatin1Char('\n'))
                           ? 2
                           : 1);
    }
    return spans;
}

QThreadPool* Highlighter::pool() {
    // Its own threads: decoding and reading run on the global pool and never queue behind this.
    static QThreadPool* workers = [] {
        auto* p = new QThreadPool;
        // Half the ideal thread count, at least one. Idle threads exit after 10 seconds, and the
        // pool itself is never deleted.
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
        p->setExpiryTimeout(10000);
        return p;
    }();
    return workers;
}

HighlightJob Highlighter::tokenizeAsync(const QString& key, const QString& text, QObject* context,
                                        std::function<void(HighlightSpans)> done, qsizetype maxChars) {
    HighlightJob job;
    // The flag is shared by the returned handle and both lambdas. It is checked before the work,
    // between lines, after the work, and on the GUI thread, so a cancel at any of those points
    // keeps `done` from running.
    job.m_cancelled = std::make_shared<std::atomic_bool>(false);
    QPointer<QObject> guard(context);
    pool()->start([this, key, text, maxChars, guard = std::move(guard), done = std::move(done),
                   cancelled = job.m_cancelled]() mutable {
        // Key and text are captured by value, so the caller may change its own text meanwhile.
        if (cancelled->load(std::memory_order_relaxed)) return;
        HighlightSpans spans;
        // Loading takes the mutex on the pool thread, not on the caller's thread.
        if (ensureLoaded(key)) spans = tokenize(key, text, maxChars, cancelled.get());
        if (cancelled->load(std::memory_order_relaxed)) return;
        // Posting to qApp runs the delivery lambda on the application's main thread.
        QMetaObject::invokeMethod(
            qApp,
            [guard = std::move(guard), done = std::move(done), cancelled = std::move(cancelled),
             spans = std::move(spans)]() mutable {
                // `done` runs only while the context object still exists and the job was not
                // cancelled.
                if (guard && !cancelled->load(std::memory_order_relaxed)) done(std::move(spans));
            },
            Qt::QueuedConnection);
    });
    return job;
}

// Converts [start, start + length) into rich text. It escapes &, <, > and ", expands tabs to
// spaces by column, drops CR and LF, and wraps each span in font, b and i tags from the theme. A
// negative or too long length runs to the end of the text.
QString Highlighter::toStyledText(QStringView text, const HighlightSpans& spans,
                                  const HighlightTheme& theme, qsizetype start, qsizetype length,
                                  int tabWidth) {
    if (length < 0 || start + length > text.size()) length = text.size() - start;
    QString out;
    out.reserve(length + length / 2);
    qsizetype column = 0;
    auto appendEscaped = [&](QStringView piece) {
        for (QChar ch : piece) {
            switch (ch.unicode()) {
            case '&': out += QLatin1String("&amp;"); break;
            case '<': out += QLatin1String("&lt;"); break;
            case '>': out += QLatin1String("&gt;"); break;
            case '"': out += QLatin1String("&quot;"); break;
            case '\t': {
                // A tab pads to the next multiple of tabWidth. At column 5 with tabWidth 4 it adds
                // 3 spaces; column grows by 2 here and by 1 below, reaching 8.
                const int spaces = tabWidth - int(column % tabWidth);
                out += QString(spaces, QLatin1Char(' '));
                column += spaces - 1;
                break;
            }
            case '\r':
            case '\n': break;
            default: out += ch;
            }
            ++column;
        }
    };
    // First span that may overlap [start, start + length).
    auto it = std::lower_bound(spans.cbegin(), spans.cend(), start,
                               [](const HighlightSpan& s, qsizetype v) { return s.start + s.length <= v; });
    qsizetype pos = start;
    const qsizetype stop = start + length;
    // The search relies on spans being sorted and non-overlapping, as appendSpan produces them.
    // Each span is clipped to the range.
    for (; it != spans.cend() && it->start < stop; ++it) {
        const qsizetype s = std::max(it->start, start);
        const qsizetype e = std::min(it->start + it->length, stop);
        // Text in a gap between spans is added without any tags.
        if (s > pos) appendEscaped(text.sliced(pos, s - pos));
        if (e <= s) continue;
        const HighlightTheme::Style& style = theme.style(it->kind);
        const bool coloured = style.color.isValid();
        if (coloured) out += QLatin1String("<font color=\"") + style.color.name() + QLatin1String("\">");
        if (style.bold) out += QLatin1String("<b>");
        if (style.italic) out += QLatin1String("<i>");
        appendEscaped(text.sliced(s, e - s));
        if (style.italic) out += QLatin1String("</i>");
        if (style.bold) out += QLatin1String("</b>");
        if (coloured) out += QLatin1String("</font>");
        pos = e;
    }
    if (pos < stop) appendEscaped(text.sliced(pos, stop - pos));
    return out;
}

}  // namespace lumova::preview
