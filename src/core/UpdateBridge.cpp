/*
 * Exposes the updater to the UI. Polling checks store the latest release and pass it to each
 * subscribed listener and to the dialog, which shows it only while it is requested. The dialog's
 * state is derived on every read from the release, the install flag, the error and the read-only
 * guide flag. install runs the injected installer, summing its progress events and turning a
 * failure into an error or the read-only guide.
 */
#include "UpdateBridge.h"

#include "core/Clock.h"

#include <QDebug>
#include <QPointer>

namespace lumova {

UpdateBridge::UpdateBridge(Services services, QObject* parent)
    : QObject(parent), m_s(std::move(services)), m_clockAlive(m_s.clock) {
    registerInstance(this);
}

UpdateBridge::~UpdateBridge() {
    unregisterInstance(this);
    if (m_clockAlive) {
        m_s.clock->stop(m_firstTimer);
        m_s.clock->stop(m_pollTimer);
    }
}

QString UpdateBridge::latestVersion() const {
    return m_latest ? m_latest->value(u"version").toString() : QString();
}

QString UpdateBridge::badgeTooltip() const {
    return m_latest ? tr("发现新版本 %1，点击更新").arg(latestVersion()) : QString();
}

QString UpdateBridge::dialogState() const {
    // There is no dialog unless a release is requested, an install runs or an error is set. After
    // that, the read-only guide outranks the error, the error outranks installing, and installing
    // outranks the update itself.
    if (!m_dialogUpdate && !m_installing && !m_error) return {};
    if (m_readonlyGuide) return QStringLiteral("readonly");
    if (m_error) return QStringLiteral("error");
    if (m_installing) return QStringLiteral("installing");
    return QStringLiteral("update");
}

QString UpdateBridge::dialogTitle() const {
    const QString state = dialogState();
    if (state == u"readonly") return tr("需要先把「Lumova」移到「应用程序」");
    if (state == u"error") return tr("更新失败");
    if (state == u"installing") return tr("正在下载更新…");
    if (state == u"update") return tr("发现新版本 %1").arg(m_dialogUpdate->value(u"version").toString());
    return {};
}

QString UpdateBridge::dialogNotes() const {
    return m_dialogUpdate ? m_dialogUpdate->value(u"body").toString() : QString();
}

double UpdateBridge::progress() const {
    // -1 means the size is unknown; otherwise the ratio is capped at 1, so 150 bytes of 100
    // reports 1.0.
    if (m_total == 0) return -1;
    return std::min(1.0, double(m_received) / double(m_total));
}

void UpdateBridge::startUpdatePolling() {
    // Polling starts at most once, since a non-zero m_pollTimer means it already runs.
    if (!m_s.inHost || m_pollTimer || !m_s.clock) return;
    m_firstTimer = m_s.clock->singleShot(kFirstCheckMs, this, [this] { checkSilently(); });
    m_pollTimer = m_s.clock->every(kPollMs, this, [this] { checkSilently(); });
}

void UpdateBridge::checkSilently(std::function<void(Update)> done) {
    // Without the host or a check function, the caller still hears back, with no release.
    if (!m_s.inHost || !m_s.check) {
        if (done) done(std::nullopt);
        return;
    }
    m_s.check(this, [this, done = std::move(done)](Update update, QString error) {
        if (!error.isEmpty()) {
            qWarning().noquote() << "[updater] silent check failed:" << error;
            if (done) done(std::nullopt);
            return;
        }
        // The signal fires only when the release differs, but listeners and the dialog are
        // notified after every successful check.
        const bool changed = m_latest != update;
        m_latest = std::move(update);
        if (changed) emit latestUpdateChanged();
        notify();
        if (done) done(m_latest);
    });
}

std::function<void()> UpdateBridge::subscribeUpdate(std::function<void(const Update&)> listener) {
    const quint64 id = m_nextListener++;
    // The listener receives the current release immediately, before it is registered. The returned
    // function unsubscribes it and does nothing once this bridge is gone.
    listener(m_latest);
    m_listeners.emplace(id, std::move(listener));
    return [self = QPointer<UpdateBridge>(this), id] {
        if (self) self->m_listeners.erase(id);
    };
}

void UpdateBridge::notify() {
    // The dialog is one of the listeners: it shows the release only while asked for.
    m_dialogUpdate = isUpdateDialogRequested() ? m_latest : std::nullopt;
    emit dialogChanged();
    const auto listeners = m_listeners;  // a listener may unsubscribe
    for (const auto& [id, listener] : listeners) listener(m_latest);
}

void UpdateBridge::showUpdateDialog() {
    m_dialogRequested = true;
    notify();
}

void UpdateBridge::dismissUpdateDialog() {
    m_dialogRequested = false;
    notify();
}

void UpdateBridge::install() {
    if (m_installing || !m_s.install) return;
    m_installing = true;
    m_error.reset();
    m_received = 0;
    m_total = 0;
    emit dialogChanged();
    emit progressChanged();
    m_s.install(
        this,
        [this](const QJsonObject& event) {
            // Only Progress events count; downloaded is added up across events, while total
            // replaces the previous value.
            if (event.value(u"event").toString() != u"Progress") return;
            const QJsonObject data = event.value(u"data").toObject();
            m_received += quint64(data.value(u"downloaded").toDouble());
            m_total = quint64(data.value(u"total").toDouble());
            emit progressChanged();
        },
        [this](QString error) {
            // The text after the 19-character marker is the message. When m_s.readonlyGuide is
            // set, the marker shows the guide instead of an error.
            const qsizetype marker = error.indexOf(u"E_READONLY_INSTALL:");
            if (marker >= 0 && m_s.readonlyGuide) m_readonlyGuide = true;
            else if (marker >= 0) m_error = tr("安装失败：%1").arg(error.mid(marker + 19));
            else m_error = tr("安装失败：%1").arg(error);
            m_installing = false;
            emit dialogChanged();
        });
}

void UpdateBridge::closeDialog() {
    // The read-only guide stays: the application is still where it cannot update itself.
    m_dialogUpdate.reset();
    // Install and error state are cleared before dismissUpdateDialog, whose notify emits
    // dialogChanged.
    m_installing = false;
    m_error.reset();
    dismissUpdateDialog();
}

}  // namespace lumova
