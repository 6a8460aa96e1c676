#pragma once

#include "base/Errors.h"

#include <QNetworkReply>
#include <QString>

// A request that failed in the network layer: no connection, time-out, TLS
// failure, a broken transfer, a refused redirect, an address that is no web
// address, a proxy that fails or one that the request could not go through
// (NetworkAccess: then nothing was sent, and the description says why).
// Answers with an HTTP error status are not network errors.
class NetworkError : public MiveloError
{
public:
    NetworkError(QNetworkReply::NetworkError code, QString detail);

    // The failure of a finished reply, with the reply's own text as detail.
    static NetworkError fromReply(const QNetworkReply &reply);
    // A request that was not made, for the reason given (Italian).
    static NetworkError refused(QString reason);
    static NetworkError timedOut();

    QNetworkReply::NetworkError code() const { return m_code; }
    bool isTimeout() const { return m_code == QNetworkReply::TimeoutError; }
    // Whether nothing was sent: the proxy setting allowed no way out.
    bool isRefusal() const { return m_refusal; }
    // The network layer's own text (English), for logs.
    QString detail() const { return m_detail; }

    QString description() const override;

private:
    QNetworkReply::NetworkError m_code;
    QString m_detail;
    bool m_refusal = false;
};
