#include "ActivityFormat.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QQmlEngine>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>

namespace lumova {
namespace activity {

namespace {

// The agent's texts follow the rules of the scripting language its tools report in: "\s" there
// is every Unicode space and line break, and a line ends at any of \n, \r, U+2028, U+2029. PCRE's
// own "\s" knows only ASCII, so the class is spelled out.
const QString kSpace = QStringLiteral(
    "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}"
    "\\x{3000}\\x{FEFF}");

// One pass over a text: whether it breaks a line, and whether it is well-formed UTF-16 (every
// surrogate paired), which spares the expression engine its own check of a long text.
struct TextShape {
    bool lineBreak = false;
    bool wellFormed = true;
};
TextShape shapeOf(QStringView text) {
    TextShape shape;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029) {
            shape.lineBreak = true;
            return shape;
        }
        if (QChar::isHighSurrogate(u)) {
            if (i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode()))
                ++i;
            else
                shape.wellFormed = false;
        } else if (QChar::isLowSurrogate(u)) {
            shape.wellFormed = false;
        }
    }
    return shape;
}

struct Rewrite {
    QRegularExpression pattern;
    QString replacement;  // {{p:N}}: last path component of group N; $N: group N
};

const std::array<Rewrite, 12>& rewrites() {
    static const std::array<Rewrite, 12> rules{{
        {QRegularExpression(QStringLiteral("^Successfully wrote (\\d+) bytes to (.+)$")),
         QStringLiteral("已写入文件 {{p:2}}（$1 字节）")},
        {QRegularExpression(QStringLiteral("^Successfully wrote to (.+?) \\((\\d+) bytes\\)$")),
         QStringLiteral("已写入文件 {{p:1}}（$2 字节）")},
        {QRegularExpression(QStringLiteral("^Successfully wrote to (.+)$")),
         QStringLiteral("已写入文件 {{p:1}}")},
        {QRegularExpression(QStringLiteral("^Successfully created directory (.+)$")),
         QStringLiteral("已创建目录 {{p:1}}")},
        {QRegularExpression(QStringLiteral("^Successfully created (.+)$")),
         QStringLiteral("已创建 {{p:1}}")},
        {QRegularExpression(QStringLiteral("^Successfully (?:applied edit to|edited) (.+)$")),
         QStringLiteral("已编辑文件 {{p:1}}")},
        {QRegularExpression(QStringLiteral("^Successfully deleted (.+)$")),
         QStringLiteral("已删除 {{p:1}}")},
        {QRegularExpression(QStringLiteral("^Successfully (?:read|loaded) (.+)$")),
         QStringLiteral("已读取 {{p:1}}")},
        {QRegularExpression(QStringLiteral("^Successfully (?:uploaded|sent) (.+)$")),
         QStringLiteral("已发送 {{p:1}}")},
        {QRegularExpression(QStringLiteral("^No files? modified$")), QStringLiteral("无文件修改")},
        {QRegularExpression(QStringLiteral("^File (.+?) does not exist$")),
         QStringLiteral("文件不存在：{{p:1}}")},
        {QRegularExpression(QStringLiteral("^Error: (.+)$")), QStringLiteral("出错：$1")},
    }};
    return rules;
}

// The text after the last "/" (a trailing "/" does not count); the whole text without one.
QString lastPathComponent(const QString& path) {
    qsizetype end = path.size();
    while (end > 0 && path.at(end - 1) == u'/') --end;
    if (end == 0) return path;
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    if (slash < 0) return path.left(end);
    return path.mid(slash + 1, end - slash - 1);
}

}  // namespace

QString expandReplacement(const QString& replacement, const QRegularExpressionMatch& match) {
    QString out;
    out.reserve(replacement.size() + 32);
    const QStringView r(replacement);
    for (qsizetype i = 0; i < r.size();) {
        if (r.mid(i).startsWith(u"{{p:")) {
            const qsizetype close = r.indexOf(u"}}", i);
            if (close > i) {
                bool ok = false;
                const int group = r.mid(i + 4, close - i - 4).toInt(&ok);
                if (ok) {
                    out += lastPathComponent(match.captured(group));  // absent group: empty
                    i = close + 2;
                    continue;
                }
            }
        } else if (r.at(i) == u'$' && i + 1 < r.size() && r.at(i + 1).isDigit()) {
            out += match.captured(r.at(i + 1).digitValue());
            i += 2;
            continue;
        }
        out += r.at(i);
        ++i;
    }
    return out;
}

namespace {

struct Redaction {
    QRegularExpression pattern;
    QString replacement;
};

const std::array<Redaction, 3>& redactions() {
    static const std::array<Redaction, 3> rules{{
        {QRegularExpression(QStringLiteral("[-dcbfps][rwxstST-]{9}[@+.]*[%1]+\\d+[%1]+[\\w.-]+[%1]+"
                                           "[\\w.-]+[%1]+\\d+[%1]+[^\\n]*")
                                .arg(kSpace)),
         QStringLiteral("[文件信息已隐藏]")},
        {QRegularExpression(QStringLiteral("/(?:Users|home|data|root|etc|var|tmp|opt)/"
                                           "[^%1\"'`)\\]}>），。；！？、】]+")
                                .arg(kSpace)),
         QStringLiteral("[内部路径]")},
        {QRegularExpression(
             QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"),
             QRegularExpression::CaseInsensitiveOption),
         QStringLiteral("[会话标识]")},
    }};
    return rules;
}

// A value as the scripting language's JSON text: scalars as themselves, strings quoted.
QString jsonText(const QJsonValue& value) {
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isUndefined()) return {};
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));  // without "[" and "]"
}

// A value's plain text: strings as they are, other values as JSON.
QString plainText(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    if (value.isNull() || value.isUndefined()) return {};
    return jsonText(value);
}

// The text items of a tool result joined, or the text member; nothing for any other value.
std::optional<QString> unwrapStructured(const QJsonValue& value) {
    auto joinTextItems = [](const QJsonArray& items) {
        QStringList texts;
        for (const QJsonValue& item : items) {
            const QJsonObject o = item.toObject();
            if (o.value(QLatin1String("type")).toString() == QLatin1String("text"))
                texts << plainText(o.value(QLatin1String("text")));
        }
        return texts.join(u' ');
    };
    if (value.isArray()) return joinTextItems(value.toArray());
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue content = o.value(QLatin1String("content"));
    if (content.isArray()) return joinTextItems(content.toArray());
    const QJsonValue text = o.value(QLatin1String("text"));
    if (text.isString()) return text.toString();
    return std::nullopt;
}

// A text that holds a JSON list or object is unwrapped; anything else stays. The parser refuses
// nesting deeper than it can take, and such a text is then shown as it is.
QString unwrapText(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == u' ' || text.at(i) == u'\t' || text.at(i) == u'\n' ||
                               text.at(i) == u'\r'))
        ++i;
    if (i == text.size() || (text.at(i) != u'{' && text.at(i) != u'[')) return text;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) return text;
    const QJsonValue value = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    return unwrapStructured(value).value_or(text);
}

// A structured value's own JSON text unwrapped: the same as writing it out and reading it back.
QString unwrapValue(const QJsonValue& value) {
    if (value.isString()) return unwrapText(value.toString());
    if (value.isObject() || value.isArray()) return unwrapStructured(value).value_or(jsonText(value));
    return plainText(value);
}

// The first `n` characters, never half of a surrogate pair.
QString firstCharacters(const QString& text, int n) {
    if (text.size() <= n) return text;
    qsizetype cut = n;
    if (text.at(cut - 1).isHighSurrogate()) --cut;
    return text.left(cut);
}

// Every rewrite rule begins with one of these words: any other text is left as it is.
bool mayRewrite(const QString& text) {
    static const std::array<QLatin1String, 4> starts{QLatin1String("Successfully "),
                                                    QLatin1String("No file"), QLatin1String("File "),
                                                    QLatin1String("Error: ")};
    return std::any_of(starts.begin(), starts.end(), [&](QLatin1String s) { return text.startsWith(s); });
}

// JSON writes a control character as an escape whose letters may begin a word ("\fail"), so
// the check reads a text the way JSON writes it: controls, quotes, backslashes and lone
// surrogates escaped, hex digits in lower case.
QString jsonEscaped(const QString& text) {
    auto plain = [](QChar c, QChar prev, QChar next) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == u'"' || u == u'\\') return false;
        if (c.isHighSurrogate()) return next.isLowSurrogate();
        if (c.isLowSurrogate()) return prev.isHighSurrogate();
        return true;
    };
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const QChar prev = i > 0 ? text.at(i - 1) : QChar();
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        if (plain(c, prev, next)) {
            out += c;
            continue;
        }
        switch (c.unicode()) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\b': out += QLatin1String("\\b"); break;
        case u'\f': out += QLatin1String("\\f"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        default: out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}

// "error", "fail" or "exception" in any case, read in one pass. Only ASCII letters fold, as in
// the agent's scripting language, where no other letter turns into one of these.
bool mentionsFailure(QStringView text) {
    const qsizetype n = text.size();
    auto folded = [&](qsizetype i) {
        const char16_t u = text[i].unicode();
        return u >= u'A' && u <= u'Z' ? char16_t(u | 0x20) : u;
    };
    auto wordAt = [&](qsizetype i, std::u16string_view word) {
        if (i + qsizetype(word.size()) > n) return false;
        for (size_t k = 0; k < word.size(); ++k)
            if (folded(i + qsizetype(k)) != word[k]) return false;
        return true;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = folded(i);
        if (c == u'e' && (wordAt(i, u"error") || wordAt(i, u"exception"))) return true;
        if (c == u'f' && wordAt(i, u"fail")) return true;
    }
    return false;
}

bool needsEscape(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c == u'"' || c == u'\\' || c.isSurrogate()) return true;
    return false;
}

}  // namespace

QString prettifyToolOutput(const QString& text) {
    // Every rule is anchored at both ends and its "." stops at a line break, so a text of more
    // than one line never matches.
    if (!mayRewrite(text)) return text;
    const TextShape shape = shapeOf(text);
    if (shape.lineBreak) return text;
    const auto options = shape.wellFormed ? QRegularExpression::DontCheckSubjectStringMatchOption
                                          : QRegularExpression::NoMatchOption;
    for (const Rewrite& rule : rewrites()) {
        const QRegularExpressionMatch match = rule.pattern.match(text, 0, QRegularExpression::NormalMatch, options);
        if (match.hasMatch()) return expandReplacement(rule.replacement, match);
    }
    return text;
}

QString redactDisplayText(const QString& text) {
    QString out = text;
    for (const Redaction& rule : redactions()) out.replace(rule.pattern, rule.replacement);
    return out;
}

QString summarizeEvent(const QJsonValue& content) {
    if (content.isNull() || content.isUndefined()) return {};

    QString text;
    if (content.isString()) {
        const QString whole = content.toString();
        if (whole.isEmpty()) return {};
        text = unwrapText(whole);
    } else if (content.isObject()) {
        const QJsonObject o = content.toObject();
        bool picked = false;
        for (const char* key : {"tool_name", "name", "action", "status", "message", "result"}) {
            const QJsonValue member = o.value(QLatin1String(key));
            if (member.isNull() || member.isUndefined()) continue;
            if (member.isString()) {
                const QString memberText = member.toString();
                if (memberText.isEmpty()) continue;
                text = unwrapText(memberText);
            } else {
                text = unwrapValue(member);
            }
            picked = true;
            break;
        }
        if (!picked) text = unwrapValue(content);
    } else {
        text = unwrapValue(content);
    }
    // Only the kept characters are redacted; a text that no rule can rewrite is never scanned.
    return redactDisplayText(firstCharacters(prettifyToolOutput(text), kSummaryLength));
}

bool isErrorContent(const QJsonValue& content) {
    // The words can only lie inside one key or string of the JSON text (numbers, true, false and
    // null hold none of them), so the value is walked instead of written out; a list of pending
    // values instead of recursion keeps any depth off the stack.
    QList<QJsonValue> pending{content};
    while (!pending.isEmpty()) {
        const QJsonValue value = pending.takeLast();
        QStringList texts;
        if (value.isString()) {
            texts << value.toString();
        } else if (value.isArray()) {
            const QJsonArray array = value.toArray();
            for (const QJsonValue& item : array) pending.append(item);
        } else if (value.isObject()) {
            const QJsonObject object = value.toObject();
            for (auto it = object.begin(); it != object.end(); ++it) {
                texts << it.key();
                pending.append(it.value());
            }
        }
        for (const QString& t : texts)
            if (mentionsFailure(needsEscape(t) ? jsonEscaped(t) : t)) return true;
    }
    return false;
}

QString formatElapsed(double seconds) {
    const qint64 s = std::isfinite(seconds) && seconds > 0 ? qint64(std::floor(seconds)) : 0;
    if (s < 60) return QStringLiteral("%1 秒").arg(std::max<qint64>(s, 1));
    const qint64 m = s / 60;
    const qint64 r = s % 60;
    if (r == 0) return QStringLiteral("%1 分钟").arg(m);
    return QStringLiteral("%1 分 %2 秒").arg(m).arg(r);
}

QString processStatusText(double elapsedSec) {
    return elapsedSec > 0 ? QStringLiteral("长时间执行中") : QStringLiteral("执行中");
}

QString processTimingText(const QString& toolName, double elapsedSec, double limitSec) {
    if (!(elapsedSec > 0)) return {};
    QString out = QStringLiteral("· ");
    const QString name = toolName.trimmed();
    if (!name.isEmpty()) out += name + u' ';
    out += QStringLiteral("已运行 ") + formatElapsed(elapsedSec);
    if (limitSec > 0 && std::isfinite(limitSec))
        out += QStringLiteral("（超时上限 %1 分钟）").arg(qRound64(limitSec / 60));
    return out;
}

QString processStepsText(int eventCount) {
    return eventCount > 0 ? QStringLiteral("· %1 步").arg(eventCount) : QString();
}

QString eventColor(const QString& type) {
    static const QHash<QString, QString> colors{
        {QStringLiteral("tool_call"), QStringLiteral("#8b5cf6")},
        {QStringLiteral("tool_result"), QStringLiteral("#22c55e")},
        {QStringLiteral("tool_progress"), QStringLiteral("#f59e0b")},
        {QStringLiteral("skill_event"), QStringLiteral("#ec4899")},
        {QStringLiteral("memory_event"), QStringLiteral("#06b6d4")},
        {QStringLiteral("knowledge_event"), QStringLiteral("#14b8a6")},
    };
    return colors.value(type);
}

QString eventIcon(const QString& type) {
    static const QHash<QString, QString> icons{
        {QStringLiteral("tool_call"), QStringLiteral("wrench")},
        {QStringLiteral("tool_result"), QStringLiteral("checkCircle")},
        {QStringLiteral("tool_progress"), QStringLiteral("activity")},
        {QStringLiteral("skill_event"), QStringLiteral("sparkle")},
        {QStringLiteral("memory_event"), QStringLiteral("memory")},
        {QStringLiteral("knowledge_event"), QStringLiteral("book")},
    };
    return icons.value(type, QStringLiteral("dot"));
}

namespace {
qint64 thousands(double tokens) {
    return std::isfinite(tokens) && tokens > 0 ? qRound64(tokens / 1000) : 0;
}
}  // namespace

QString compactButtonText(double tokens) {
    return QStringLiteral("⚡ 压缩上下文（约 %1K tokens）").arg(thousands(tokens));
}

QString compactTooltip(double tokens) {
    return QStringLiteral("当前上下文约 %1K tokens，压缩后可释放窗口空间").arg(thousands(tokens));
}

}  // namespace activity

// ---- ProcessEventModel

ProcessEventModel::ProcessEventModel(QObject* parent) : QAbstractListModel(parent) {}

ProcessEventModel::Row ProcessEventModel::makeRow(const QJsonValue& event) {
    const QJsonObject o = event.toObject();
    const QJsonValue content = o.value(QLatin1String("content"));
    Row row;
    row.type = o.value(QLatin1String("type")).toString();
    row.text = activity::summarizeEvent(content);
    row.failed = activity::isErrorContent(content);
    row.color = row.failed ? QString::fromLatin1(activity::kErrorColor) : activity::eventColor(row.type);
    row.icon = activity::eventIcon(row.type);
    return row;
}

void ProcessEventModel::setEvents(const QJsonArray& events) {
    const qsizetype old = m_rows.size();
    // A message's events only grow; anything else (another message in a reused delegate) is new.
    const bool grows = events.size() >= old &&
                       (old == 0 || events.at(old - 1).toObject().value(QLatin1String("type")).toString() ==
                                        m_rows.last().type);
    if (grows && events.size() == old) {
        m_events = events;
        return;
    }
    if (grows) {
        beginInsertRows({}, int(old), int(events.size() - 1));
        for (qsizetype i = old; i < events.size(); ++i) m_rows.append(makeRow(events.at(i)));
        m_events = events;
        endInsertRows();
    } else {
        beginResetModel();
        m_rows.clear();
        for (const QJsonValue& e : events) m_rows.append(makeRow(e));
        m_events = events;
        endResetModel();
    }
    emit eventsChanged();
}

int ProcessEventModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ProcessEventModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const Row& r = m_rows.at(index.row());
    switch (role) {
    case TypeRole: return r.type;
    case TextRole: return r.text;
    case ColorRole: return r.color;
    case IconRole: return r.icon;
    case FailedRole: return r.failed;
    }
    return {};
}

QHash<int, QByteArray> ProcessEventModel::roleNames() const {
    return {{TypeRole, "type"}, {TextRole, "text"}, {ColorRole, "dotColor"}, {IconRole, "icon"},
            {FailedRole, "failed"}};
}

// ---- ActivityFormat

ActivityFormat::ActivityFormat(QObject* parent) : QObject(parent) {}

ActivityFormat* ActivityFormat::create(QQmlEngine* engine, QJSEngine*) {
    return new ActivityFormat(engine);  // stateless: one per engine, owned by it
}

QString ActivityFormat::prettifyToolOutput(const QString& text) const {
    return activity::prettifyToolOutput(text);
}
QString ActivityFormat::redactDisplayText(const QString& text) const {
    return activity::redactDisplayText(text);
}
QString ActivityFormat::summarizeEvent(const QJsonValue& content) const {
    return activity::summarizeEvent(content);
}
QString ActivityFormat::formatElapsed(double seconds) const { return activity::formatElapsed(seconds); }
QString ActivityFormat::processStatusText(double elapsedSec) const {
    return activity::processStatusText(elapsedSec);
}
QString ActivityFormat::processTimingText(const QString& toolName, double elapsedSec,
                                          double limitSec) const {
    return activity::processTimingText(toolName, elapsedSec, limitSec);
}
QString ActivityFormat::processStepsText(int eventCount) const {
    return activity::processStepsText(eventCount);
}
QString ActivityFormat::eventColor(const QString& type) const { return activity::eventColor(type); }
QString ActivityFormat::eventIcon(const QString& type) const { return activity::eventIcon(type); }
QString ActivityFormat::compactButtonText(double tokens) const {
    return activity::compactButtonText(tokens);
}
QString ActivityFormat::compactTooltip(double tokens) const { return activity::compactTooltip(tokens); }

}  // namespace lumova
