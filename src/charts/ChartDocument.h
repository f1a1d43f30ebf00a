#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lumova {

// The state of one chart fence for the view: follows `text` as it streams and keeps the laid-out
// option of the last complete text. While `complete` is false (the fence is still open) a text
// that is not yet an option stays "loading", whatever it ends with: "error" is only for a closed
// fence.
class ChartDocument : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool complete READ complete WRITE setComplete NOTIFY completeChanged)
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
    Q_PROPERTY(QJsonObject option READ option NOTIFY optionChanged)
public:
    explicit ChartDocument(QObject* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    bool complete() const { return m_complete; }
    void setComplete(bool complete);
    QString state() const { return m_state; }       // "loading", "error" or "ready"
    QJsonObject option() const { return m_option; }  // laid out, empty before the first ready text

signals:
    void textChanged();
    void completeChanged();
    void stateChanged();
    void optionChanged();

private:
    void update();

    QString m_text;
    bool m_complete = true;
    QString m_state = QStringLiteral("loading");
    QJsonObject m_option;
};

}  // namespace lumova
