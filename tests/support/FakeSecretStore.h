#pragma once

#include "platform/SecretStore.h"

#include <QHash>

namespace TestSupport {

// A secret store in memory with the real one's rules (a write replaces the
// earlier secret in one step, so a failed write keeps it), whose calls can
// be made to fail, and which counts them.
class FakeSecretStore : public SecretStore
{
public:
    QHash<QString, QString> secrets;
    bool failReads = false;
    bool failWrites = false;
    bool failRemoves = false;
    int reads = 0;
    int writes = 0;
    int removes = 0;

    QCoro::Task<ReadResult> read(QString key) override
    {
        ++reads;
        if (failReads)
            co_return ReadResult{Status::failed, {}};
        const auto found = secrets.constFind(key);
        if (found == secrets.constEnd())
            co_return ReadResult{Status::notFound, {}};
        co_return ReadResult{Status::ok, *found};
    }

    QCoro::Task<Status> write(QString key, QString secret) override
    {
        ++writes;
        if (failWrites)
            co_return Status::failed;
        secrets.insert(key, secret);
        co_return Status::ok;
    }

    QCoro::Task<Status> remove(QString key) override
    {
        ++removes;
        if (failRemoves)
            co_return Status::failed;
        co_return secrets.remove(key) > 0 ? Status::ok : Status::notFound;
    }
};

} // namespace TestSupport
