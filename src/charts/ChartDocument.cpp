#include "ChartDocument.h"

#include "ChartRules.h"

namespace lumova {

ChartDocument::ChartDocument(QObject* parent) : QObject(parent) {}

void ChartDocument::setText(const QString& text)
{
    if (text == m_text && m_state != QLatin1String("loading"))
        return;
    const bool textChangedNow = text != m_text;
    m_text = text;
    QJsonObject parsed;
    const charts::ChartState s = charts::chartState(text, &parsed);
    QString state;
    switch (s) {
    case charts::ChartState::Ready: state = QStringLiteral("ready"); break;
    case charts::ChartState::Error: state = QStringLiteral("error"); break;
    case charts::ChartState::Loading: state = QStringLiteral("loading"); break;
    }
    if (s == charts::ChartState::Ready) {
        const QJsonObject adjusted = charts::adjustChartLayout(parsed);
        if (adjusted != m_option) {
            m_option = adjusted;
            emit optionChanged();
        }
    }
    if (textChangedNow)
        emit textChanged();
    if (state != m_state) {
        m_state = state;
        emit stateChanged();
    }
}

}  // namespace lumova
