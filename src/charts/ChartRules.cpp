#include "ChartRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace lumova::charts {

ChartState chartState(const QString& text, QJsonObject* option)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
        if (option)
            *option = doc.object();
        return ChartState::Ready;
    }
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    const QChar last = end > 0 ? text.at(end - 1) : QChar();
    return (last == u'}' || last == u']') ? ChartState::Error : ChartState::Loading;
}

QJsonObject adjustChartLayout(const QJsonObject& option)
{
    return option;
}

}  // namespace lumova::charts
