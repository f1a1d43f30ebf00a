// libFuzzer target: how tool events read in the process section. The input is an event's content
// (JSON when it parses, otherwise a string): its summary, error test, rewrite and redaction.
#include "FuzzSupport.h"
#include "chat/activity/ActivityFormat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace lumova;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView raw = lumova::fuzz::bytes(data, size);
    const QString text = QString::fromUtf8(raw);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(raw.toByteArray(), &error);
    const QJsonValue content = error.error == QJsonParseError::NoError
                                   ? (doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()))
                                   : QJsonValue(text);
    const QString summary = activity::summarizeEvent(content);
    if (summary.size() > activity::kSummaryLength * 4) abort();  // bounded, whatever came in
    activity::isErrorContent(content);
    activity::prettifyToolOutput(text);
    activity::redactDisplayText(text);
    return 0;
}
