/*
 * Each operation creates one QtKeychain job, starts it, suspends until its finished signal and
 * translates the job's error into a Status. The thread needs a running event loop, both for that
 * signal and for the deferred deletion of the job.
 */
#include "platform/KeychainSecretStore.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {

// The coroutine can resume inside the job's own finished signal, so deleting the job directly
// could destroy it while it is still emitting.
struct LaterDelete
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

template<typename Job>
std::unique_ptr<Job, LaterDelete> makeJob(const QString &service, const QString &key)
{
    std::unique_ptr<Job, LaterDelete> job(new Job(service));
    // A job deletes itself after finishing by default; here the unique_ptr owns it, and its error
    // and text are read after the signal.
    job->setAutoDelete(false);
    // A secret never goes into a plain settings file.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

SecretStore::Status jobStatus(const QKeychain::Job &job, const char *what)
{
    switch (job.error()) {
    case QKeychain::NoError:
        return SecretStore::Status::ok;
    case QKeychain::EntryNotFound:
        return SecretStore::Status::notFound;
    default:
        // The message names the failure, never the key's secret.
        qInfo("Secret store: %s failed: %s", what, qPrintable(job.errorString()));
        return SecretStore::Status::failed;
    }
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : m_service(std::move(service))
{
}

QCoro::Task<SecretStore::ReadResult> KeychainSecretStore::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    ReadResult result;
    result.status = jobStatus(*job, "reading");
    if (result.status == Status::ok)
        result.secret = job->textData();
    co_return result;
}

QCoro::Task<SecretStore::Status> KeychainSecretStore::write(QString key, QString secret)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(secret);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    const Status status = jobStatus(*job, "writing");
    // A write looks for no existing entry, so its callers see only ok or failed.
    co_return status == Status::notFound ? Status::failed : status;
}

QCoro::Task<SecretStore::Status> KeychainSecretStore::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    // Removing a key that has no entry gives notFound, not ok.
    co_return jobStatus(*job, "removing");
}
