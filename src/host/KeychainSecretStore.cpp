#include "KeychainSecretStore.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <qt6keychain/keychain.h>

namespace lumova {

namespace {
// Jobs are not children of the store: the keychain backend calls back into the job when the
// answer arrives, so a job must outlive a store destroyed meanwhile (it deletes itself when
// done). This also lets a write issued just before the store goes away still reach the keychain.
template <typename Job>
Job* newJob(const QString& service) {
    auto* job = new Job(service);
    job->setAutoDelete(true);
    return job;
}
}  // namespace

KeychainSecretStore::KeychainSecretStore(QString service, QObject* parent)
    : ISecretStore(parent), m_service(std::move(service)) {}

void KeychainSecretStore::reportUnavailable(const QString& why) {
    if (m_unavailable) return;
    m_unavailable = true;
    qWarning().noquote() << "[auth-storage] no keychain available (" + why +
                                "): the session is kept for this run only; sign in again after a restart";
}

void KeychainSecretStore::read(const QString& key, QObject* context, ReadCallback callback) {
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    auto deliver = [guard, hasContext, callback](std::optional<QString> value) {
        if (hasContext && !guard) return;
        callback(std::move(value));
    };
    if (m_cache.contains(key) || m_unavailable) {
        const auto value = m_cache.value(key);
        QMetaObject::invokeMethod(this, [deliver, value] { deliver(value); }, Qt::QueuedConnection);
        return;
    }
    const quint64 version = m_versions.value(key);
    auto* job = newJob<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(key);
    connect(job, &QKeychain::Job::finished, this, [this, job, key, version, deliver] {
        std::optional<QString> value;
        if (job->error() == QKeychain::NoError) {
            value = job->textData();
        } else if (job->error() != QKeychain::EntryNotFound) {
            reportUnavailable(job->errorString());
        }
        // A write or removal that happened meanwhile wins over what the keychain said.
        if (m_versions.value(key) == version) m_cache.insert(key, value);
        deliver(m_cache.value(key));
    });
    job->start();
}

void KeychainSecretStore::write(const QString& key, const QString& value) {
    m_cache.insert(key, value);
    m_versions[key]++;
    if (m_unavailable) return;
    auto* job = newJob<QKeychain::WritePasswordJob>(m_service);
    job->setKey(key);
    job->setTextData(value);
    ++m_pendingJobs;
    connect(job, &QKeychain::Job::finished, this, [this, job] {
        if (job->error() != QKeychain::NoError) reportUnavailable(job->errorString());
        jobDone();
    });
    job->start();
}

void KeychainSecretStore::remove(const QString& key) {
    m_cache.insert(key, std::nullopt);
    m_versions[key]++;
    auto* job = newJob<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(key);
    ++m_pendingJobs;
    connect(job, &QKeychain::Job::finished, this, [this, job, key] {
        if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
            // The next start removes it again (a signed-out session file never reads it).
            qWarning().noquote() << "[auth-storage] keychain removal failed:" << key
                                 << job->errorString();
            reportUnavailable(job->errorString());
        }
        jobDone();
    });
    job->start();
}

void KeychainSecretStore::jobDone() {
    if (m_pendingJobs > 0) --m_pendingJobs;
    if (m_pendingJobs == 0) emit settled();
}

bool KeychainSecretStore::settle(int timeoutMs) {
    if (m_pendingJobs == 0) return true;
    QEventLoop loop;
    connect(this, &KeychainSecretStore::settled, &loop, &QEventLoop::quit);
    const QDeadlineTimer deadline(timeoutMs);
    while (m_pendingJobs > 0 && !deadline.hasExpired())
        loop.processEvents(QEventLoop::WaitForMoreEvents, int(qMax<qint64>(1, deadline.remainingTime())));
    if (m_pendingJobs > 0)
        qWarning() << "[auth-storage] keychain still busy at quit:" << m_pendingJobs << "operation(s)";
    return m_pendingJobs == 0;
}

}  // namespace lumova
