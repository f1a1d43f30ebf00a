#pragma once

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace lumova {

// The question card under a message that waits for the user: which buttons it offers, whether the
// question text shows, the hint with its minutes and the bars after an automatic or expired answer.
namespace askcard {

// The agent's options; none: the single "好的，继续".
QStringList options(const QStringList& pending);
// With two or more options the first is the recommended one.
bool isRecommended(int index, int optionCount);
// "请回复" is the agent's placeholder, not a question worth showing.
bool showsQuestion(const QString& question);
// n = max(1, round((timeout or 120) / 60)).
int hintMinutes(std::optional<double> timeoutSec);
QString hintText(std::optional<double> timeoutSec);
bool canSend(const QString& text);
QString autoSelectedText(const QString& answer);
QString expiredText();

}  // namespace askcard

class AskCardRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit AskCardRules(QObject* parent);
    static AskCardRules* create(QQmlEngine*, QJSEngine*) { return new AskCardRules(nullptr); }

    Q_INVOKABLE QStringList options(const QStringList& pending) const { return askcard::options(pending); }
    Q_INVOKABLE bool isRecommended(int index, int count) const { return askcard::isRecommended(index, count); }
    Q_INVOKABLE bool showsQuestion(const QString& q) const { return askcard::showsQuestion(q); }
    // `timeoutSec`: a number, or null/undefined for none.
    Q_INVOKABLE QString hintText(const QVariant& timeoutSec) const;
    Q_INVOKABLE bool canSend(const QString& text) const { return askcard::canSend(text); }
    Q_INVOKABLE QString autoSelectedText(const QString& a) const { return askcard::autoSelectedText(a); }
    Q_INVOKABLE QString expiredText() const { return askcard::expiredText(); }
};

}  // namespace lumova
