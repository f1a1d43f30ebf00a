/*
 * Follows a chart text as it streams and turns it into a state string and a laid-out option for
 * the view. setText and setComplete store their value and call update. update classifies the text
 * with chartState, treats an error as loading while the fence is open, and on Ready replaces
 * m_option with the result of adjustChartLayout. A signal fires only when its value really
 * changes. m_option keeps the last ready layout while later text is loading or in error.
 */
#include "ChartDocument.h"

#include "ChartRules.h"

namespace lumova {

ChartDocument::ChartDocument(QObject* parent) : QObject(parent) {}

void ChartDocument::setText(const QString& text)
{
    // Text that has not changed is ignored, unless the state is still loading, in which case
    // update runs again.
    if (text == m_text && m_state != QLatin1String("loading"))
        return;
    const bool textChangedNow = text != m_text;
    m_text = text;
    update();
    if (textChangedNow)
        emit textChanged();
}

void ChartDocument::setComplete(bool complete)
{
    if (complete == m_complete)
        return;
    m_complete = complete;
    update();
    emit completeChanged();
}

void ChartDocument::update()
{
    QJsonObject parsed;
    charts::ChartState s = charts::chartState(m_text, &parsed);
    // While the fence is open, text that does not parse yet is treated as loading and not as an
    // error.
    if (s == charts::ChartState::Error && !m_complete)
        s = charts::ChartState::Loading;
    QString state;
    switch (s) {
    case charts::ChartState::Ready: state = QStringLiteral("ready"); break;
    case charts::ChartState::Error: state = QStringLiteral("error"); break;
    case charts::ChartState::Loading: state = QStringLiteral("loading"); break;
    }
    if (s == charts::ChartState::Ready) {
        const QJsonObject adjusted = charts::adjustChartLayout(parsed);
        // Comparing the new layout with the old one keeps streaming text that lays out the same
        // from emitting optionChanged and causing a redraw.
        if (adjusted != m_option) {
            m_option = adjusted;
            emit optionChanged();
        }
    }
    if (state != m_state) {
        m_state = state;
        emit stateChanged();
    }
}

}  // namespace lumova
