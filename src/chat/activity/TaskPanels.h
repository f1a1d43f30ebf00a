#pragma once

#include "core/Clock.h"
#include "core/QmlSingleton.h"

#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace lumova {

class ConversationStore;

// When a floating list over the conversation shows: while its work goes on; once it is all done
// it stays 2 seconds, then hides; a list that was already done when first seen never shows; a
// list that goes away hides at once. restart() begins afresh (another conversation).
class LingeringVisibility {
public:
    static constexpr int kLingerMs = 2000;

    LingeringVisibility(Clock* clock, QObject* context, std::function<void()> changed);
    ~LingeringVisibility();

    bool visible() const { return m_visible; }
    void update(bool hasItems, bool active);
    void restart(bool hasItems, bool active);

private:
    void setVisible(bool on);
    void stopTimer();

    QPointer<Clock> m_clock;  // may go first when the owner tears everything down
    QObject* m_context;
    std::function<void()> m_changed;
    bool m_visible = false;
    Clock::TimerId m_hideTimer = 0;
};

// The task list of the current conversation: items with their marks, the "done/total" count and
// its tone, visibility and the local collapsed state.
//
// Tones are the names of theme colours the view picks: "success", "danger", "muted", "text".
class TodoPanelState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by TaskPanels")
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(bool collapsed READ collapsed WRITE setCollapsed NOTIFY collapsedChanged)
    Q_PROPERTY(QVariantList items READ items NOTIFY itemsChanged)
    Q_PROPERTY(int completed READ completed NOTIFY itemsChanged)
    Q_PROPERTY(int total READ total NOTIFY itemsChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY itemsChanged)
    Q_PROPERTY(QString countTone READ countTone NOTIFY itemsChanged)
public:
    TodoPanelState(Clock* clock, QObject* parent);

    bool shown() const { return m_visibility.visible(); }
    bool collapsed() const { return m_collapsed; }
    void setCollapsed(bool on);
    Q_INVOKABLE void toggleCollapsed() { setCollapsed(!m_collapsed); }
    QVariantList items() const { return m_items; }
    int completed() const { return m_completed; }
    int total() const { return int(m_items.size()); }
    QString countText() const;
    QString countTone() const { return m_tone; }

    // Finished: no item is "pending" or "in_progress".
    static bool finished(const QJsonArray& todos);

    // The list changed (nothing: null); `switched` begins the visibility rule afresh.
    void setTodos(const std::optional<QJsonArray>& todos, bool switched);

signals:
    void shownChanged();
    void collapsedChanged();
    void itemsChanged();

private:
    LingeringVisibility m_visibility;
    bool m_collapsed = false;
    QVariantList m_items;
    int m_completed = 0;
    QString m_tone = QStringLiteral("muted");
};

// The sub-tasks of the current conversation: rows with their marks and the line beneath, the
// header's title and status, visibility and the collapsed state.
class SubtaskPanelState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by TaskPanels")
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(bool collapsed READ collapsed WRITE setCollapsed NOTIFY collapsedChanged)
    Q_PROPERTY(QVariantList items READ items NOTIFY itemsChanged)
    Q_PROPERTY(QString title READ title NOTIFY itemsChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY itemsChanged)
    Q_PROPERTY(QString statusTone READ statusTone NOTIFY itemsChanged)
public:
    SubtaskPanelState(Clock* clock, QObject* parent);

    bool shown() const { return m_visibility.visible(); }
    bool collapsed() const { return m_collapsed; }
    void setCollapsed(bool on);
    Q_INVOKABLE void toggleCollapsed() { setCollapsed(!m_collapsed); }
    QVariantList items() const { return m_items; }
    QString title() const { return m_title; }
    QString statusText() const { return m_status; }
    QString statusTone() const { return m_statusTone; }

    static bool anyRunning(const QJsonArray& subtasks);
    void setSubtasks(const std::optional<QJsonArray>& subtasks, bool switched);

signals:
    void shownChanged();
    void collapsedChanged();
    void itemsChanged();

private:
    LingeringVisibility m_visibility;
    bool m_collapsed = false;
    QVariantList m_items;
    QString m_title, m_status, m_statusTone;
};

// The agent's state of the current conversation drawn over the conversation: the task list, the
// sub-tasks, and the context-window state behind the compaction control. Follows the current
// conversation; a switch to another conversation (not a local one taking its service id)
// restarts the panels' rules and their collapsed state.
class TaskPanels : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    LUMOVA_OPTIONAL_SINGLETON(TaskPanels)
    Q_PROPERTY(TodoPanelState* todo READ todo CONSTANT)
    Q_PROPERTY(SubtaskPanelState* subtasks READ subtasks CONSTANT)
    Q_PROPERTY(bool hasTodos READ hasTodos NOTIFY contextChanged)
    Q_PROPERTY(int subtaskTop READ subtaskTop NOTIFY contextChanged)
    Q_PROPERTY(bool compactVisible READ compactVisible NOTIFY contextChanged)
    Q_PROPERTY(bool compacting READ compacting NOTIFY contextChanged)
    Q_PROPERTY(QString compactText READ compactText NOTIFY contextChanged)
    Q_PROPERTY(QString compactTooltip READ compactTooltip NOTIFY contextChanged)
public:
    // Where the panels sit in the conversation area.
    static constexpr int kTop = 55;
    static constexpr int kSubtaskTopBelowTodos = 279;

    TaskPanels(ConversationStore* store, Clock* clock, QObject* parent = nullptr);
    ~TaskPanels() override;

    TodoPanelState* todo() const { return m_todo; }
    SubtaskPanelState* subtasks() const { return m_subtasks; }
    // The current conversation has a non-empty task list (the sub-tasks then sit lower).
    bool hasTodos() const { return m_hasTodos; }
    bool compactVisible() const { return m_suggest || m_compacting; }
    bool compacting() const { return m_compacting; }
    QString compactText() const;
    QString compactTooltip() const;
    int subtaskTop() const { return m_hasTodos ? kSubtaskTopBelowTodos : kTop; }

signals:
    void contextChanged();

private:
    void onCurrentChanged();
    void refresh(bool switched);

    ConversationStore* m_store;
    TodoPanelState* m_todo;
    SubtaskPanelState* m_subtasks;
    QString m_convId;
    bool m_hasTodos = false;
    bool m_suggest = false;
    bool m_compacting = false;
    double m_tokens = -1;  // unknown
};

}  // namespace lumova
