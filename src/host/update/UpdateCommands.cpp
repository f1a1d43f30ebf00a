/*
 * Implements the host's update commands on top of Updater. Each check or install builds a new
 * Updater from the stored Services, makes it a child through adopt, and lets it delete itself
 * after its callback. m_installing allows one install at a time: installChecked sets it before its
 * check and clears it when the check returns, then install sets it again for the download. It
 * stays set after success because a restart follows. m_active lets cancelInstall reach the running
 * download.
 */
#include "UpdateCommands.h"

#include "InstallLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace lumova {

UpdateCommands::UpdateCommands(Services services, QObject* parent) : QObject(parent), m_s(std::move(services)) {}

UpdateCommands::~UpdateCommands() = default;

// Updater::create validates the configuration and returns null with error filled when it is
// unusable.
std::unique_ptr<Updater> UpdateCommands::createUpdater(QString* error) const {
    return Updater::create(m_s.network, m_s.config, error);
}

// Ownership passes to the Qt parent; the raw pointer stays valid until the updater's own
// deleteLater runs.
Updater* UpdateCommands::adopt(std::unique_ptr<Updater> updater) {
    if (!updater) return nullptr;
    updater->setParent(this);
    return updater.release();
}

// A missing notes or date becomes an explicit JSON null, so the UI always receives all three keys.
QJsonObject UpdateCommands::updateInfo(const ReleaseManifest& release) {
    return {{QStringLiteral("version"), release.versionText},
            {QStringLiteral("body"), release.notes ? QJsonValue(*release.notes) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("date"), release.pubDate ? QJsonValue(*release.pubDate) : QJsonValue(QJsonValue::Null)}};
}

// downloaded carries the byte count of the latest chunk, not a running sum. Values are stored as
// doubles, which is exact up to 2^53.
QJsonObject UpdateCommands::progressEvent(quint64 chunk, quint64 total) {
    return {{QStringLiteral("event"), QStringLiteral("Progress")},
            {QStringLiteral("data"), QJsonObject{{QStringLiteral("downloaded"), double(chunk)},
                                                 {QStringLiteral("total"), double(total)}}}};
}

std::optional<QString> UpdateCommands::locationProblem() const {
    // An injected check replaces the platform logic entirely.
    if (m_s.locationCheck) return m_s.locationCheck();
#ifdef Q_OS_MACOS
    return checkMacInstallLocation(QCoreApplication::applicationFilePath());
#else
    // With no bundle, or with a package-managed install, no problem is reported here;
    // downloadAndInstall refuses those cases with its own message.
    if (m_s.config.bundleDir.isEmpty() || !m_s.config.packageManager.isEmpty()) return std::nullopt;
    // The update is unpacked beside the bundle and swapped in there.
    return checkWritableFolder(QFileInfo(m_s.config.bundleDir).absoluteDir().absolutePath());
#endif
}

void UpdateCommands::checkForUpdate(QObject* context, CheckResult done) {
    QString error;
    Updater* raw = adopt(createUpdater(&error));
    // done runs synchronously in this case, before any network request.
    if (!raw) return done(std::nullopt, error);
    raw->check([raw, context = QPointer<QObject>(context), done = std::move(done)](
                   std::optional<ReleaseManifest> release, QString error) {
        raw->deleteLater();
        // The updater is still scheduled for deletion, but done is skipped when the requesting
        // object is already gone.
        if (!context) return;
        if (!error.isEmpty()) return done(std::nullopt, error);
        // No error and no release means the installed version is current.
        done(release ? std::optional<QJsonObject>(updateInfo(*release)) : std::nullopt, {});
    });
}

void UpdateCommands::installUpdate(QObject* context, Event onEvent, Failure failed) {
    installChecked(context, std::move(onEvent), std::move(failed), false);
}

void UpdateCommands::installUpdateSimple(QObject* context, Failure failed, Event onEvent) {
    // Reported synchronously, before the busy check or any network traffic.
    if (const auto problem = locationProblem())
        return failed(QLatin1String(kReadOnlyPrefix) + *problem);
    installChecked(context, std::move(onEvent), std::move(failed), true);
}

void UpdateCommands::installChecked(QObject* context, Event onEvent, Failure failed, bool simple) {
    // The busy answer goes straight to failed, without the context check or the read-only mapping.
    if (m_installing) return failed(kBusy);
    // Once context is gone, failures are dropped. In simple mode the message passes through
    // mapReadOnlyInstallError first.
    auto fail = [failed, simple, context = QPointer<QObject>(context)](const QString& error) {
        if (context) failed(simple ? mapReadOnlyInstallError(error) : error);
    };
    QString error;
    Updater* raw = adopt(createUpdater(&error));
    if (!raw) return fail(error);
    setInstalling(true);  // from the check on, so that a second request waits its turn
    raw->check([this, raw, onEvent, fail](std::optional<ReleaseManifest> release, QString error) {
        raw->deleteLater();
        // Cleared before calling install so that install's own guard does not refuse the download
        // this check found.
        setInstalling(false);
        if (!error.isEmpty()) return fail(error);
        // Here an up-to-date result is reported as a failure carrying kLatest.
        if (!release) return fail(kLatest);
        // A fresh updater downloads.
        QString createError;
        auto downloader = createUpdater(&createError);
        if (!downloader) return fail(createError);
        install(std::move(downloader), *release, onEvent, [this, onEvent, fail](QString error) {
            if (!error.isEmpty()) return fail(error);
            // On success no failure callback runs: the UI gets "Downloaded" and the process
            // restarts.
            if (onEvent) onEvent({{QStringLiteral("event"), QStringLiteral("Downloaded")}});
            restart();
        });
    });
}

bool UpdateCommands::install(std::unique_ptr<Updater> updater, const ReleaseManifest& release, Event onEvent,
                             std::function<void(QString error)> done) {
    // When refused, the unique_ptr goes out of scope and deletes the unused updater.
    if (m_installing) return false;
    setInstalling(true);
    Updater* raw = updater.release();
    raw->setParent(this);
    m_active = raw;
    raw->downloadAndInstall(
        release,
        [onEvent](quint64 chunk, quint64 total) {
            if (onEvent) onEvent(progressEvent(chunk, total));
        },
        [this, raw, done = std::move(done)](QString error) {
            // The pointer is cleared only if it still refers to this updater.
            if (m_active == raw) m_active = nullptr;
            raw->deleteLater();
            // Still "installing" after a success: the restart follows.
            if (!error.isEmpty()) setInstalling(false);
            done(error);
        });
    return true;
}

void UpdateCommands::cancelInstall() {
    // Does nothing when no download is active.
    if (m_active) m_active->cancel();
}

void UpdateCommands::restart() {
    if (m_s.restart) m_s.restart();
}

void UpdateCommands::setInstalling(bool on) {
    // The signal fires only on a real change.
    if (m_installing == on) return;
    m_installing = on;
    emit installingChanged();
}

}  // namespace lumova
