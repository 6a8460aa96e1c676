#include "base/NetworkError.h"

#include "base/NetworkAccess.h"

#include <QCoreApplication>

NetworkError::NetworkError(QNetworkReply::NetworkError code, QString detail)
    : m_code(code), m_detail(std::move(detail))
{
}

NetworkError NetworkError::fromReply(const QNetworkReply &reply)
{
    if (std::optional<QString> reason = NetworkAccess::refusalOf(reply))
        return refused(std::move(*reason));
    return NetworkError(reply.error(), reply.errorString());
}

NetworkError NetworkError::refused(QString reason)
{
    NetworkError error(NetworkAccess::refusedError, std::move(reason));
    error.m_refusal = true;
    return error;
}

NetworkError NetworkError::timedOut()
{
    return NetworkError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out"));
}

QString NetworkError::description() const
{
    if (m_refusal)
        return m_detail;
    const char *text = nullptr;
    switch (m_code) {
    case QNetworkReply::TimeoutError:
        text = QT_TRANSLATE_NOOP("NetworkError", "Il server non ha risposto in tempo.");
        break;
    case QNetworkReply::ConnectionRefusedError:
        text = QT_TRANSLATE_NOOP("NetworkError", "Il server ha rifiutato la connessione.");
        break;
    case QNetworkReply::HostNotFoundError:
        text = QT_TRANSLATE_NOOP("NetworkError", "Server non trovato.");
        break;
    case QNetworkReply::RemoteHostClosedError:
        text = QT_TRANSLATE_NOOP("NetworkError", "La connessione con il server si è interrotta.");
        break;
    case QNetworkReply::SslHandshakeFailedError:
        text = QT_TRANSLATE_NOOP("NetworkError", "Impossibile stabilire una connessione sicura con il server.");
        break;
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        text = QT_TRANSLATE_NOOP("NetworkError", "Il server ha rimandato a un indirizzo non valido.");
        break;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        text = QT_TRANSLATE_NOOP("NetworkError", "Il proxy delle Impostazioni non risponde: controlla il suo indirizzo.");
        break;
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::UnknownProxyError:
        text = QT_TRANSLATE_NOOP("NetworkError", "Il proxy delle Impostazioni ha interrotto la connessione.");
        break;
    case QNetworkReply::ProxyAuthenticationRequiredError:
        text = QT_TRANSLATE_NOOP("NetworkError",
                                 "Il proxy delle Impostazioni non accetta il nome utente e la password indicati.");
        break;
    case QNetworkReply::ProtocolUnknownError:
        text = QT_TRANSLATE_NOOP("NetworkError", "Indirizzo non supportato: sono ammessi solo indirizzi http e https.");
        break;
    default:
        return QCoreApplication::translate("NetworkError", "Errore di rete: %1").arg(m_detail);
    }
    return QCoreApplication::translate("NetworkError", text);
}
