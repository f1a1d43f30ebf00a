/*
 * Simulated timers kept in a map ordered by id. start() sets each deadline to now plus the
 * interval, with negative intervals clamped to 0. advance() keeps firing the earliest deadline not
 * past the target and moves now to that deadline before the callback runs, so a callback may start
 * or stop timers during the advance.
 */
#include "FakeClock.h"

namespace lumova::test {

FakeClock::FakeClock(qint64 startMs, QObject* parent) : Clock(parent), m_now(startMs) {}

Clock::TimerId FakeClock::start(int intervalMs, bool repeat, QObject* context,
                                std::function<void()> fn) {
    const TimerId id = m_next++;
    m_timers.insert(id, Timer{m_now + qMax(0, intervalMs), qMax(0, intervalMs), repeat,
                              context != nullptr, context, std::move(fn)});
    return id;
}

void FakeClock::stop(TimerId id) { m_timers.remove(id); }

void FakeClock::advance(qint64 ms) {
    const qint64 target = m_now + ms;
    for (;;) {
        // Earliest due timer; ids grow with start order, so ties keep that order.
        TimerId nextId = 0;
        // Starting past the target admits timers due exactly at the target; id 0 never names a
        // timer because m_next starts at 1.
        qint64 nextDue = target + 1;
        for (auto it = m_timers.cbegin(); it != m_timers.cend(); ++it) {
            if (it->due < nextDue) {
                nextDue = it->due;
                nextId = it.key();
            }
        }
        if (nextId == 0) break;
        m_now = nextDue;
        Timer& t = m_timers[nextId];
        // The context object was destroyed, so its QPointer is null and the timer is dropped
        // without firing.
        if (t.hasContext && !t.context) {
            m_timers.remove(nextId);
            continue;
        }
        // The function is copied first because removing a one-shot timer destroys the stored one.
        auto fn = t.fn;
        if (t.repeat) {
            // The 1 ms floor stops a zero-interval repeater due at 100 from firing at 100 forever.
            t.due += qMax(1, t.interval);
        } else {
            m_timers.remove(nextId);
        }
        fn();
    }
    m_now = target;
}

}  // namespace lumova::test
