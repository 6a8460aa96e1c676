#pragma once

#include "platform/SecretStore.h"

// The session's Secret Service (GNOME Keyring, KWallet, KeePassXC...)
// reached through QtKeychain. Items are kept under the service name given
// here and the key of each call. Nothing is ever written anywhere else: when
// no Secret Service answers, every call fails (there is no fallback to a
// plain file).
class KeychainSecretStore : public SecretStore
{
public:
    explicit KeychainSecretStore(QString service);

    QCoro::Task<ReadResult> read(QString key) override;
    QCoro::Task<Status> write(QString key, QString secret) override;
    QCoro::Task<Status> remove(QString key) override;

private:
    QString m_service;
};
