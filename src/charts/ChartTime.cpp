/*
 * Parses date text into epoch milliseconds, and builds time-axis ticks and labels in local time.
 * parseTime reads its fields in a fixed order, each only after its separator, and resolves
 * zone-less times through a per-day offset cache. timeTicks picks a step from a fixed ladder and
 * lays ticks on calendar months, on local midnights or on local multiples of the step. timeLabel
 * and timeText turn milliseconds back into text, with detail set by the step or by the value's own
 * time of day.
 */
#include "ChartTime.h"

#include <QDateTime>
#include <QHash>

#include <cmath>

namespace lumova::charts {

namespace {

constexpr double kSecond = 1000, kMinute = 60 * kSecond, kHour = 60 * kMinute, kDay = 24 * kHour;
// Months and years are nominal lengths, used only to compare and choose steps; calendar ticks come
// from QDate arithmetic.
constexpr double kMonth = 30 * kDay, kYear = 365 * kDay;
// Dates beyond these years are not placed (QDateTime covers them, the axes do not need them).
constexpr int kMinYear = 1000, kMaxYear = 9999;

// Reads up to `max` digits at `i`; -1 when there is none.
int digits(const QString& s, qsizetype& i, int max)
{
    int value = 0, n = 0;
    // Only ASCII digits count, since QChar::isDigit also accepts digits of other scripts.
    while (i < s.size() && n < max && s.at(i).isDigit() && s.at(i).unicode() < 128) {
        value = value * 10 + (s.at(i).unicode() - '0');
        ++i;
        ++n;
    }
    return n == 0 ? -1 : value;
}

QDateTime local(double ms)
{
    // The result is in local time, which all labels and calendar alignment use.
    return QDateTime::fromMSecsSinceEpoch(qint64(ms));
}

// Local midnight-to-UTC offsets by day: converting every point through the time zone database
// costs microseconds each, and a long series repeats few days.
double localMs(const QDate& date, const QTime& time)
{
    // The cache is per thread, so no locking is needed, and it is emptied once it holds more than
    // 100000 days.
    thread_local QHash<qint64, qint64> offsets;
    const qint64 day = date.toJulianDay();
    auto it = offsets.constFind(day);
    if (it == offsets.constEnd()) {
        if (offsets.size() > 100000)
            offsets.clear();
        // The offset is sampled at noon, so on a day when the offset changes the whole day uses
        // the noon offset.
        it = offsets.insert(day, QDateTime(date, QTime(12, 0)).offsetFromUtc() * qint64(1000));
    }
    // 2440588 is the Julian day of 1970-01-01, so this is the wall-clock time read as if it were
    // UTC. Subtracting the local offset gives the real instant: 08:30 at UTC+8 becomes 00:30 UTC.
    const qint64 utc = (day - 2440588) * qint64(86400000) + time.msecsSinceStartOfDay();
    return double(utc - *it);
}

}  // namespace

std::optional<double> parseTime(const QString& raw)
{
    const QString s = raw.trimmed();
    // Input longer than 40 characters is rejected outright.
    if (s.isEmpty() || s.size() > 40)
        return std::nullopt;
    qsizetype i = 0;
    const int year = digits(s, i, 4);
    // The year must be exactly four digits.
    if (year < kMinYear || year > kMaxYear || i != 4)
        return std::nullopt;
    int month = 1, day = 1, hour = 0, minute = 0, second = 0, milli = 0;
    auto separator = [&](const char* set) {
        if (i < s.size() && QByteArray(set).contains(char(s.at(i).unicode() < 128 ? s.at(i).unicode() : 0))) {
            ++i;
            return true;
        }
        return false;
    };
    // Fields nest: a month needs a year, a day needs a month, and a time needs a day. Hours must
    // be followed by minutes, so "2024-03-05 08" is rejected.
    if (separator("-/.")) {
        month = digits(s, i, 2);
        if (month < 1 || month > 12)
            return std::nullopt;
        if (separator("-/.")) {
            day = digits(s, i, 2);
            if (day < 1 || day > 31)
                return std::nullopt;
            if (separator("T ")) {
                hour = digits(s, i, 2);
                if (hour < 0 || hour > 23 || !separator(":"))
                    return std::nullopt;
                minute = digits(s, i, 2);
                if (minute < 0 || minute > 59)
                    return std::nullopt;
                if (separator(":")) {
                    second = digits(s, i, 2);
                    // 60 is accepted for a leap second and clamped to 59 below.
                    if (second < 0 || second > 60)
                        return std::nullopt;
                    if (separator(".")) {
                        const qsizetype from = i;
                        const int fraction = digits(s, i, 3);
                        if (fraction < 0)
                            return std::nullopt;
                        // The fraction is scaled by its digit count: ".2" gives 200, ".25" gives
                        // 250 and ".250" gives 250. Digits past the third are skipped.
                        milli = fraction * (i - from == 1 ? 100 : i - from == 2 ? 10 : 1);
                        while (i < s.size() && s.at(i).isDigit())
                            ++i;
                    }
                }
            }
        }
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, std::min(second, 59), milli);
    // Day 31 in a short month, or 30 February, fails here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // Without a zone the fields are local time.
    if (i == s.size())
        return localMs(date, time);
    // A zone: "Z" or ±hh[:]mm.
    if (s.at(i) == u'Z' && i + 1 == s.size())
        return double(QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch());
    if (s.at(i) != u'+' && s.at(i) != u'-')
        return std::nullopt;
    const int sign = s.at(i) == u'-' ? -1 : 1;
    ++i;
    const int zh = digits(s, i, 2);
    separator(":");
    // Minutes are optional, so "+08", "+0800" and "+08:00" all give eight hours. Anything left
    // after them rejects the text.
    const int zm = i < s.size() ? digits(s, i, 2) : 0;
    if (zh < 0 || zh > 14 || zm < 0 || zm > 59 || i != s.size())
        return std::nullopt;
    return double(QDateTime(date, time, Qt::OffsetFromUTC, sign * (zh * 3600 + zm * 60)).toMSecsSinceEpoch());
}

QVector<double> timeTicks(double min, double max, int parts, double* stepOut)
{
    QVector<double> ticks;
    // An empty, inverted or non-finite range yields the single tick min and a nominal step of one
    // day.
    if (!(max > min) || !std::isfinite(min) || !std::isfinite(max)) {
        if (stepOut)
            *stepOut = kDay;
        return {min};
    }
    static const double steps[] = {kSecond,      5 * kSecond,  10 * kSecond, 30 * kSecond, kMinute,
                                   5 * kMinute,  10 * kMinute, 30 * kMinute, kHour,        3 * kHour,
                                   6 * kHour,    12 * kHour,   kDay,         2 * kDay,     7 * kDay,
                                   kMonth,       3 * kMonth,   6 * kMonth,   kYear};
    const double want = (max - min) / std::max(1, parts);
    double step = steps[std::size(steps) - 1];
    // The first step at least as long as span / parts is chosen, else a year: a 3-day span in 6
    // parts wants 12 hours and takes the 12-hour step.
    for (double s : steps)
        if (s >= want) {
            step = s;
            break;
        }
    if (stepOut)
        *stepOut = step;
    if (step >= kMonth) {
        // Calendar steps: months or whole years from the first boundary at or after min.
        int months = step >= kYear ? 12 : int(std::lround(step / kMonth));
        if (step >= kYear) {
            // Year steps round the wanted number of years up to 1, 2 or 5 times a power of ten.
            // Thirty years in 6 parts gives 5 years, which is 60 months.
            const double years = want / kYear;
            const double power = std::pow(10.0, std::floor(std::log10(std::max(1.0, years))));
            const double f = years / power;
            months = 12 * int((f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10) * power);
            if (stepOut)
                *stepOut = months / 12 * kYear;
        }
        const QDate first = local(min).date();
        QDate d(first.year(), first.month(), 1);
        // The first candidate is the first local month start not before min.
        if (QDateTime(d, QTime(0, 0)).toMSecsSinceEpoch() < min)
            d = d.addMonths(1);
        // Align to the step (January for years, quarters for three months …).
        const int monthIndex = d.year() * 12 + d.month() - 1;
        // Month indices count from year 0 and round up to a multiple of the step. With 3 months,
        // May 2024 is index 24292, which rounds to 24294, July, so ticks fall on quarter starts.
        const int aligned = (monthIndex + months - 1) / months * months;
        d = QDate(aligned / 12, aligned % 12 + 1, 1);
        // At most 200 ticks are made; the loop also stops past max or on an invalid date.
        for (int n = 0; n < 200 && d.isValid(); ++n, d = d.addMonths(months)) {
            const double t = double(QDateTime(d, QTime(0, 0)).toMSecsSinceEpoch());
            if (t > max)
                break;
            ticks.append(t);
        }
        return ticks;
    }
    if (step >= kDay) {
        // Local midnights.
        const QDate firstDay = local(min).date();
        QDate d = firstDay;
        if (QDateTime(d, QTime(0, 0)).toMSecsSinceEpoch() < min)
            d = d.addDays(1);
        // Day steps are 1, 2 or 7 days. For weeks, (8 - dayOfWeek) % 7 is 0 on a Monday and 1 on a
        // Sunday.
        const int days = int(std::lround(step / kDay));
        if (days == 7)
            d = d.addDays((8 - d.dayOfWeek()) % 7);  // Mondays
        for (int n = 0; n < 200; ++n, d = d.addDays(days)) {
            const double t = double(QDateTime(d, QTime(0, 0)).toMSecsSinceEpoch());
            if (t > max)
                break;
            ticks.append(t);
        }
        return ticks;
    }
    // Below a day: multiples of the step in local time.
    const double offset = local(min).offsetFromUtc() * 1000.0;
    // Ticks sit on multiples of the step in local wall time, with min's offset used throughout. A
    // 6-hour step at UTC+8 lands on local 00:00, 06:00, 12:00 and 18:00.
    double t = std::ceil((min + offset) / step) * step - offset;
    for (int n = 0; n < 200 && t <= max; ++n, t += step)
        ticks.append(t);
    return ticks;
}

QString timeLabel(double ms, double step, bool withYear)
{
    const QDateTime t = local(ms);
    // The format follows the step, not the value; the year appears for day steps only when
    // withYear is set.
    if (step >= kYear)
        return t.toString(QStringLiteral("yyyy"));
    if (step >= kMonth)
        return t.toString(QStringLiteral("yyyy-MM"));
    if (step >= kDay)
        return t.toString(withYear ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("MM-dd"));
    if (step >= kMinute)
        return t.toString(QStringLiteral("HH:mm"));
    return t.toString(QStringLiteral("HH:mm:ss"));
}

QString timeText(double ms)
{
    if (!std::isfinite(ms))
        return QStringLiteral("-");
    const QDateTime t = local(ms);
    // Detail follows the value itself: midnight shows only the date, and whole minutes drop the
    // seconds.
    if (t.time() == QTime(0, 0))
        return t.toString(QStringLiteral("yyyy-MM-dd"));
    if (t.time().second() == 0 && t.time().msec() == 0)
        return t.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace lumova::charts
