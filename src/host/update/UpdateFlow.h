#pragma once

#include <QObject>
#include <QPointer>

#include <QMessageBox>

namespace lumova {

// The update flow that "检查更新" starts. For now it has no release service to ask and reports
// that this is the latest version; the self-update replaces this class whole.
class UpdateFlow : public QObject {
    Q_OBJECT
public:
    explicit UpdateFlow(QObject* parent = nullptr);
    ~UpdateFlow() override;

    // Runs one flow; it does not block. Several starts in a row run several flows.
    void start();
    QMessageBox* lastMessage() const { return m_last; }

private:
    QPointer<QMessageBox> m_last;
};

}  // namespace lumova
