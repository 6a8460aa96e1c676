#pragma once

#include "base/Errors.h"

#include <QString>

// The installers' own failures, each with its Italian text. The engine
// installer and the component installer share them.
class InstallerFailure : public MiveloError
{
public:
    enum Kind {
        http,             // the download answered with another status (payload: the archive's address)
        checksumMismatch, // the file differs from its published checksum (payload: a file name)
        missingChecksum,  // no usable published checksum (payload: a file name)
        missingBinary,    // the program is not in the archive, or the archive cannot be read (payload: a name)
        doesNotStart,     // a verified program that does not run on this computer (payload: its name)
    };

    InstallerFailure(Kind kind, QString payload) : m_kind(kind), m_payload(std::move(payload)) {}

    Kind kind() const { return m_kind; }
    const QString &payload() const { return m_payload; }
    QString description() const override;

    bool operator==(const InstallerFailure &other) const
    {
        return m_kind == other.m_kind && m_payload == other.m_payload;
    }

private:
    Kind m_kind;
    QString m_payload;
};
