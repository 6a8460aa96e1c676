#pragma once

#include <QJsonValue>
#include <QtGlobal>

#include <chrono>

// Checks the messages one page posts to the application before anything
// reads them. A page is not trusted: its own scripts can call the channel
// objects the sniffer script uses, with anything and as often as they like.
// A message passes when it is a flat JSON object of bounded size (a bounded
// number of keys, each value a bounded text, a number, a boolean or null) and
// the page has not used up its allowance of messages in the current second.
// One gate serves one page; it lives on the main thread.
class PageMessageGate
{
public:
    struct Limits
    {
        int messagesPerSecond = 50;
        int maxKeys = 16;
        qsizetype maxKeyLength = 64;
        qsizetype maxTextLength = 8192;
    };

    PageMessageGate() : PageMessageGate(Limits{}) {}
    explicit PageMessageGate(Limits limits);

    // Whether the message may be used. A refused message counts towards
    // nothing but dropped().
    bool admit(const QJsonValue &message);
    // The same at a given moment of a steady clock (for tests).
    bool admit(const QJsonValue &message, std::chrono::steady_clock::time_point now);

    // Whether the message has the shape and sizes a page may send.
    bool isWellFormed(const QJsonValue &message) const;

    const Limits &limits() const { return m_limits; }
    // Messages refused so far, for any reason.
    qint64 dropped() const { return m_dropped; }
    // Messages refused because the page sent too many.
    qint64 throttled() const { return m_throttled; }

private:
    Limits m_limits;
    std::chrono::steady_clock::time_point m_windowStart{};
    int m_inWindow = 0;
    qint64 m_dropped = 0;
    qint64 m_throttled = 0;
};
