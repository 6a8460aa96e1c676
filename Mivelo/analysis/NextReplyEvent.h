#pragma once

#include <QNetworkReply>
#include <QObject>

#include <coroutine>
#include <memory>

// Resumes the awaiting coroutine at the next readyRead, metaDataChanged or
// finished of a network reply, from the event loop (never inside the
// signal). The read loops of the page fetch and of the probes wait with it.
class NextReplyEvent
{
public:
    explicit NextReplyEvent(QNetworkReply *reply) : m_reply(reply) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        const auto wake = [reply = m_reply, guard = m_guard.get(), awaiting] {
            // The first event ends the wait; the others are not heard.
            reply->disconnect(guard);
            QMetaObject::invokeMethod(guard, [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
        };
        QObject::connect(m_reply, &QNetworkReply::readyRead, m_guard.get(), wake);
        QObject::connect(m_reply, &QNetworkReply::metaDataChanged, m_guard.get(), wake);
        QObject::connect(m_reply, &QNetworkReply::finished, m_guard.get(), wake);
    }

    void await_resume() const noexcept {}

    // Owns a reply: aborts it when it still runs, and deletes it later.
    struct ReplyDeleter {
        void operator()(QNetworkReply *reply) const
        {
            if (!reply->isFinished())
                reply->abort();
            reply->deleteLater();
        }
    };
    using OwnedReply = std::unique_ptr<QNetworkReply, ReplyDeleter>;

    // Whether the reply shows the status of a redirect that the network
    // layer is following (the answer that counts comes later).
    static bool isFollowingRedirect(const QNetworkReply &reply)
    {
        if (reply.isFinished())
            return false;
        switch (reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()) {
        case 301:
        case 302:
        case 303:
        case 305:
        case 307:
        case 308:
            return true;
        default:
            return false;
        }
    }

    // Whether the failure of a finished reply only reports the HTTP status
    // of an answer that arrived (such an answer is read like any other).
    static bool isHttpStatusError(const QNetworkReply &reply)
    {
        if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            return false;
        const int code = reply.error();
        return (code >= QNetworkReply::ContentAccessDenied && code <= QNetworkReply::UnknownContentError)
               || (code >= QNetworkReply::InternalServerError && code <= QNetworkReply::UnknownServerError)
               || code == QNetworkReply::ProtocolInvalidOperationError;
    }

private:
    QNetworkReply *m_reply;
    // Ends the connections and a pending wake-up with the wait.
    std::shared_ptr<QObject> m_guard = std::make_shared<QObject>();
};
