#pragma once

#include <QObject>
#include <QHash>
#include <QPointer>
#include <functional>

class QTimer;

namespace lumova {

// Source of "now" and of timers. Everything that waits (heartbeats, back-off, polling, session
// expiry, toasts) goes through a Clock so that tests can replace time with FakeClock.
class Clock : public QObject {
    Q_OBJECT
public:
    using TimerId = quint64;

    using QObject::QObject;
    ~Clock() override = default;

    // Milliseconds since the Unix epoch.
    virtual qint64 nowMs() const = 0;

    // Runs fn after intervalMs (again every intervalMs when repeat is set) while context lives.
    // Returns a non-zero id for stop().
    virtual TimerId start(int intervalMs, bool repeat, QObject* context, std::function<void()> fn) = 0;
    TimerId singleShot(int ms, QObject* context, std::function<void()> fn) {
        return start(ms, false, context, std::move(fn));
    }
    TimerId every(int ms, QObject* context, std::function<void()> fn) {
        return start(ms, true, context, std::move(fn));
    }
    // Stopping an unknown or finished timer is a no-op.
    virtual void stop(TimerId id) = 0;
};

// Wall-clock time and QTimer.
class SystemClock final : public Clock {
    Q_OBJECT
public:
    explicit SystemClock(QObject* parent = nullptr);
    qint64 nowMs() const override;
    TimerId start(int intervalMs, bool repeat, QObject* context, std::function<void()> fn) override;
    void stop(TimerId id) override;

private:
    QHash<TimerId, QPointer<QTimer>> m_timers;
    TimerId m_next = 1;
};

}  // namespace lumova
