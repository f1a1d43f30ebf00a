/*
 * Builds the about text from build macros and a rights year fixed at construction. It shows one
 * non-modal message box, created on the first show() and reused while it stays alive.
 */
#include "AboutBox.h"

#include "BuildInfo.h"
#include "core/BuildConfig.h"

#include <QDateTime>
#include <QIcon>
#include <QMessageBox>
#include <QTimeZone>

namespace lumova {

AboutBox::AboutBox(qint64 startMs, QObject* parent) : QObject(parent), m_year(rightsYear(startMs)) {}

// If the box was already closed and deleted, the QPointer is null and this delete does nothing.
AboutBox::~AboutBox() { delete m_box; }

int AboutBox::rightsYear(qint64 msSinceEpoch) {
    // A negative time, which is before 1970, gets the fixed fallback year instead of a UTC
    // conversion.
    if (msSinceEpoch < 0) return 2026;
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC).date().year();
}

QString AboutBox::text() const {
    return tr("Lumova\n版本 %1（构建 %2）\n© %3 Lumova。保留所有权利。")
        .arg(QStringLiteral(LUMOVA_VERSION), QStringLiteral(LUMOVA_BUILD_ID))
        .arg(m_year);
}

void AboutBox::show() {
    if (!m_box) {
        m_box = new QMessageBox(QMessageBox::NoIcon, tr("关于Lumova"), text(), QMessageBox::Ok);
        m_box->setObjectName(QStringLiteral("aboutBox"));
        // Closing the box deletes it, which clears the QPointer, so the next show() builds a fresh
        // box.
        m_box->setAttribute(Qt::WA_DeleteOnClose);
        m_box->setIconPixmap(QIcon(QStringLiteral(":/lumova/icons/lumova.svg")).pixmap(64, 64));
        m_box->setModal(false);
    }
    m_box->show();
    m_box->raise();
    m_box->activateWindow();
}

}  // namespace lumova
