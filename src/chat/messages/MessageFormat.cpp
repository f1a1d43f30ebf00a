/*
 * Turns message data into display text: the functions in messageformat are pure and take the
 * current time and time zone as arguments, so tests can fix both. The MessageFormat object wraps
 * them for QML, supplying its clock's current time and the system time zone. The first
 * MessageFormat constructed becomes the shared instance, which create() hands to QML; create()
 * builds one on a SystemClock only when none exists yet.
 */
#include "MessageFormat.h"

#include "core/Clock.h"

#include <QDateTime>
#include <QQmlEngine>

namespace lumova {
namespace messageformat {

// Both instants are placed in the same zone, so the today and same-year checks follow that zone's
// calendar. For example, 3 March 14:05 in an earlier year than now gives "2023年3月3日 14:05", and in
// the current year "3月3日 14:05". Month and day are not zero-padded.
QString formatMessageTime(qint64 timestampMs, qint64 nowMs, const QTimeZone& zone) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(timestampMs, zone);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs, zone);
    const QString hm = at.toString(QStringLiteral("HH:mm"));
    const QDate day = at.date();
    // The check compares calendar dates, not a 24-hour window, so a message from yesterday at
    // 23:59 already shows its date.
    if (day == now.date()) return hm;
    const QString monthDay = QStringLiteral("%1月%2日 ").arg(day.month()).arg(day.day()) + hm;
    if (day.year() == now.date().year()) return monthDay;
    return QStringLiteral("%1年").arg(day.year()) + monthDay;
}

StreamPhase streamPhase(bool isStreaming, bool hasContent, bool hasEvents, bool hasFiles,
                        bool hasAttachments) {
    // Only a streaming message with all four flags false is Thinking; any one true flag makes it
    // Generating.
    if (!isStreaming) return StreamPhase::None;
    return hasContent || hasEvents || hasFiles || hasAttachments ? StreamPhase::Generating
                                                                 : StreamPhase::Thinking;
}

QString streamPhaseText(StreamPhase phase) {
    switch (phase) {
    case StreamPhase::Thinking: return QStringLiteral("思考中");
    case StreamPhase::Generating: return QStringLiteral("生成中");
    case StreamPhase::None: break;
    }
    // None, and any value outside the enum, falls through to the empty text.
    return {};
}

QString senderName(const QString& userName) {
    const QString name = userName.trimmed();
    return name.isEmpty() ? QStringLiteral("我") : name;
}

QString avatarLetter(const QString& userName) {
    const QString name = userName.trimmed();
    if (name.isEmpty()) return QStringLiteral("我");
    // One character, not half of a surrogate pair.
    const int n = name.size() > 1 && name.at(0).isHighSurrogate() && name.at(1).isLowSurrogate() ? 2 : 1;
    // Trimming comes first, so " alice" gives "A"; characters without case, such as CJK, are
    // returned unchanged.
    return name.left(n).toUpper();
}

QString blockKinds(bool hasAttachments, bool hasContent, bool hasFiles) {
    QStringList kinds;
    if (hasAttachments) kinds << QStringLiteral("attachments");
    if (hasContent) kinds << QStringLiteral("text");
    if (hasFiles) kinds << QStringLiteral("files");
    // The order is fixed whatever the arguments are: all true gives "attachments,text,files", and
    // all false gives "".
    return kinds.join(u',');
}

// For example, 1023 gives "1023 B", 1536 gives "1.5 KB" and 1048576 gives "1.00 MB".
QString sizeText(qint64 bytes) {
    constexpr qint64 kib = 1024;
    if (bytes < 0) return {};
    if (bytes < kib) return QStringLiteral("%1 B").arg(bytes);
    if (bytes < kib * kib) return QString::number(double(bytes) / kib, 'f', 1) + QStringLiteral(" KB");
    return QString::number(double(bytes) / (kib * kib), 'f', 2) + QStringLiteral(" MB");
}

qint64 fileSize(const QVariantMap& file) {
    const QString data = file.value(QStringLiteral("data")).toString();
    // Any non-empty data that does not start with "http" is counted as Base64, so 8 characters
    // count as 6 bytes. The length is widened to qint64 before multiplying.
    if (!data.isEmpty() && !data.startsWith(QLatin1String("http"))) return qint64(data.size()) * 3 / 4;
    bool ok = false;
    const qint64 size = file.value(QStringLiteral("size")).toLongLong(&ok);
    // A missing or non-numeric size makes toLongLong fail, and a negative size is rejected; both
    // yield -1.
    return ok && size >= 0 ? size : -1;
}

}  // namespace messageformat

MessageFormat::MessageFormat(Clock* clock, QObject* parent) : QObject(parent), m_clock(clock) {
    // Later instances do not replace the first one, so create() keeps returning the instance from
    // the composition root.
    if (!s_instance) s_instance = this;
}

MessageFormat::~MessageFormat() {
    // The pointer is cleared only when the registered instance dies, so destroying a second
    // instance leaves it in place.
    if (s_instance == this) s_instance = nullptr;
}

// The QML factory reuses an existing instance. Otherwise the new object and its SystemClock are
// both parented to the engine. CppOwnership stops the JS engine from garbage-collecting the
// object.
MessageFormat* MessageFormat::create(QQmlEngine* engine, QJSEngine*) {
    if (!s_instance) new MessageFormat(new SystemClock(engine), engine);
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

QString MessageFormat::formatMessageTime(double timestampMs) const {
    // The negated comparison also rejects NaN, because NaN > 0 is false; zero and negative times
    // give the empty text.
    if (!(timestampMs > 0)) return {};
    return messageformat::formatMessageTime(qint64(timestampMs), m_clock->nowMs(),
                                            QTimeZone::systemTimeZone());
}

QString MessageFormat::headerState(bool isStreaming, bool hasContent, bool hasEvents,
                                   bool hasFiles, bool hasAttachments) const {
    return messageformat::streamPhaseText(
        messageformat::streamPhase(isStreaming, hasContent, hasEvents, hasFiles, hasAttachments));
}

bool MessageFormat::isThinking(bool isStreaming, bool hasContent, bool hasEvents, bool hasFiles,
                               bool hasAttachments) const {
    return messageformat::streamPhase(isStreaming, hasContent, hasEvents, hasFiles, hasAttachments) ==
           messageformat::StreamPhase::Thinking;
}

QString MessageFormat::senderName(const QString& userName) const {
    return messageformat::senderName(userName);
}

QString MessageFormat::avatarLetter(const QString& userName) const {
    return messageformat::avatarLetter(userName);
}

QString MessageFormat::blockKinds(bool hasAttachments, bool hasContent, bool hasFiles) const {
    return messageformat::blockKinds(hasAttachments, hasContent, hasFiles);
}

// The double is truncated toward zero, so 1535.9 counts as 1535 bytes; negative values give the
// empty text.
QString MessageFormat::sizeText(double bytes) const {
    return messageformat::sizeText(qint64(bytes));
}

QString MessageFormat::fileSizeText(const QVariantMap& file) const {
    const qint64 size = messageformat::fileSize(file);
    // A file with neither inline data nor a usable size shows no size text at all.
    return size < 0 ? QString() : messageformat::sizeText(size);
}

}  // namespace lumova
