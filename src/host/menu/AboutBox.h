#pragma once

#include <QObject>
#include <QPointer>

#include <QMessageBox>

namespace lumova {

// "关于Lumova": a native about box with the version, the build and the rights notice.
class AboutBox : public QObject {
    Q_OBJECT
public:
    // The rights notice's year is fixed at start, from `startMs` (the clock at start-up).
    AboutBox(qint64 startMs, QObject* parent = nullptr);
    ~AboutBox() override;

    int year() const { return m_year; }
    QString text() const;
    // Shows the box (or raises the one already open); it does not block.
    void show();
    QMessageBox* box() const { return m_box; }

    // The calendar year (UTC) of `msSinceEpoch`; 2026 when the clock reads before 1970.
    static int rightsYear(qint64 msSinceEpoch);

private:
    int m_year;
    QPointer<QMessageBox> m_box;
};

}  // namespace lumova
