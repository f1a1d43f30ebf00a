#include "UpdateFlow.h"

#include <QMessageBox>

namespace lumova {

UpdateFlow::UpdateFlow(QObject* parent) : QObject(parent) {}

UpdateFlow::~UpdateFlow() { delete m_last; }

void UpdateFlow::start() {
    auto* box = new QMessageBox(QMessageBox::Information, tr("检查更新"), tr("当前已是最新版本"), QMessageBox::Ok);
    box->setObjectName(QStringLiteral("updateMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    m_last = box;
}

}  // namespace lumova
