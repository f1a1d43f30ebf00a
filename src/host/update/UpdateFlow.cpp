/*
 * Drives the interactive update started from the menu. start asks UpdateCommands for a check and
 * shows either the outcome or a non-modal confirmation. On confirmation, confirmed checks again
 * with a fresh updater, downloads with a progress dialog and restarts. Every dialog deletes itself
 * on close; m_last and m_progress are QPointers, so they turn null then. Steps are logged through
 * the Log callback or, without one, to stdout.
 */
#include "UpdateFlow.h"

#include "UpdateCommands.h"

#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <cstdio>

namespace lumova {

UpdateFlow::UpdateFlow(UpdateCommands* commands, Log log, QObject* parent)
    : QObject(parent), m_commands(commands), m_log(std::move(log)) {}

UpdateFlow::~UpdateFlow() {
    // Closed dialogs have already nulled these QPointers, so only dialogs still open are deleted
    // here.
    delete m_last;
    delete m_progress;
}

void UpdateFlow::logLine(const QString& line) {
    if (m_log) return m_log(line);
    // Each line is flushed at once so the log order survives a restart that follows.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// Non-modal and self-deleting; each new message replaces the one m_last points to.
void UpdateFlow::show(const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Lumova"), text, QMessageBox::Ok);
    box->setObjectName(QStringLiteral("updateMessage"));
    box->button(QMessageBox::Ok)->setText(tr("确定"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    m_last = box;
}

void UpdateFlow::start() {
    // Passing this as context means the callback is skipped if the flow is destroyed first.
    m_commands->checkForUpdate(this, [this](std::optional<QJsonObject> update, QString error) {
        if (!error.isEmpty()) return show(tr("检查更新失败：%1").arg(error));
        if (!update) return show(tr("当前没有可用的更新。"));
        const QString version = update->value(u"version").toString();
        logLine(QStringLiteral("[updater] 发现新版本 %1，弹确认框").arg(version));
        auto* box = new QMessageBox(QMessageBox::Question, tr("发现新版本"),
                                    tr("发现新版本 %1，是否立即更新？").arg(version));
        box->setObjectName(QStringLiteral("updateConfirm"));
        QPushButton* yes = box->addButton(tr("立即更新"), QMessageBox::AcceptRole);
        yes->setObjectName(QStringLiteral("updateNow"));
        box->addButton(tr("取消"), QMessageBox::RejectRole)->setObjectName(QStringLiteral("updateCancel"));
        box->setDefaultButton(yes);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        // finished also fires on Escape or when the window is closed; only a click on "立即更新"
        // proceeds.
        connect(box, &QMessageBox::finished, this, [this, box, yes] {
            if (box->clickedButton() != yes) return logLine(QStringLiteral("[updater] 用户取消更新"));
            logLine(QStringLiteral("[updater] 用户确认更新，开始下载安装"));
            confirmed();
        });
        box->show();
        m_last = box;
    });
}

void UpdateFlow::confirmed() {
    auto report = [this](const QString& message) {
        logLine(QStringLiteral("[updater] ") + message);
        show(message);
    };
    // A quick refusal before the second check; install repeats the guard later.
    if (m_commands->installing()) return report(UpdateCommands::kBusy);
    QString error;
    Updater* updater = m_commands->adopt(m_commands->createUpdater(&error));
    if (!updater) return report(tr("初始化更新器失败：%1").arg(error));
    // Checks again because the release may have changed or been withdrawn while the dialog was
    // open.
    updater->check([this, updater, report](std::optional<ReleaseManifest> release, QString error) {
        updater->deleteLater();
        if (!error.isEmpty()) return report(tr("获取更新失败：%1").arg(error));
        if (!release) {
            logLine(QStringLiteral("[updater] 二次检查：无更新"));
            return show(UpdateCommands::kLatest);
        }
        logLine(QStringLiteral("[updater] 检测到更新，下载安装中"));
        QString createError;
        auto downloader = m_commands->createUpdater(&createError);
        if (!downloader) return report(tr("下载更新失败：%1").arg(createError));
        // The range 0 to 1000 gives per-mille steps of the total.
        auto* progress = new QProgressDialog(tr("正在下载更新…"), tr("取消"), 0, 1000);
        progress->setObjectName(QStringLiteral("updateProgress"));
        progress->setWindowTitle(QStringLiteral("Lumova"));
        progress->setAttribute(Qt::WA_DeleteOnClose);
        progress->setMinimumDuration(0);
        // With auto close and auto reset off, reaching 1000 does not close or reset the dialog
        // before installation finishes.
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        // Cancel aborts the transfer through cancelInstall; the failure then arrives in the done
        // callback.
        connect(progress, &QProgressDialog::canceled, m_commands, &UpdateCommands::cancelInstall);
        m_progress = progress;
        // Events carry per-chunk sizes, so the sum is kept here. For example, with total 2,000,000
        // and chunks summing to 500,000, the bar shows 250.
        auto received = std::make_shared<quint64>(0);
        const bool started = m_commands->install(
            std::move(downloader), *release,
            [this, received](const QJsonObject& event) {
                const QJsonObject data = event.value(u"data").toObject();
                *received += quint64(data.value(u"downloaded").toDouble());
                const double total = data.value(u"total").toDouble();
                // An unknown total (0) leaves the bar unchanged.
                if (m_progress && total > 0) m_progress->setValue(int(std::min(1000.0, *received * 1000.0 / total)));
            },
            [this, report](QString error) {
                // Closing deletes the dialog (WA_DeleteOnClose), which nulls m_progress.
                if (m_progress) m_progress->close();
                if (!error.isEmpty()) return report(tr("下载更新失败：%1").arg(error));
                logLine(QStringLiteral("[updater] 下载安装完成，重启"));
                m_commands->restart();
            });
        // When another install is running, the dialog is closed before it is ever shown.
        if (!started) {
            progress->close();
            return report(UpdateCommands::kBusy);
        }
        progress->show();
    });
}

}  // namespace lumova
