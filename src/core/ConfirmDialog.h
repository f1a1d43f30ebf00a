#pragma once

#include "QmlSingleton.h"

#include <QJSValue>
#include <QObject>
#include <QQueue>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace lumova {

// Modal yes/no questions, one at a time; further requests wait in order. A click outside the
// dialog answers no.
class ConfirmDialog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    LUMOVA_SINGLETON(ConfirmDialog)
    Q_PROPERTY(bool open READ isOpen NOTIFY currentChanged)
    Q_PROPERTY(QString title READ title NOTIFY currentChanged)
    Q_PROPERTY(QString message READ message NOTIFY currentChanged)
    Q_PROPERTY(QString confirmText READ confirmText NOTIFY currentChanged)
    Q_PROPERTY(QString cancelText READ cancelText NOTIFY currentChanged)
    Q_PROPERTY(bool danger READ danger NOTIFY currentChanged)

public:
    struct Request {
        QString message;
        QString title;        // empty: "消息提醒"
        QString confirmText;  // empty: "确认"
        QString cancelText;   // empty: "取消"
        bool danger = false;
        std::function<void(bool)> answer;
    };

    // No default constructor: QML would build its own empty twin instead of using this one.
    explicit ConfirmDialog(QObject* parent);
    ~ConfirmDialog() override;

    void ask(Request request);
    // From QML: callback is a JS function taking the boolean answer.
    Q_INVOKABLE void confirm(const QString& message, const QJSValue& callback,
                             const QString& title = {});
    Q_INVOKABLE void answer(bool yes);

    bool isOpen() const { return !m_queue.isEmpty(); }
    QString title() const;
    QString message() const { return isOpen() ? m_queue.head().message : QString(); }
    QString confirmText() const;
    QString cancelText() const;
    bool danger() const { return isOpen() && m_queue.head().danger; }
    int pending() const { return int(m_queue.size()); }

signals:
    void currentChanged();

private:
    QQueue<Request> m_queue;
};

}  // namespace lumova
