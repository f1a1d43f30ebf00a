#pragma once

#include "RealtimeServer.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;

namespace lumova::service {

class ConversationBook;
class Router;

// The scripted agent behind the realtime endpoint. A "chat" frame (or the "file" frames of one
// message) starts a turn that streams realistic frames into the session at a human pace:
// reasoning and text deltas, narration between tool calls, tool calls with progress ticks and
// results, a task list that advances, a sub-task, the context report, a delivered file and
// "agent_end". Keywords of the message pick the scenario:
//   "问题" / "question"  a question with options and a time-out, continued by "user_answer";
//                        with "过期" / "expire" it expires after 2 s, otherwise the recommended
//                        option is taken automatically when the time-out passes
//   "错误" / "error"     the turn fails with an "error" frame, code 504
//   "积分" / "credit"    the turn fails with an "error" frame, code 452
//   "图表" / "chart"     an answer with a bar, a line and a pie chart (```echarts fences), a
//                        table, code, a picture from /static/demo-chart.png and a settings link
//   "文件" / "file"      a CSV report delivered with saveTo "downloads"
//   "上下文" / "context" the context report is near the limit and suggests compacting
//   "本地" / "local"     the agent asks the client to list a folder of the user's machine
//                        (setLocalDemoDir, "~" by default) with "local_read_request", then to
//                        read a file of the listing, and answers with what came back
//   anything else        the default turn: one question first (two options, the first
//                        recommended), then a bit of everything, a Markdown report saved to
//                        "downloads"
// A "chat" frame without a text `content`, or a "file" frame without a `filename`, is ignored.
// "abort" stops the running turn ("agent_end" follows at once); "compact_context" compacts.
// The user's and the agent's messages land in the conversation book, so history reloads show
// them; the book's turnActive follows the turn for the "ready" of reconnecting clients, and the
// frames go to whichever connection of the session is open, so a turn resumes across reconnects.
class AgentScript : public QObject {
    Q_OBJECT
public:
    AgentScript(RealtimeServer& realtime, ConversationBook& book, QObject* parent = nullptr);
    ~AgentScript() override;
    // The service's base URL, for links and pictures in answers.
    void setBaseUrl(const QString& url) { m_baseUrl = url; }
    // The folder the local-files turn asks to list ("~" by default: the client expands it).
    void setLocalDemoDir(const QString& dir) { m_localDemoDir = dir; }

    // RealtimeServer::onFrame.
    void handleFrame(RealtimeServer::Connection& conn, const QJsonObject& frame);

    // Pace factor: 1 = human pace (20–40 ms between deltas), 0 = as fast as the loop runs.
    void setSpeed(double factor);
    double speed() const { return m_speed; }
    // The next turn (of any session) plays exactly these frames instead of a scenario; with
    // `repeat`, every turn does until reset. "{text}" in a frame's text_delta stands for the
    // user's message.
    void setNextScript(const QJsonArray& frames, bool repeat = false);
    bool turnRunning(const QString& sessionId) const { return m_turns.contains(sessionId); }
    QJsonObject stateJson() const;
    void reset();

private:
    struct Step {
        enum Kind { Send, Ask, LocalRead };
        Kind kind = Send;
        QJsonObject frame;
        int delayMs = 0;
        bool expire = false;  // Ask: expires instead of choosing automatically
    };
    struct Turn;

    void startTurn(const QString& sessionId, const QString& text, const QJsonArray& attachments);
    void startPendingFileTurn(const QString& sessionId);
    QList<Step> scenario(const QString& text, const QJsonArray& attachments) const;
    QList<Step> continuation(const QString& answer) const;
    void schedule(Turn* turn);
    void playNext(const QString& sessionId);
    void send(Turn* turn, const QJsonObject& frame);
    void onAnswer(const QString& sessionId, const QString& answer, bool automatic);
    void onAskTimeout(const QString& sessionId);
    // Stores the agent's message, clears turnActive and forgets the turn.
    void finish(const QString& sessionId);
    void abort(const QString& sessionId);
    void compact(const QString& sessionId);
    // The local-files turn: its first steps, the client's answers, the
    // steps that follow each answer, and giving up when no answer comes.
    QList<Step> localScenario() const;
    void onLocalResponse(const QString& sessionId, const QJsonObject& frame);
    QList<Step> localFollowUp(Turn* turn, const QString& kind, const QJsonObject& response) const;
    void onLocalTimeout(const QString& sessionId);

    RealtimeServer& m_realtime;
    ConversationBook& m_book;
    double m_speed = 1.0;
    QString m_baseUrl;
    QString m_localDemoDir = QStringLiteral("~");
    mutable quint64 m_localSeq = 0;
    QJsonArray m_nextScript;
    bool m_hasNextScript = false;
    bool m_repeatScript = false;
    QHash<QString, Turn*> m_turns;
    // "file" frames of one message, collected briefly before the turn starts.
    struct PendingFiles {
        QString text;
        QJsonArray attachments;
        QTimer* timer = nullptr;
    };
    QHash<QString, PendingFiles> m_pendingFiles;
};

// /control/agent/script {frames: [...]}: the next turn plays these frames; /control/agent/speed
// {factor}; GET /control/agent/state; POST /control/agent/reset.
void addAgentControlRoutes(Router& router, RealtimeServer& realtime, AgentScript& agent);

}  // namespace lumova::service
