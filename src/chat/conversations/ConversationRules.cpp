/*
 * Holds the rules the conversation store applies: ordering, titles taken from a first message,
 * list titles, folding runs of assistant messages, reading service records into ChatMessage and
 * Conversation, and formatting credits and badges. Service reading is lenient. Times may be
 * numbers, numeric strings or ISO text, and ids may be strings or numbers. Non-object array
 * entries are dropped, and missing members fall back to neutral values instead of failing. The
 * functions keep no state; the context's callbacks are their only reach into other conversation
 * data.
 */
#include "ConversationRules.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QUuid>
#include <cmath>

namespace lumova {

namespace {

constexpr int kTitleLength = 30;

QString str(const char* key) {
    return QString::fromLatin1(key);
}

// Milliseconds from a number or an ISO 8601 text; nothing otherwise.
std::optional<qint64> timeValue(const QJsonValue& v) {
    // Numbers are truncated toward zero. A numeric string is tried before date parsing, so
    // "1700000000000" is read as milliseconds.
    if (v.isDouble()) return qint64(v.toDouble());
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().toLongLong(&ok);
        if (ok) return n;
        const QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
        if (t.isValid()) return t.toMSecsSinceEpoch();
    }
    return std::nullopt;
}

QString idText(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    // A numeric id becomes its integer text, e.g. 42 gives "42"; anything else gives an empty
    // string, which callers treat as no id.
    if (v.isDouble()) return QString::number(qint64(v.toDouble()));
    return {};
}

// A non-array gives an empty array.
QJsonArray objectsOnly(const QJsonValue& v) {
    QJsonArray out;
    for (const QJsonValue& item : v.toArray())
        if (item.isObject()) out.append(item);
    return out;
}

bool isImageAttachment(const QJsonObject& a) {
    return a.value(u"type").toString() == QLatin1String("image") ||
           a.value(u"mimeType").toString().startsWith(QLatin1String("image/"));
}

QJsonArray concat(QJsonArray a, const QJsonArray& b) {
    for (const QJsonValue& v : b) a.append(v);
    return a;
}

}  // namespace

// Pinned before unpinned. Among pinned ones, a missing pinnedAt counts as 0 and sorts last. Then
// later updatedAt, then later createdAt; records equal in all of these compare false both ways.
bool compareConversations(const Conversation& a, const Conversation& b) {
    if (a.pinned != b.pinned) return a.pinned;
    if (a.pinned) {
        const qint64 pa = a.pinnedAt.value_or(0), pb = b.pinnedAt.value_or(0);
        if (pa != pb) return pa > pb;
    }
    if (a.updatedAt != b.updatedAt) return a.updatedAt > b.updatedAt;
    return a.createdAt > b.createdAt;
}

QString titleFromText(const QString& text) {
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    // Example: "Hi\r\n\nthere" folds to "Hi there".
    QString folded = QString(text).replace(breaks, QStringLiteral(" ")).trimmed();
    if (folded.size() <= kTitleLength) return folded;
    int cut = kTitleLength;
    // The limit counts UTF-16 units; when unit 30 opens a surrogate pair the cut moves to 29,
    // giving 29 units plus "...".
    if (folded.at(cut - 1).isHighSurrogate()) --cut;  // never split a character in two
    return folded.left(cut) + QStringLiteral("...");
}

QString attachmentTitle(const QJsonArray& attachments) {
    if (attachments.isEmpty()) return {};
    QStringList names;
    for (const QJsonValue& v : attachments) names.append(v.toObject().value(u"name").toString());
    // The kind comes from the first attachment only: an image followed by a PDF still gives "图片:
    // a.png, b.pdf". A missing name becomes an empty entry.
    const QString kind = isImageAttachment(attachments.first().toObject()) ? QStringLiteral("图片")
                                                                           : QStringLiteral("附件");
    return kind + QStringLiteral(": ") + names.join(QStringLiteral(", "));
}

QString titleForFirstMessage(const QString& content, const QJsonArray& attachments) {
    const QString fromText = titleFromText(content);
    // Whitespace-only text trims to empty, so the attachment form is used.
    if (!fromText.isEmpty()) return fromText;
    return attachmentTitle(attachments);
}

bool isUntitled(const QString& title) {
    return title.isEmpty() || title == kNewConversationTitle;
}

QString displayTitle(const Conversation& c) {
    if (!isUntitled(c.title)) return c.title;
    // Uses local time, e.g. updated at 09:05 shows "新对话 09:05".
    const QString time = QDateTime::fromMSecsSinceEpoch(c.updatedAt).toString(QStringLiteral("HH:mm"));
    return kNewConversationTitle + u' ' + time;
}

bool canMerge(const ChatMessage& a, const ChatMessage& b) {
    return a.isAssistant() && b.isAssistant() && !a.isStreaming && !b.isStreaming;
}

ChatMessage mergeTwo(const ChatMessage& a, const ChatMessage& b) {
    ChatMessage m = a;  // keeps the first id and the first message's other members
    // The later content wins unless it is blank: "Done" followed by "  " keeps "Done".
    m.content = b.content.trimmed().isEmpty() ? a.content : b.content;
    QStringList thinking;
    if (!a.thinking.isEmpty()) thinking << a.thinking;
    if (!b.thinking.isEmpty()) thinking << b.thinking;
    // An empty reasoning part is skipped, so no stray separator appears.
    m.thinking = thinking.join(QStringLiteral("\n\n"));
    m.events = concat(a.events, b.events);
    m.files = concat(a.files, b.files);
    m.attachments = concat(a.attachments, b.attachments);
    m.timestamp = b.timestamp;
    return m;
}

QList<ChatMessage> mergeAssistantRuns(const QList<ChatMessage>& messages) {
    QList<ChatMessage> out;
    out.reserve(messages.size());
    for (const ChatMessage& m : messages) {
        // Folding into out.last() merges a run of three or more left to right; a user message or a
        // streaming one ends the run.
        if (!out.isEmpty() && canMerge(out.last(), m))
            out.last() = mergeTwo(out.last(), m);
        else
            out.append(m);
    }
    return out;
}

std::optional<ChatMessage> messageFromService(const QJsonValue& value,
                                              const ServiceMessageContext& context) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    ChatMessage m;
    m.id = idText(o.value(u"id"));
    // A missing id gets a random "unknown-" id so rows stay distinct.
    if (m.id.isEmpty()) m.id = QStringLiteral("unknown-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m.conversationId = context.conversationId;
    // Any role other than "user" becomes assistant.
    m.role = o.value(u"role").toString() == QLatin1String("user") ? str("user") : str("assistant");
    m.content = o.value(u"content").toString();
    if (o.value(u"contentType").isString()) m.contentType = o.value(u"contentType").toString();
    m.thinking = o.value(u"thinking").toString();
    m.events = objectsOnly(o.value(u"events"));
    m.status = str("delivered");
    // The fallback order is timestamp, then createdAt, then the previous message's time.
    m.timestamp = timeValue(o.value(u"timestamp"))
                      .value_or(timeValue(o.value(u"createdAt")).value_or(context.previousTimestamp));

    for (const QJsonValue& v : objectsOnly(o.value(u"attachments"))) {
        QJsonObject a = v.toObject();
        const QString name = a.value(u"name").toString();
        const QString data = a.value(u"data").toString();
        const QString url = a.value(u"url").toString();
        // A data member that holds a link moves to url, and data is refilled from the cache by
        // name, or left empty without a cache.
        if (data.startsWith(QLatin1String("http"))) {
            a.insert(str("url"), data);
            a.insert(str("data"), context.cached ? context.cached(name) : QString());
        } else if (data.isEmpty() && url.isEmpty()) {
            if (context.sameNamed) {
                if (const auto same = context.sameNamed(name)) {
                    a.insert(str("data"), same->value(u"data").toString());
                    if (same->contains(u"localPath"))
                        a.insert(str("localPath"), same->value(u"localPath"));
                }
            }
        }
        m.attachments.append(a);
    }
    for (const QJsonValue& v : objectsOnly(o.value(u"files"))) {
        QJsonObject f = v.toObject();
        const QString data = f.value(u"data").toString();
        if (data.startsWith(QLatin1String("http"))) {
            f.insert(str("url"), data);
            f.insert(str("data"),
                     context.cached ? context.cached(f.value(u"filename").toString()) : QString());
        }
        // Each file carries the message time.
        f.insert(str("timestamp"), double(m.timestamp));
        m.files.append(f);
    }
    return m;
}

std::optional<Conversation> conversationFromService(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    Conversation c;
    c.id = idText(o.value(u"id"));
    // A record with no usable id is rejected.
    if (c.id.isEmpty()) return std::nullopt;
    const QString title = o.value(u"title").toString();
    c.title = title.trimmed().isEmpty() ? kNewConversationTitle : title;
    c.createdAt = timeValue(o.value(u"createdAt")).value_or(0);
    // updatedAt falls back to createdAt, which falls back to 0.
    c.updatedAt = timeValue(o.value(u"updatedAt")).value_or(c.createdAt);
    c.pinned = o.value(u"pinned").toBool();
    c.pinnedAt = timeValue(o.value(u"pinnedAt"));
    if (o.value(u"todos").isArray()) c.todos = o.value(u"todos").toArray();
    if (o.value(u"subtasks").isArray()) c.subtasks = o.value(u"subtasks").toArray();
    return c;
}

int serviceMessageCount(const QJsonValue& value) {
    const QJsonValue n = value.toObject().value(u"messageCount");
    // A fractional count is truncated.
    return n.isDouble() ? int(n.toDouble()) : 0;
}

QString formatCredits(double credits) {
    if (!std::isfinite(credits)) return QStringLiteral("0");
    // Rounds to one decimal: 12.46 gives 12.5, 1279.96 gives 1280.0, which takes the whole-number
    // branch as "1,280".
    const double rounded = std::round(credits * 10.0) / 10.0;
    const QLocale zh(QLocale::Chinese, QLocale::China);
    // Example: -0.04 rounds to -0.0, which is whole and prints as "0".
    if (rounded == std::trunc(rounded)) return zh.toString(qint64(rounded) + 0);  // "-0" never shows
    return zh.toString(rounded, 'f', 1);
}

QString unreadBadge(int count) {
    if (count <= 0) return {};
    // Example: 5 gives "5", 100 gives "99+", a negative count gives an empty string.
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

}  // namespace lumova
