#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// A place for secrets that only the user can read: one text per key, under
// one service name. The desktop's implementation is KeychainSecretStore (the
// Secret Service of the session); tests give a store of their own.
//
// Writing a key that already holds a secret replaces it in one step: when
// the write fails, the earlier secret is still there. Main thread only.
class SecretStore
{
public:
    enum class Status
    {
        ok,
        notFound, // no secret under that key
        failed,   // no store reachable, access refused, or another failure
    };

    struct ReadResult
    {
        Status status = Status::failed;
        QString secret; // set when status is ok
    };

    virtual ~SecretStore() = default;

    virtual QCoro::Task<ReadResult> read(QString key) = 0;
    virtual QCoro::Task<Status> write(QString key, QString secret) = 0;
    // Removing a key that holds nothing answers notFound.
    virtual QCoro::Task<Status> remove(QString key) = 0;
};
