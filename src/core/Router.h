#pragma once

#include "QmlSingleton.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace lumova {

// The in-app location ("/login", "/chat" …) with a history for going back.
class Router : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    LUMOVA_SINGLETON(Router)
    Q_PROPERTY(QString path READ path NOTIFY pathChanged)

public:
    explicit Router(QObject* parent = nullptr);
    ~Router() override;

    QString path() const { return m_history.isEmpty() ? QStringLiteral("/") : m_history.last(); }
    // replace: the new location takes the current history entry's place.
    Q_INVOKABLE void navigate(const QString& path, bool replace = false);
    Q_INVOKABLE bool back();
    int depth() const { return int(m_history.size()); }

signals:
    void pathChanged();

private:
    QStringList m_history;
};

}  // namespace lumova
