/*
 * Turns the current conversation's task list and sub-task array into row maps, header texts and
 * tones that a view binds to, and decides when each floating panel shows. TaskPanels listens to
 * the store; when the current conversation switches, or when the current one changes state, it
 * calls refresh. refresh rebuilds both panel states and then recomputes the context flags behind
 * the compaction control. Each panel state owns a LingeringVisibility and feeds it hasItems and
 * active after every rebuild; the switched flag picks restart, which begins afresh and expands the
 * panel, over update, which lets a finished list linger. Visibility changes reach the view through
 * the callback each panel passes in, which emits shownChanged.
 */
#include "TaskPanels.h"

#include "ActivityFormat.h"
#include "ConversationStore.h"
#include "ToolLabels.h"

#include <QJsonObject>
#include <QVariantMap>
#include <cmath>

namespace lumova {

namespace {
// Returns the member only when it is a JSON string; a number, null or missing key gives an empty
// string, so an odd status falls into the default branches below.
QString text(const QJsonObject& o, QLatin1String key) {
    const QJsonValue v = o.value(key);
    return v.isString() ? v.toString() : QString();
}
}  // namespace

// ---- LingeringVisibility

LingeringVisibility::LingeringVisibility(Clock* clock, QObject* context, std::function<void()> changed)
    : m_clock(clock), m_context(context), m_changed(std::move(changed)) {}

// Drops a pending hide so its callback, which captures this, cannot run after destruction.
LingeringVisibility::~LingeringVisibility() { stopTimer(); }

// Empty or still active: any pending hide is dropped and visibility follows hasItems directly, so
// an active list shows at once and a removed list hides at once.
void LingeringVisibility::update(bool hasItems, bool active) {
    if (!hasItems || active) {
        stopTimer();
        setVisible(hasItems);
        return;
    }
    // All done: a shown list lingers, a hidden one stays hidden.
    if (m_visible && m_hideTimer == 0 && m_clock) {
        // Only one hide is pending at a time (a nonzero m_hideTimer means one runs), so repeated
        // updates while done do not push the hide back. A list that is not visible never starts a
        // timer, so one already finished on arrival stays hidden. Example: active shows the panel;
        // the next update with active false starts a 2000 ms timer; when it fires the panel hides.
        m_hideTimer = m_clock->singleShot(kLingerMs, m_context, [this] {
            // Cleared first so a later update can start a fresh timer.
            m_hideTimer = 0;
            setVisible(false);
        });
    }
}

// Shows only a list that has items and is still active; a finished list in a freshly opened
// conversation stays hidden instead of lingering.
void LingeringVisibility::restart(bool hasItems, bool active) {
    stopTimer();
    setVisible(hasItems && active);
}

void LingeringVisibility::setVisible(bool on) {
    // Notifies only on a real change, so the owner's shownChanged fires once per transition.
    if (m_visible == on) return;
    m_visible = on;
    if (m_changed) m_changed();
}

void LingeringVisibility::stopTimer() {
    // m_clock is a QPointer: if the Clock is already gone, the stop is skipped and the id is just
    // forgotten.
    if (m_hideTimer && m_clock) m_clock->stop(m_hideTimer);
    m_hideTimer = 0;
}

// ---- TodoPanelState

TodoPanelState::TodoPanelState(Clock* clock, QObject* parent)
    : QObject(parent), m_visibility(clock, this, [this] { emit shownChanged(); }) {}

void TodoPanelState::setCollapsed(bool on) {
    // Skipping an unchanged value avoids a redundant collapsedChanged, e.g. when a switch expands
    // an already expanded panel.
    if (m_collapsed == on) return;
    m_collapsed = on;
    emit collapsedChanged();
}

QString TodoPanelState::countText() const {
    // Failed items count in the total but not in the numerator: 3 completed, 1 failed and 1
    // pending of 5 gives "3/5".
    return QStringLiteral("%1/%2").arg(m_completed).arg(m_items.size());
}

// An empty array counts as finished; a missing or unknown status also counts as not active.
bool TodoPanelState::finished(const QJsonArray& todos) {
    for (const QJsonValue& item : todos) {
        const QString status = item.toObject().value(QLatin1String("status")).toString();
        if (status == QLatin1String("pending") || status == QLatin1String("in_progress")) return false;
    }
    return true;
}

void TodoPanelState::setTodos(const std::optional<QJsonArray>& todos, bool switched) {
    // A missing list is treated as empty: no rows, and the panel hides.
    const QJsonArray list = todos.value_or(QJsonArray());
    QVariantList items;
    int completed = 0;
    bool failed = false;
    for (const QJsonValue& value : list) {
        const QJsonObject o = value.toObject();
        const QString status = text(o, QLatin1String("status"));
        QVariantMap item{{QStringLiteral("content"), text(o, QLatin1String("content"))},
                         {QStringLiteral("status"), status}};
        // Pending and unknown statuses keep the muted tone and get the hollow circle mark.
        QString mark, tone = QStringLiteral("muted");
        bool closed = false;
        if (status == QLatin1String("completed")) {
            ++completed;
            mark = QStringLiteral("✓");
            tone = QStringLiteral("success");
            closed = true;
        } else if (status == QLatin1String("failed")) {
            failed = true;
            mark = QStringLiteral("✕");
            tone = QStringLiteral("danger");
            closed = true;
        } else if (status == QLatin1String("in_progress")) {
            // The mark stays empty, so the view draws a spinner.
            tone = QStringLiteral("text");
        } else {
            mark = QStringLiteral("○");
        }
        item.insert(QStringLiteral("mark"), mark);  // empty: a spinner
        item.insert(QStringLiteral("tone"), tone);
        item.insert(QStringLiteral("running"), status == QLatin1String("in_progress"));
        item.insert(QStringLiteral("closed"), closed);  // muted and struck through
        items.append(item);
    }
    m_items = items;
    m_completed = completed;
    // Header tone: "success" only when the list is non-empty and every item is completed, else
    // "danger" if any failed, else "muted". Example: 2 completed and 1 failed gives "danger"; 3 of
    // 3 completed gives "success"; an empty list gives "muted".
    m_tone = !items.isEmpty() && completed == items.size() ? QStringLiteral("success")
             : failed                                      ? QStringLiteral("danger")
                                                           : QStringLiteral("muted");
    emit itemsChanged();
    if (switched) {
        // A switch also expands the panel, so a collapsed state does not carry over to another
        // conversation.
        setCollapsed(false);
        m_visibility.restart(!list.isEmpty(), !finished(list));
    } else {
        m_visibility.update(!list.isEmpty(), !finished(list));
    }
}

// ---- SubtaskPanelState

SubtaskPanelState::SubtaskPanelState(Clock* clock, QObject* parent)
    : QObject(parent), m_visibility(clock, this, [this] { emit shownChanged(); }) {
    // Fills the title and status texts for an empty list ("子任务", "已完成") so the properties are set
    // before the first refresh.
    setSubtasks(std::nullopt, true);
}

void SubtaskPanelState::setCollapsed(bool on) {
    if (m_collapsed == on) return;
    m_collapsed = on;
    emit collapsedChanged();
}

bool SubtaskPanelState::anyRunning(const QJsonArray& subtasks) {
    for (const QJsonValue& item : subtasks)
        if (item.toObject().value(QLatin1String("phase")).toString() == QLatin1String("running"))
            return true;
    return false;
}

void SubtaskPanelState::setSubtasks(const std::optional<QJsonArray>& subtasks, bool switched) {
    const QJsonArray list = subtasks.value_or(QJsonArray());
    QVariantList items;
    int running = 0, failed = 0;
    for (const QJsonValue& value : list) {
        const QJsonObject o = value.toObject();
        const QString phase = text(o, QLatin1String("phase"));
        QString description = text(o, QLatin1String("description"));
        // A blank description falls back to the generic label.
        if (description.trimmed().isEmpty()) description = QStringLiteral("子任务");
        QString mark, tone, below;
        const bool isRunning = phase == QLatin1String("running");
        // A running row gets an empty mark (a spinner), and the line below names the current tool
        // when one is given.
        if (isRunning) {
            ++running;
            tone = QStringLiteral("text");
            const QString tool = text(o, QLatin1String("tool"));
            if (!tool.isEmpty()) below = subtaskToolLabel(tool);
        } else {
            // Any phase other than "running" or "failed", including an empty or unknown one, shows
            // as succeeded with its summary beneath.
            if (phase == QLatin1String("failed")) {
                ++failed;
                mark = QStringLiteral("✕");
                tone = QStringLiteral("danger");
            } else {
                mark = QStringLiteral("✓");
                tone = QStringLiteral("success");
            }
            below = text(o, QLatin1String("summary"));
        }
        // The id is passed through as whatever JSON type it has.
        items.append(QVariantMap{{QStringLiteral("id"), o.value(QLatin1String("id")).toVariant()},
                                 {QStringLiteral("description"), description},
                                 {QStringLiteral("phase"), phase},
                                 {QStringLiteral("running"), isRunning},
                                 {QStringLiteral("mark"), mark},  // empty: a spinner
                                 {QStringLiteral("tone"), tone},
                                 {QStringLiteral("below"), below}});
    }
    m_items = items;
    // The count appears only from two rows up; a single row gets the bare label.
    m_title = items.size() >= 2 ? QStringLiteral("子任务（%1）").arg(items.size()) : QStringLiteral("子任务");
    // Running beats failed beats done. Example: 1 running and 2 failed shows the running count in
    // the muted tone; 0 running and 2 failed shows the failure count in the danger tone.
    if (running > 0) {
        m_status = QStringLiteral("进行中 %1").arg(running);
        m_statusTone = QStringLiteral("muted");
    } else if (failed > 0) {
        m_status = QStringLiteral("%1 失败").arg(failed);
        m_statusTone = QStringLiteral("danger");
    } else {
        m_status = QStringLiteral("已完成");
        m_statusTone = QStringLiteral("success");
    }
    emit itemsChanged();
    if (switched) {
        setCollapsed(false);
        // Active means something is still running, so the panel lingers only after the last
        // running sub-task ends.
        m_visibility.restart(!list.isEmpty(), running > 0);
    } else {
        m_visibility.update(!list.isEmpty(), running > 0);
    }
}

// ---- TaskPanels

TaskPanels::TaskPanels(ConversationStore* store, Clock* clock, QObject* parent)
    : QObject(parent),
      m_store(store),
      m_todo(new TodoPanelState(clock, this)),
      m_subtasks(new SubtaskPanelState(clock, this)) {
    registerInstance(this);
    connect(store, &ConversationStore::currentChanged, this, &TaskPanels::onCurrentChanged);
    // Only the current conversation's changes matter; an empty id never matches. refresh(false)
    // keeps the lingering rules running.
    connect(store, &ConversationStore::conversationStateChanged, this, [this](const QString& id) {
        if (!id.isEmpty() && id == m_store->currentConversationId()) refresh(false);
    });
    // The id is stored before the first refresh so that onCurrentChanged can tell a real switch.
    // The first refresh counts as a switch, so a list that is already finished stays hidden.
    m_convId = store->currentConversationId();
    refresh(true);
}

TaskPanels::~TaskPanels() { unregisterInstance(this); }

void TaskPanels::onCurrentChanged() {
    const QString now = m_store->currentConversationId();
    if (now == m_convId) return;
    // A local conversation that took its service id is still the same conversation.
    const bool renamed = !m_convId.isEmpty() && m_store->resolveConversationId(m_convId) == now;
    m_convId = now;
    // A rename, where the old local id resolves to the new current id, keeps the collapsed state
    // and any linger timers; any other change restarts them. An empty previous id always counts as
    // a switch.
    refresh(!renamed);
}

// Both panels are rebuilt and emit itemsChanged on every call; contextChanged fires only when one
// of the four derived values differs.
void TaskPanels::refresh(bool switched) {
    const Conversation* c = m_store->currentConversation();
    m_todo->setTodos(c ? c->todos : std::nullopt, switched);
    m_subtasks->setSubtasks(c ? c->subtasks : std::nullopt, switched);
    const bool hasTodos = c && c->todos && !c->todos->isEmpty();
    const bool suggest = c && c->suggestCompact;
    const bool compacting = c && c->compacting;
    // -1 marks an unknown token count. It matches m_tokens' initial value, so a first refresh with
    // no count is not a change.
    const double tokens = c && c->contextTokens ? *c->contextTokens : -1;
    if (hasTodos == m_hasTodos && suggest == m_suggest && compacting == m_compacting && tokens == m_tokens)
        return;
    m_hasTodos = hasTodos;
    m_suggest = suggest;
    m_compacting = compacting;
    m_tokens = tokens;
    emit contextChanged();
}

QString TaskPanels::compactText() const {
    // While compacting, a fixed in-progress text replaces the token-based label, and the tooltip
    // below is empty.
    if (m_compacting) return QStringLiteral("上下文压缩中…");
    return activity::compactButtonText(m_tokens);
}

QString TaskPanels::compactTooltip() const {
    return m_compacting ? QString() : activity::compactTooltip(m_tokens);
}

}  // namespace lumova
