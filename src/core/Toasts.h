/*
 * Declares the toast list model for QML. Each row exposes an id, a kind and a text under the role
 * names toastId, kind and text. Rows are appended by show, or by its success, info and error
 * shorthands, and removed by dismiss or by their timer.
 */
#pragma once

#include "QmlSingleton.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace lumova {

class Clock;

// Transient messages at the top centre of the window, newest last. Success and info stay 3 s,
// errors 5 s.
class Toasts : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    LUMOVA_SINGLETON(Toasts)
public:
    // The roles start above Qt::UserRole so they cannot clash with Qt's built-in roles.
    enum Role { IdRole = Qt::UserRole + 1, KindRole, TextRole };
    static constexpr int kShortMs = 3000;
    static constexpr int kLongMs = 5000;

    explicit Toasts(Clock* clock, QObject* parent = nullptr);
    ~Toasts() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void success(const QString& text) { show(QStringLiteral("success"), text); }
    Q_INVOKABLE void info(const QString& text) { show(QStringLiteral("info"), text); }
    Q_INVOKABLE void error(const QString& text) { show(QStringLiteral("error"), text); }
    Q_INVOKABLE void show(const QString& kind, const QString& text);
    Q_INVOKABLE void dismiss(int id);

private:
    struct Toast {
        int id;
        QString kind;
        QString text;
    };
    Clock* m_clock;
    QList<Toast> m_items;
    // Ids start at 1 and only grow, so a late dismissal for a removed toast cannot hit a newer
    // one.
    int m_next = 1;
};

}  // namespace lumova
