#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QQueue>
#include <QTimer>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <optional>

// Checks the messages one page posts to the application before anything
// reads them, and paces them. A page is not trusted: its own scripts can call
// the channel objects the sniffer script uses, with anything and as often as
// they like.
//
// A message is used when it is a flat JSON object of bounded size: a bounded
// number of keys, each value a text, a number, a boolean or null. A text
// longer than the limit is cut to it, except an address (under one of the
// address keys): a cut would make another address of it, so an address is
// kept whole up to a far larger limit, and left out of the message beyond.
//
// Messages are handed on at most messagesPerSecond a second, after a first
// burst of as many: a busy page (a hundred players starting at once) is
// slowed down, not cut short. The rest wait in order of arrival, at most
// maxPending of them; only what arrives while that many wait is dropped.
// One gate serves one handler of one page; it lives on the main thread.
//
//   PageMessageGate gate({}, [this](const QJsonValue &message) { handle(message); });
//   gate.post(message); // handled now, or as soon as its turn comes
class PageMessageGate : public QObject
{
    Q_OBJECT

public:
    struct Limits
    {
        int messagesPerSecond = 50;
        // As many as a page's caught media may hold: 300 addresses and 60
        // segment requests.
        int maxPending = 360;
        int maxKeys = 16;
        qsizetype maxKeyLength = 64;
        qsizetype maxTextLength = 8192;
        // Whether a longer text is cut (else the message is refused: where a
        // cut text would be a wrong value, such as a password).
        bool cutsLongTexts = true;
        // An address longer than this is left out of its message.
        qsizetype maxAddressLength = 65536;
    };
    using Deliver = std::function<void(const QJsonValue &message)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The keys whose texts are addresses ("url", "page", "link").
    static const QStringList &addressKeys();

    explicit PageMessageGate(Deliver deliver, QObject *parent = nullptr) : PageMessageGate(Limits{}, std::move(deliver), parent) {}
    PageMessageGate(Limits limits, Deliver deliver, QObject *parent = nullptr);
    ~PageMessageGate() override;

    // Takes one message of the page: handed on at once when its turn has
    // come and none waits before it, else queued. False when it is refused
    // (malformed, or too many wait already).
    bool post(const QJsonValue &message);
    // Hands on every waiting message now, whatever the pace: the reader is
    // about to finish and takes the page's last word.
    void flush();
    // Forgets the waiting messages (the document that sent them is gone).
    void discardPending();
    // Forgets the waiting messages for which `stale` holds; the others keep
    // their order and their turn.
    void discardPending(const std::function<bool(const QJsonObject &message)> &stale);
    qsizetype pending() const { return m_queue.size(); }

    // The message as it may be used (texts cut, over-long addresses left
    // out), or nothing when it has not the shape a page may send.
    std::optional<QJsonObject> checked(const QJsonValue &message) const;

    const Limits &limits() const { return m_limits; }
    // Messages refused so far, for any reason.
    qint64 dropped() const { return m_dropped; }
    // Messages that had to wait for their turn.
    qint64 delayed() const { return m_delayed; }
    // Messages refused because too many waited.
    qint64 overflowed() const { return m_overflowed; }

    // Tests: the clock the pace is measured on, and the handing on of the
    // messages whose turn has come (the gate's timer does it by itself).
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void deliverDue();

private:
    std::chrono::steady_clock::time_point now() const;
    void refill(std::chrono::steady_clock::time_point now);
    void scheduleNext();

    Limits m_limits;
    Deliver m_deliver;
    Clock m_clock;
    QQueue<QJsonObject> m_queue;
    QTimer m_timer;
    double m_allowance = 0;
    std::optional<std::chrono::steady_clock::time_point> m_refilledAt;
    qint64 m_dropped = 0;
    qint64 m_delayed = 0;
    qint64 m_overflowed = 0;
};
