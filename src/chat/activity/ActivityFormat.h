#pragma once

#include <QAbstractListModel>
#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QRegularExpressionMatch>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace lumova {

// How the agent's running work reads on screen: tool output lines rewritten into short Chinese
// sentences, internal details hidden, one line per process event, the running tool's elapsed
// time and the process header. Pure functions for C++ and tests; a QML singleton for the views.
namespace activity {

// Known one-line tool results rewritten ("Successfully wrote 12 bytes to /a/b.md" → "已写入文件
// b.md（12 字节）"). Only whole single-line texts are rewritten; anything else comes back as is.
QString prettifyToolOutput(const QString& text);

// A rewrite's replacement filled from its match: "{{p:N}}" is the last path component of group
// N (the text after the last "/", a trailing "/" not counting; the whole group without one), "$N"
// is group N; a group that took no part gives the empty text.
QString expandReplacement(const QString& replacement, const QRegularExpressionMatch& match);

// Directory-listing lines, internal paths and session identifiers replaced by placeholders.
QString redactDisplayText(const QString& text);

// The one line shown for an event's content: the telling member of a structured value, the text
// items of a tool result joined, rewritten, cut to kSummaryLength characters and redacted.
constexpr int kSummaryLength = 300;
QString summarizeEvent(const QJsonValue& content);

// True when the JSON text of the content mentions "error", "fail" or "exception" in any case.
bool isErrorContent(const QJsonValue& content);

// "{s} 秒" (at least 1), "{m} 分 {r} 秒", or "{m} 分钟" on a whole minute.
QString formatElapsed(double seconds);

// The process section's header, in its three coloured parts.
QString processStatusText(double elapsedSec);  // "执行中" / "长时间执行中"
// "· {tool} 已运行 {elapsed}（超时上限 {n} 分钟）"; empty when nothing has run yet.
QString processTimingText(const QString& toolName, double elapsedSec, double limitSec);
QString processStepsText(int eventCount);  // "· {n} 步"; empty without events

// Event styles by type: the dot's colour ("#rrggbb"; empty: the muted text colour) and the icon
// name of the UI's icon set. A content that reports a failure turns the dot red.
QString eventColor(const QString& type);
QString eventIcon(const QString& type);
inline constexpr auto kErrorColor = "#ef4444";

// The compaction control: "⚡ 压缩上下文（约 {k}K tokens）" and its tooltip, k = tokens / 1000
// rounded (0 when unknown, i.e. negative or not a number).
QString compactButtonText(double tokens);
QString compactTooltip(double tokens);

}  // namespace activity

// The process events of one streaming message as rows (type, text, colour, icon). Events only
// ever grow while a message streams: a longer list summarises only the new rows, so a large tool
// result is read once, not on every later event.
class ProcessEventModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QJsonArray events READ events WRITE setEvents NOTIFY eventsChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY eventsChanged)
public:
    enum Role { TypeRole = Qt::UserRole + 1, TextRole, ColorRole, IconRole, FailedRole };

    explicit ProcessEventModel(QObject* parent = nullptr);

    QJsonArray events() const { return m_events; }
    void setEvents(const QJsonArray& events);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void eventsChanged();

private:
    struct Row {
        QString type, text, color, icon;
        bool failed = false;
    };
    static Row makeRow(const QJsonValue& event);

    QJsonArray m_events;
    QList<Row> m_rows;
};

// The display rules above for QML.
class ActivityFormat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit ActivityFormat(QObject* parent);
    static ActivityFormat* create(QQmlEngine* engine, QJSEngine*);

    Q_INVOKABLE QString prettifyToolOutput(const QString& text) const;
    Q_INVOKABLE QString redactDisplayText(const QString& text) const;
    Q_INVOKABLE QString summarizeEvent(const QJsonValue& content) const;
    Q_INVOKABLE QString formatElapsed(double seconds) const;
    Q_INVOKABLE QString processStatusText(double elapsedSec) const;
    Q_INVOKABLE QString processTimingText(const QString& toolName, double elapsedSec,
                                          double limitSec) const;
    Q_INVOKABLE QString processStepsText(int eventCount) const;
    Q_INVOKABLE QString eventColor(const QString& type) const;
    Q_INVOKABLE QString eventIcon(const QString& type) const;
    Q_INVOKABLE QString compactButtonText(double tokens) const;
    Q_INVOKABLE QString compactTooltip(double tokens) const;
};

}  // namespace lumova
