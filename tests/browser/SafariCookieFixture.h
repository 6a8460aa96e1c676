/*
 * Builds the bytes of a cookie file in memory. record() turns a Cookie from make() into bytes,
 * page() puts records behind a table of their offsets, and file() puts pages behind a list of
 * their sizes. The numbers file() writes are big-endian, those inside pages and records
 * little-endian, so the two helpers cannot be swapped.
 */
#pragma once

// Safari cookie files written as Safari writes them, for the tests of the
// cookie import.

#include "browser/SafariCookies.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstring>

namespace SafariCookieTest {

using Cookie = SafariCookies::Cookie;

// Overwrites in place, so the four bytes must exist already.
inline void putLE32(QByteArray &bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

inline void appendBE32(QByteArray &bytes, quint32 value)
{
    for (int i = 3; i >= 0; --i)
        bytes.append(char((value >> (8 * i)) & 0xff));
}

// One record: flags 1 secure, 4 HttpOnly; the expiry in seconds since 2001
// (0: a session cookie).
inline QByteArray record(const Cookie &cookie, quint32 flags, double expiry)
{
    QByteArray bytes(56, '\0');
    putLE32(bytes, 8, flags);
    QList<QByteArray> texts{cookie.domain.toUtf8(), cookie.name.toUtf8(), cookie.path.toUtf8(),
                            cookie.value.toUtf8()};
    for (int i = 0; i < 4; ++i) {
        // Offsets count from the record's start: the domain begins at 56, and with "a.b" and its
        // zero byte the name begins at 60.
        putLE32(bytes, 16 + 4 * i, quint32(bytes.size()));
        bytes.append(texts[i]);
        bytes.append('\0');
    }
    quint64 bits = 0;
    std::memcpy(&bits, &expiry, sizeof bits);
    for (int i = 0; i < 8; ++i)
        bytes[40 + i] = char((bits >> (8 * i)) & 0xff);
    // Written last, when the texts have given the record its full size.
    putLE32(bytes, 0, quint32(bytes.size()));
    return bytes;
}

inline QByteArray page(const QList<QByteArray> &records)
{
    // With two records the table ends at 16, which is the first record's offset.
    QByteArray bytes(8 + 4 * records.size(), '\0');
    putLE32(bytes, 0, 0x00000100);
    putLE32(bytes, 4, quint32(records.size()));
    for (qsizetype i = 0; i < records.size(); ++i) {
        putLE32(bytes, 8 + 4 * i, quint32(bytes.size()));
        bytes.append(records[i]);
    }
    return bytes;
}

inline QByteArray file(const QList<QByteArray> &pages)
{
    QByteArray bytes("cook");
    appendBE32(bytes, quint32(pages.size()));
    for (const QByteArray &p : pages)
        appendBE32(bytes, quint32(p.size()));
    for (const QByteArray &p : pages)
        bytes.append(p);
    return bytes;
}

inline Cookie make(const QString &domain, const QString &name, const QString &value, const QString &path = "/")
{
    Cookie cookie;
    cookie.domain = domain;
    cookie.name = name;
    cookie.value = value;
    cookie.path = path;
    return cookie;
}

} // namespace SafariCookieTest
