#pragma once

#include "core/QmlSingleton.h"

#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace lumova {

class Clock;

// Display rules of a message in the conversation view: its time, the streaming phase of its
// header, the sender's name and avatar letter, which content blocks its bubble shows and the size
// text of a file. Pure functions for C++ and tests; a QML singleton for the views.
namespace messageformat {

// Today: "HH:MM"; the same year: "{M}月{D}日 HH:MM"; other years: "{YYYY}年{M}月{D}日 HH:MM".
QString formatMessageTime(qint64 timestampMs, qint64 nowMs, const QTimeZone& zone);

// The header's state while a message streams: nothing yet to show (no content, events, files or
// attachments) is "thinking", anything else "generating"; a finished message has none.
enum class StreamPhase { None, Thinking, Generating };
StreamPhase streamPhase(bool isStreaming, bool hasContent, bool hasEvents, bool hasFiles,
                        bool hasAttachments);
QString streamPhaseText(StreamPhase phase);  // "思考中", "生成中" or empty

// The user's name, or "我"; the avatar's letter: the first character of the name, or "我".
QString senderName(const QString& userName);
QString avatarLetter(const QString& userName);

// The blocks of a bubble in order, joined with ",": "attachments", "text", "files". Empty when
// the bubble has nothing to show.
QString blockKinds(bool hasAttachments, bool hasContent, bool hasFiles);

// File card sizes: below 1 KiB "{n} B"; below 1 MiB KiB with one decimal and " KB"; else MiB
// with two decimals and " MB". Negative sizes give the empty text.
QString sizeText(qint64 bytes);
// The byte size of a delivered file: Base64 length × 3 / 4 (rounded down) when it carries inline
// data; else its `size` member; else -1.
qint64 fileSize(const QVariantMap& file);

}  // namespace messageformat

class MessageFormat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // The composition root may hand in its clock; QML without one gets an instance on the
    // system clock.
    MessageFormat(Clock* clock, QObject* parent = nullptr);
    ~MessageFormat() override;
    static MessageFormat* create(QQmlEngine* engine, QJSEngine*);
    static MessageFormat* instance() { return s_instance; }

    Q_INVOKABLE QString formatMessageTime(double timestampMs) const;
    Q_INVOKABLE QString headerState(bool isStreaming, bool hasContent, bool hasEvents,
                                    bool hasFiles, bool hasAttachments) const;
    Q_INVOKABLE bool isThinking(bool isStreaming, bool hasContent, bool hasEvents, bool hasFiles,
                                bool hasAttachments) const;
    Q_INVOKABLE QString senderName(const QString& userName) const;
    Q_INVOKABLE QString avatarLetter(const QString& userName) const;
    Q_INVOKABLE QString blockKinds(bool hasAttachments, bool hasContent, bool hasFiles) const;
    Q_INVOKABLE QString sizeText(double bytes) const;
    Q_INVOKABLE QString fileSizeText(const QVariantMap& file) const;

private:
    Clock* m_clock;
    static inline MessageFormat* s_instance = nullptr;
};

}  // namespace lumova
