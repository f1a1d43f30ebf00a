/*
 * Implements Clock with wall-clock time and QTimer objects tracked by id in m_timers. start()
 * creates and registers a timer, stop() removes and deletes it, and a destroyed handler drops
 * entries for timers deleted along with their context.
 */
#include "Clock.h"

#include <QDateTime>
#include <QTimer>

namespace lumova {

SystemClock::SystemClock(QObject* parent) : Clock(parent) {}

qint64 SystemClock::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }

Clock::TimerId SystemClock::start(int intervalMs, bool repeat, QObject* context,
                                  std::function<void()> fn) {
    const TimerId id = m_next++;
    // The timer is a child of the context: it dies with the object that asked for it.
    auto* timer = new QTimer(context ? context : this);
    timer->setSingleShot(!repeat);
    timer->setInterval(qMax(0, intervalMs));
    // Intervals under 2000 ms get PreciseTimer; longer ones get CoarseTimer, which may fire
    // slightly off the interval.
    timer->setTimerType(intervalMs < 2000 ? Qt::PreciseTimer : Qt::CoarseTimer);
    QObject::connect(timer, &QTimer::timeout, this, [this, id, repeat, timer, fn = std::move(fn)] {
        if (!repeat) {
            m_timers.remove(id);
            timer->deleteLater();
        }
        fn();
    });
    QObject::connect(timer, &QObject::destroyed, this, [this, id] { m_timers.remove(id); });
    m_timers.insert(id, timer);
    timer->start();
    return id;
}

void SystemClock::stop(TimerId id) {
    if (auto timer = m_timers.take(id)) {
        timer->stop();
        timer->deleteLater();
    }
}

}  // namespace lumova
