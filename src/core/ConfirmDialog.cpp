/*
 * Queues confirmation requests and exposes the head of the queue as the open dialog. answer()
 * removes the head, announces the change, then runs its callback, so a callback that asks again
 * queues behind any waiting requests.
 */
#include "ConfirmDialog.h"

namespace lumova {

ConfirmDialog::ConfirmDialog(QObject* parent) : QObject(parent) { registerInstance(this); }

ConfirmDialog::~ConfirmDialog() { unregisterInstance(this); }

void ConfirmDialog::ask(Request request) {
    m_queue.enqueue(std::move(request));
    // Signals only when the new request became the head; requests queued behind it change nothing
    // visible until their turn.
    if (m_queue.size() == 1) emit currentChanged();
}

void ConfirmDialog::confirm(const QString& message, const QJSValue& callback, const QString& title) {
    Request r;
    r.message = message;
    r.title = title;
    r.answer = [callback](bool yes) mutable {
        if (callback.isCallable()) callback.call({QJSValue(yes)});
    };
    ask(std::move(r));
}

void ConfirmDialog::answer(bool yes) {
    if (m_queue.isEmpty()) return;
    Request current = m_queue.dequeue();
    // Dequeue and signal before calling back, so the callback sees the next request rather than
    // the answered one.
    emit currentChanged();
    if (current.answer) current.answer(yes);
}

QString ConfirmDialog::title() const {
    if (!isOpen()) return {};
    return m_queue.head().title.isEmpty() ? QStringLiteral("消息提醒") : m_queue.head().title;
}

QString ConfirmDialog::confirmText() const {
    if (!isOpen() || m_queue.head().confirmText.isEmpty()) return QStringLiteral("确认");
    return m_queue.head().confirmText;
}

QString ConfirmDialog::cancelText() const {
    if (!isOpen() || m_queue.head().cancelText.isEmpty()) return QStringLiteral("取消");
    return m_queue.head().cancelText;
}

}  // namespace lumova
