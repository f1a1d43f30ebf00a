/*
 * Declares the usage tab controller, exposed to QML as a singleton. Its properties are grouped by
 * notify signal: `stateChanged` carries loading and error, `dataChanged` the figures, cards and
 * chart options from the last dashboard, `selectionChanged` the chip and range, `viewChanged` the
 * chart choices, `trendChanged` the trend option and `calendarChanged` the range picker. The
 * invokable methods change the selection and reload. Chart options and the heat map are computed
 * once per reply; cards, rows, range text and calendar cells are built on each read.
 */
#pragma once

#include "UsageStats.h"
#include "core/ApiError.h"
#include "core/QmlSingleton.h"

#include <QJsonObject>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace lumova {

class ApiClient;
class Clock;

// The usage tab: one dashboard request per selection (or the usage requests when it fails), the
// period chips and custom range, and every figure, chart option and heat-map cell drawn from it.
class UsageController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    LUMOVA_SINGLETON(UsageController)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(bool hasData READ hasData NOTIFY dataChanged)
    Q_PROPERTY(QString chip READ chip NOTIFY selectionChanged)
    Q_PROPERTY(QString rangeText READ rangeText NOTIFY selectionChanged)
    Q_PROPERTY(bool hasCustomRange READ hasCustomRange NOTIFY selectionChanged)
    Q_PROPERTY(QString activityView READ activityView WRITE setActivityView NOTIFY viewChanged)
    Q_PROPERTY(int trendDays READ trendDays WRITE setTrendDays NOTIFY viewChanged)
    Q_PROPERTY(QVariantList todayCards READ todayCards NOTIFY dataChanged)
    Q_PROPERTY(QVariantList periodCards READ periodCards NOTIFY dataChanged)
    Q_PROPERTY(QJsonObject weeklyOption READ weeklyOption NOTIFY dataChanged)
    Q_PROPERTY(QJsonObject cumulativeOption READ cumulativeOption NOTIFY dataChanged)
    Q_PROPERTY(QJsonObject trendOption READ trendOption NOTIFY trendChanged)
    Q_PROPERTY(bool showTrend READ showTrend NOTIFY dataChanged)
    Q_PROPERTY(QVariantList breakdownRows READ breakdownRows NOTIFY dataChanged)
    // The range picker's month calendar.
    Q_PROPERTY(QString calendarTitle READ calendarTitle NOTIFY calendarChanged)
    Q_PROPERTY(QVariantList calendarDays READ calendarDays NOTIFY calendarChanged)
    Q_PROPERTY(QString calendarFooter READ calendarFooter NOTIFY calendarChanged)

public:
    static const QStringList& chips();  // "all", "7d", "30d", "year"

    UsageController(ApiClient* api, Clock* clock, QObject* parent = nullptr);
    ~UsageController() override;

    // Every period, calendar cell and chart uses this date, so an injected clock moves all of them
    // together.
    QDate today() const;
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    bool hasData() const { return m_hasData; }
    QString chip() const { return m_chip; }
    QString rangeText() const;
    // Either end being set makes `period()` ignore the chip.
    bool hasCustomRange() const { return m_custom.start.isValid() || m_custom.end.isValid(); }
    QString activityView() const { return m_activityView; }
    void setActivityView(const QString& view);
    int trendDays() const { return m_trendDays; }
    void setTrendDays(int days);
    QVariantList todayCards() const;
    QVariantList periodCards() const;
    QJsonObject weeklyOption() const { return m_weekly; }
    QJsonObject cumulativeOption() const { return m_cumulative; }
    QJsonObject trendOption() const { return m_trend; }
    bool showTrend() const { return m_showTrend; }
    QVariantList breakdownRows() const;
    // The parsed model and the heat map have no property. Only the map has a signal,
    // `heatMapChanged`.
    const usage::Dashboard& dashboard() const { return m_data; }
    const usage::HeatMap& heatMap() const { return m_heat; }
    usage::Range customRange() const { return m_custom; }

    QString calendarTitle() const;
    QVariantList calendarDays() const;
    QString calendarFooter() const;

    // The tab was opened: chip "全部", no range, and a load.
    Q_INVOKABLE void open();
    // Reloads the current selection without resetting it.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void selectChip(const QString& chip);
    Q_INVOKABLE void clearCustomRange();
    Q_INVOKABLE void chooseDay(const QString& isoDate);
    Q_INVOKABLE void openCalendar();
    Q_INVOKABLE void showMonth(int delta);
    // Shows a dashboard as if the service had just answered (any load on its way is dropped).
    void showDashboard(usage::Dashboard data);
    // The period's query ("?start=…&end=…"), "" for all time.
    QString query() const;

signals:
    // Emitted by `load`, `apply` and `fail`.
    void stateChanged();
    // Emitted only by `apply`. `hasData` never turns back to false, so it does not change
    // afterwards.
    void dataChanged();
    void selectionChanged();
    void viewChanged();
    void trendChanged();
    void calendarChanged();
    // Emitted only by `apply`.
    void heatMapChanged();

private:
    // An invalid date leaves that side open in the request.
    struct Period {
        QDate start, end;
    };
    Period period() const;
    void load();
    // Needs the generation of the load it serves, so it can be dropped along with that load.
    void fallback(quint64 generation, Period p);
    void apply(quint64 generation, usage::Dashboard data);
    void fail(quint64 generation, const ApiError& error);
    void rebuildTrend();
    void setCustom(const usage::Range& range);
    static QString usagePath(const QString& base, const QDate& start, const QDate& end);

    // When null, every load fails at once.
    ApiClient* m_api;
    // When null, the system date is used.
    Clock* m_clock;
    bool m_loading = false;
    // Stays empty while figures are shown, even after a failed load.
    QString m_error;
    bool m_hasData = false;
    // Goes back to "all" whenever a custom range is set.
    QString m_chip = QStringLiteral("all");
    usage::Range m_custom;
    QString m_activityView = QStringLiteral("daily");
    // Either 7 or 30.
    int m_trendDays = 7;
    usage::Dashboard m_data;
    usage::HeatMap m_heat;
    QJsonObject m_weekly, m_cumulative, m_trend;
    bool m_showTrend = false;
    // Invalid until `openCalendar` or `showMonth`; readers fall back to the current month.
    QDate m_calendarMonth;
    // Bumped by every load and by `showDashboard`.
    quint64 m_generation = 0;
};

}  // namespace lumova
