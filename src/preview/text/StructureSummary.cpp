/*
 * Produces short structure summaries of JSON, Jupyter notebook and NDJSON text. A strict scanner
 * without recursion (JsonScanner) walks the text once and reports keys, values and container ends
 * to a handler. TopLevel records the top-level kind, the array element count and the object keys.
 * NotebookHandler extends it to follow cells and kernel metadata by remembering the key at each of
 * the first four object levels. The public functions run one scan and turn the handler's state
 * into rows of two strings, returning an empty summary whenever the text is not strict JSON;
 * summarizeStructure chooses which summariser to use.
 */
#include "StructureSummary.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <vector>

namespace lumova::preview {

namespace {

// Events of the scanner. Depth is the number of containers enclosing the event (the top-level
// value is at depth 0). Strings are decoded only where the handler asks for them.
class JsonHandler {
public:
    virtual ~JsonHandler() = default;
    // Returning false lets the scanner skip building a QString for keys and strings at that depth;
    // the handler then receives empty text.
    virtual bool wantsStrings(int depth) const { Q_UNUSED(depth); return false; }
    // A member key of the object at `depth` (the key's own depth is depth + 1).
    virtual void key(int depth, const QString& key) { Q_UNUSED(depth); Q_UNUSED(key); }
    // A value at `depth`: kind is one of o a s n b z (object, array, string, number, bool, null).
    virtual void value(int depth, char kind, const QString& text) {
        Q_UNUSED(depth); Q_UNUSED(kind); Q_UNUSED(text);
    }
    virtual void end(int depth, char kind) { Q_UNUSED(depth); Q_UNUSED(kind); }
};

// An iterative strict-JSON scanner: an explicit stack instead of recursion, so nesting depth is
// limited by memory alone (one byte per level).
class JsonScanner {
public:
    JsonScanner(QStringView s, JsonHandler& h) : m_s(s), m_h(h) {}

    // Returns true only when the whole text is exactly one JSON value with optional surrounding
    // whitespace; the handler may already have seen events before a false return, and the callers
    // below discard its state then.
    bool run() {
        // Each state names the tokens allowed next: after '[' only a value or ']', after ',' in an
        // array only a value, so "[1,]" and "[,1]" both fail.
        enum Expect { Value, ValueOrClose, Key, KeyOrClose, CommaOrClose, Colon };
        Expect expect = Value;
        std::vector<char> stack;
        skipSpace();
        while (true) {
            skipSpace();
            // Running out of text while something is still expected is a failure, and this
            // includes empty input.
            if (m_i >= m_s.size()) return false;
            const char16_t c = m_s[m_i].unicode();
            // depth is the stack size, the depth of a value read now; a container's end is
            // reported at depth - 1, the depth at which its opening was reported.
            const int depth = int(stack.size());
            switch (expect) {
            case ValueOrClose:
                if (c == ']') {
                    ++m_i;
                    stack.pop_back();
                    m_h.end(depth - 1, 'a');
                    // A closed container is a finished value of its parent, so control joins the
                    // path taken after a scalar.
                    goto afterValue;
                }
                [[fallthrough]];
            case Value:
                if (c == '{' || c == '[') {
                    ++m_i;
                    // The opening is reported as the member's value before its contents, so
                    // handlers learn a container's kind before its children.
                    m_h.value(depth, c == '{' ? 'o' : 'a', QString());
                    stack.push_back(char(c));
                    expect = c == '{' ? KeyOrClose : ValueOrClose;
                    continue;
                }
                if (!scalar(depth)) return false;
                goto afterValue;
            case KeyOrClose:
                if (c == '}') {
                    ++m_i;
                    stack.pop_back();
                    m_h.end(depth - 1, 'o');
                    goto afterValue;
                }
                [[fallthrough]];
            case Key: {
                if (c != '"') return false;
                QString k;
                // wantsStrings gets the key's own depth (the stack size) while key() gets the
                // enclosing object's depth, one less.
                if (!string(m_h.wantsStrings(depth) ? &k : nullptr)) return false;
                m_h.key(depth - 1, k);
                expect = Colon;
                continue;
            }
            case Colon:
                if (c != ':') return false;
                ++m_i;
                expect = Value;
                continue;
            case CommaOrClose: {
                const char top = stack.back();
                if (c == ',') {
                    ++m_i;
                    // After a comma an array wants another value and an object another key, which
                    // is how trailing commas are rejected.
                    expect = top == '[' ? Value : Key;
                    continue;
                }
                if ((top == '[' && c == ']') || (top == '{' && c == '}')) {
                    ++m_i;
                    stack.pop_back();
                    m_h.end(depth - 1, top == '[' ? 'a' : 'o');
                    goto afterValue;
                }
                return false;
            }
            }
        afterValue:
            // With the stack empty the top-level value is complete and only whitespace may follow,
            // so "1 2" or "{}x" fail.
            if (stack.empty()) {
                skipSpace();
                return m_i == m_s.size();
            }
            expect = CommaOrClose;
        }
    }

private:
    void skipSpace() {
        while (m_i < m_s.size()) {
            const char16_t c = m_s[m_i].unicode();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            ++m_i;
        }
    }
    // Advances past each matching character; a partial word such as "tru" fails, and trailing
    // letters such as "truex" fail at the next token check.
    bool literal(const char* word) {
        for (const char* p = word; *p; ++p, ++m_i)
            if (m_i >= m_s.size() || m_s[m_i] != QLatin1Char(*p)) return false;
        return true;
    }
    bool digits() {
        const qsizetype start = m_i;
        while (m_i < m_s.size() && m_s[m_i] >= QLatin1Char('0') && m_s[m_i] <= QLatin1Char('9')) ++m_i;
        return m_i > start;
    }
    bool scalar(int depth) {
        const char16_t c = m_s[m_i].unicode();
        if (c == '"') {
            const bool want = m_h.wantsStrings(depth);
            QString v;
            if (!string(want ? &v : nullptr)) return false;
            m_h.value(depth, 's', v);
            return true;
        }
        if (c == 't' || c == 'f') {
            if (!literal(c == 't' ? "true" : "false")) return false;
            m_h.value(depth, 'b', QString());
            return true;
        }
        if (c == 'n') {
            if (!literal("null")) return false;
            m_h.value(depth, 'z', QString());
            return true;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            if (c == '-') ++m_i;
            if (m_i >= m_s.size()) return false;
            // A leading zero stands alone: for "012" only "0" is consumed and the following '1'
            // then fails as an unexpected token.
            if (m_s[m_i] == QLatin1Char('0')) ++m_i;
            else if (!digits()) return false;
            if (m_i < m_s.size() && m_s[m_i] == QLatin1Char('.')) {
                ++m_i;
                // A '.' or an exponent needs at least one digit after it, so "1." and "1e+" fail.
                if (!digits()) return false;
            }
            if (m_i < m_s.size() && (m_s[m_i] == QLatin1Char('e') || m_s[m_i] == QLatin1Char('E'))) {
                ++m_i;
                if (m_i < m_s.size() && (m_s[m_i] == QLatin1Char('+') || m_s[m_i] == QLatin1Char('-'))) ++m_i;
                if (!digits()) return false;
            }
            // Numbers are only validated, never converted, so the handler gets no text for them.
            m_h.value(depth, 'n', QString());
            return true;
        }
        return false;
    }
    static int hexValue(char16_t c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // At an opening quote; decodes into `out` when given.
    bool string(QString* out) {
        // Skips the opening quote; reaching the end of the text before a closing quote fails.
        ++m_i;
        while (m_i < m_s.size()) {
            const char16_t c = m_s[m_i].unicode();
            if (c == '"') {
                ++m_i;
                return true;
            }
            // Raw control characters must be escaped in JSON, so a literal tab or newline inside a
            // string fails.
            if (c < 0x20) return false;
            if (c != '\\') {
                if (out) out->append(QChar(c));
                ++m_i;
                continue;
            }
            if (++m_i >= m_s.size()) return false;
            const char16_t e = m_s[m_i].unicode();
            char16_t decoded = 0;
            switch (e) {
            case '"': decoded = '"'; break;
            case '\\': decoded = '\\'; break;
            case '/': decoded = '/'; break;
            case 'b': decoded = '\b'; break;
            case 'f': decoded = '\f'; break;
            case 'n': decoded = '\n'; break;
            case 'r': decoded = '\r'; break;
            case 't': decoded = '\t'; break;
            case 'u': {
                if (m_i + 4 >= m_s.size()) return false;
                int v = 0;
                for (int k = 1; k <= 4; ++k) {
                    const int h = hexValue(m_s[m_i + k].unicode());
                    if (h < 0) return false;
                    v = v * 16 + h;
                }
                m_i += 4;
                decoded = char16_t(v);
                break;
            }
            default: return false;
            }
            if (out) out->append(QChar(decoded));
            ++m_i;
        }
        return false;
    }

    QStringView m_s;
    JsonHandler& m_h;
    qsizetype m_i = 0;
};

QString kindName(char kind) {
    switch (kind) {
    case 'o': return QStringLiteral("object");
    case 'a': return QStringLiteral("array");
    case 's': return QStringLiteral("string");
    case 'n': return QStringLiteral("number");
    case 'b': return QStringLiteral("boolean");
    default: return QStringLiteral("null");
    }
}

// Array-index keys come first in ascending order, then the others as they first appeared: the
// order in which object keys are listed by the scripting side of the service.
bool isArrayIndex(const QString& k, quint64* value) {
    // Only canonical decimal forms count: no sign, and no leading zero except in "0" itself. The
    // limit of ten digits keeps the accumulation below from overflowing a quint64.
    if (k.isEmpty() || k.size() > 10 || (k.size() > 1 && k.at(0) == QLatin1Char('0'))) return false;
    quint64 v = 0;
    for (QChar c : k) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        v = v * 10 + (c.unicode() - '0');
    }
    *value = v;
    // The largest accepted value is 4294967294; "4294967295" has ten digits but stays an ordinary
    // key.
    return v < 4294967295ull;
}

// Records the top-level kind and the number of elements of a top-level array. When wantKeys is set
// it also records the top-level object's keys. Deeper events are ignored.
struct TopLevel : JsonHandler {
    char kind = 0;
    qint64 entries = 0;
    QStringList keys;  // unique depth-1 keys in first-seen order
    QSet<QString> seen;
    // When false, no string is decoded and keys stays empty, which is all that validation and
    // NDJSON counting need.
    bool wantKeys = true;

    bool wantsStrings(int depth) const override { return wantKeys && depth == 1; }
    void key(int depth, const QString& k) override {
        if (depth == 0 && wantKeys && !seen.contains(k)) {
            seen.insert(k);
            keys.append(k);
        }
    }
    void value(int depth, char k, const QString&) override {
        // k is this event's kind while this->kind was stored by the depth-0 event, so only direct
        // children of a top-level array are counted.
        if (depth == 0) kind = k;
        else if (depth == 1 && this->kind == 'a') ++entries;
    }
    // Keys b, 2, a, 10 come out as 2, 10, b, a; canonical index keys are distinct, so the sort
    // orders them by number alone.
    QStringList orderedKeys() const {
        QList<QPair<quint64, QString>> indexKeys;
        QStringList others;
        for (const QString& k : keys) {
            quint64 v = 0;
            if (isArrayIndex(k, &v)) indexKeys.append({v, k});
            else others.append(k);
        }
        std::sort(indexKeys.begin(), indexKeys.end());
        QStringList out;
        for (const auto& p : indexKeys) out.append(p.second);
        return out + others;
    }
};

// Tracks the members a notebook summary needs: cells[*].cell_type and the kernel names under
// metadata. Paths are followed for the first four levels only.
struct NotebookHandler : TopLevel {
    // path[d] holds the latest key read in the open object at depth d - 1; path[0] is never set.
    QString path[5];        // the key at each object depth 1…4
    bool inCells = false;   // the current depth-1 member is "cells" and an array
    bool hasCells = false;
    QStringList cellTypes;  // one per cell
    QString displayName, kernelName, languageName;

    // Decodes up to depth 4, which covers the top-level keys, cells[i].cell_type and the string
    // values two levels under metadata.
    bool wantsStrings(int depth) const override { return depth <= 4; }
    void key(int depth, const QString& k) override {
        TopLevel::key(depth, k);
        if (depth < 4) path[depth + 1] = k;
    }
    void value(int depth, char k, const QString& text) override {
        TopLevel::value(depth, k, text);
        if (depth == 1 && kind == 'o') {
            // Each top-level member's value resets this, so elements are treated as cells only
            // while the value of a "cells" key is an array.
            inCells = path[1] == QLatin1String("cells") && k == 'a';
            if (path[1] == QLatin1String("cells")) {
                // A later duplicate key replaces the earlier member.
                hasCells = inCells;
                cellTypes.clear();
            }
        } else if (depth == 2 && inCells) {
            // Every element of cells counts as a cell, typed "unknown" until a cell_type string is
            // seen; non-object elements keep that type.
            cellTypes.append(QStringLiteral("unknown"));
        } else if (depth == 3 && inCells && k == 's' && path[3] == QLatin1String("cell_type") &&
                   !cellTypes.isEmpty()) {
            // Only a member of a cell object (not of a nested array) names the type.
            if (lastCellIsObject) cellTypes.last() = text;
        }
        // Set after the branches above, so the depth-3 check applies to members of the current
        // cell.
        if (depth == 2 && inCells) lastCellIsObject = k == 'o';
        // When a key repeats, the last matching string wins.
        if (depth == 3 && k == 's' && path[1] == QLatin1String("metadata")) {
            if (path[2] == QLatin1String("kernelspec") && path[3] == QLatin1String("display_name"))
                displayName = text;
            else if (path[2] == QLatin1String("kernelspec") && path[3] == QLatin1String("name"))
                kernelName = text;
            else if (path[2] == QLatin1String("language_info") && path[3] == QLatin1String("name"))
                languageName = text;
        }
    }
    void end(int depth, char k) override {
        if (depth == 1 && k == 'a' && inCells) inCells = false;
    }
    bool lastCellIsObject = false;
};

// Arrays give a kind row and an element count. Objects give a kind row, the key count and up to
// the first eight keys in orderedKeys order, or a no-keys text. Scalars give only the kind row.
StructureSummary jsonSummaryFrom(const TopLevel& top) {
    if (top.kind == 'a')
        return {{QStringLiteral("结构"), QStringLiteral("Array")},
                {QStringLiteral("条目"), QString::number(top.entries)}};
    if (top.kind == 'o') {
        const QStringList keys = top.orderedKeys();
        return {{QStringLiteral("结构"), QStringLiteral("Object")},
                {QStringLiteral("键"), QString::number(keys.size())},
                {QStringLiteral("预览"),
                 keys.isEmpty() ? QStringLiteral("无键") : keys.first(std::min<qsizetype>(8, keys.size())).join(QStringLiteral(", "))}};
    }
    return {{QStringLiteral("结构"), kindName(top.kind)}};
}

}  // namespace

// With wantKeys off no string is decoded; when given, kind receives a name such as "object" and is
// left untouched on failure.
bool isStrictJson(QStringView text, QString* kind) {
    TopLevel top;
    top.wantKeys = false;
    if (!JsonScanner(text, top).run()) return false;
    if (kind) *kind = kindName(top.kind);
    return true;
}

StructureSummary summarizeJson(QStringView text) {
    TopLevel top;
    if (!JsonScanner(text, top).run()) return {};
    return jsonSummaryFrom(top);
}

StructureSummary summarizeNotebook(QStringView text) {
    NotebookHandler nb;
    if (!JsonScanner(text, nb).run()) return {};
    // A top level that is not an object, or that lacks an array under "cells", falls back to the
    // plain JSON summary, which reuses the keys collected during the same scan.
    if (nb.kind != 'o' || !nb.hasCells) return jsonSummaryFrom(nb);
    QStringList order;
    QHash<QString, int> counts;
    // Types are counted in first-seen order, and an empty cell_type counts as "unknown"; code,
    // markdown, code gives "code 2, markdown 1".
    for (const QString& t : std::as_const(nb.cellTypes)) {
        const QString type = t.isEmpty() ? QStringLiteral("unknown") : t;
        if (!counts.contains(type)) order.append(type);
        ++counts[type];
    }
    QStringList parts;
    for (const QString& t : std::as_const(order)) parts.append(t + QLatin1Char(' ') + QString::number(counts.value(t)));
    StructureSummary out{{QStringLiteral("Notebook"), QStringLiteral("%1 cells").arg(nb.cellTypes.size())},
                         {QStringLiteral("类型"), parts.isEmpty() ? QStringLiteral("未知") : parts.join(QStringLiteral(", "))}};
    // Preference order is kernelspec display_name, then kernelspec name, then language_info name;
    // the row is left out when all three are empty.
    const QString kernel = !nb.displayName.isEmpty() ? nb.displayName
                           : !nb.kernelName.isEmpty() ? nb.kernelName
                                                       : nb.languageName;
    if (!kernel.isEmpty()) out.append({QStringLiteral("Kernel"), kernel});
    return out;
}

StructureSummary summarizeNdjson(QStringView text) {
    qint64 lines = 0, parsed = 0, objects = 0, arrays = 0;
    const qsizetype n = text.size();
    qsizetype start = 0;
    // Splits on \n, \r and \r\n; the <= bound lets a last line without a terminator be read, and
    // the break below ends the loop after it.
    while (start <= n) {
        qsizetype end = start;
        while (end < n && text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('\r')) ++end;
        const QStringView line = text.sliced(start, end - start);
        // Blank lines are not counted. Every other line counts toward the total, but only the
        // first kNdjsonSampleLines are parsed, so parsed, objects and arrays describe that sample
        // only.
        if (!line.trimmed().isEmpty()) {
            ++lines;
            if (lines <= kNdjsonSampleLines) {
                TopLevel top;
                top.wantKeys = false;
                if (JsonScanner(line, top).run()) {
                    ++parsed;
                    if (top.kind == 'o') ++objects;
                    else if (top.kind == 'a') ++arrays;
                }
            }
        }
        if (end >= n) break;
        // For "a\r\nb" the first line ends at 1 and start jumps by 2 to 3, so \r\n is one break
        // rather than an empty line.
        start = end + ((text[end] == QLatin1Char('\r') && end + 1 < n && text[end + 1] == QLatin1Char('\n')) ? 2 : 1);
    }
    return {{QStringLiteral("NDJSON"), QStringLiteral("%1 lines").arg(lines)},
            {QStringLiteral("可解析"), QString::number(parsed)},
            {QStringLiteral("类型"), QStringLiteral("object %1, array %2").arg(objects).arg(arrays)}};
}

StructureSummary summarizeStructure(QStringView text, const QString& extension,
                                    const QString& mimeType, const QString& languageKey) {
    // Only the MIME type is lowercased; the extension and the language key are compared exactly as
    // given.
    const QString mime = mimeType.toLower();
    // Notebook checks win over NDJSON checks, which win over the language key. json5 text goes
    // through the same strict scanner, so it is summarised only when it is also strict JSON.
    if (extension == QLatin1String("ipynb") || mime == QLatin1String("application/x-ipynb+json"))
        return summarizeNotebook(text);
    if (extension == QLatin1String("ndjson") || extension == QLatin1String("jsonl") ||
        mime == QLatin1String("application/x-ndjson"))
        return summarizeNdjson(text);
    if (languageKey == QLatin1String("json") || languageKey == QLatin1String("json5"))
        return summarizeJson(text);
    return {};
}

}  // namespace lumova::preview
