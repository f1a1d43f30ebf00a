#pragma once

#include "core/Clock.h"

#include <QMap>
#include <QPointer>

namespace lumova::test {

// Manual time for tests: nothing fires until advance() moves "now" past a timer's deadline.
// Timers fire in deadline order (ties in start order), each at its own deadline.
class FakeClock final : public Clock {
    Q_OBJECT
public:
    explicit FakeClock(qint64 startMs = 1'700'000'000'000, QObject* parent = nullptr);

    qint64 nowMs() const override { return m_now; }
    TimerId start(int intervalMs, bool repeat, QObject* context, std::function<void()> fn) override;
    void stop(TimerId id) override;

    void advance(qint64 ms);
    void setNow(qint64 ms) { m_now = ms; }
    int pendingTimers() const { return static_cast<int>(m_timers.size()); }

private:
    struct Timer {
        qint64 due = 0;
        int interval = 0;
        bool repeat = false;
        bool hasContext = false;
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    QMap<TimerId, Timer> m_timers;
    TimerId m_next = 1;
    qint64 m_now;
};

}  // namespace lumova::test
