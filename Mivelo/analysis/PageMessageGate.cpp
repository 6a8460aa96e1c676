/*
 * Filters and paces one page's messages with an allowance that grows with time. post() shapes a
 * message through checked(), credits the elapsed time through refill(), then hands the message on
 * at once or queues it for the timer, whose deliverDue() empties the queue as far as the allowance
 * reaches. A paced hand-over costs 1.0 of m_allowance, while flush() ignores the pace. The
 * reader's callback may destroy the gate, so the draining loops watch a QPointer and touch no
 * member once it is null.
 */
#include "analysis/PageMessageGate.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// A text cut to `length` characters, without splitting a surrogate pair.
QString cut(const QString &text, qsizetype length)
{
    // With a length of 5 and a pair at positions 4 and 5, four characters remain rather than half
    // a pair at the end.
    if (length > 0 && length < text.size() && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

} // namespace

const QStringList &PageMessageGate::addressKeys()
{
    static const QStringList keys = {QStringLiteral("url"), QStringLiteral("page"), QStringLiteral("link")};
    return keys;
}

PageMessageGate::PageMessageGate(Limits limits, Deliver deliver, QObject *parent)
    : QObject(parent), m_limits(limits), m_deliver(std::move(deliver)), m_allowance(std::max(1, limits.messagesPerSecond))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &PageMessageGate::deliverDue);
}

PageMessageGate::~PageMessageGate() = default;

std::chrono::steady_clock::time_point PageMessageGate::now() const
{
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

std::optional<QJsonObject> PageMessageGate::checked(const QJsonValue &message) const
{
    if (!message.isObject())
        return std::nullopt;
    QJsonObject object = message.toObject();
    if (object.size() > m_limits.maxKeys)
        return std::nullopt;
    // Keys to leave out are gathered first, since removing one inside the loop would disturb the
    // iterator.
    QStringList leftOut;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key().size() > m_limits.maxKeyLength)
            return std::nullopt;
        const QJsonValue value = it.value();
        switch (value.type()) {
        case QJsonValue::String: {
            const QString text = value.toString();
            if (text.size() <= m_limits.maxTextLength)
                break;
            // This refusal comes before the address exception, so a gate that does not cut refuses
            // long addresses too.
            if (!m_limits.cutsLongTexts)
                return std::nullopt;
            if (addressKeys().contains(it.key())) {
                if (text.size() > m_limits.maxAddressLength)
                    leftOut.append(it.key());
                break;
            }
            it.value() = cut(text, m_limits.maxTextLength);
            break;
        }
        case QJsonValue::Bool:
        case QJsonValue::Double:
        case QJsonValue::Null:
            break;
        default:
            return std::nullopt;
        }
    }
    for (const QString &key : std::as_const(leftOut))
        object.remove(key);
    return object;
}

void PageMessageGate::refill(std::chrono::steady_clock::time_point at)
{
    const double rate = std::max(1, m_limits.messagesPerSecond);
    // At 50 a second, 10 ms add 0.5. The cap at one second's worth bounds the burst after a long
    // silence, and a clock that stands still or runs back adds nothing.
    if (m_refilledAt && at > *m_refilledAt) {
        const double seconds = std::chrono::duration<double>(at - *m_refilledAt).count();
        m_allowance = std::min(rate, m_allowance + seconds * rate);
    }
    if (!m_refilledAt || at > *m_refilledAt)
        m_refilledAt = at;
}

bool PageMessageGate::post(const QJsonValue &message)
{
    std::optional<QJsonObject> usable = checked(message);
    if (!usable) {
        ++m_dropped;
        return false;
    }
    refill(now());
    // The allowance alone is not enough: a message that overtook waiting ones would break the
    // order of arrival.
    if (m_queue.isEmpty() && m_allowance >= 1.0) {
        m_allowance -= 1.0;
        if (m_deliver)
            m_deliver(QJsonValue(*usable));
        return true;
    }
    if (m_queue.size() >= m_limits.maxPending) {
        ++m_dropped;
        ++m_overflowed;
        return false;
    }
    ++m_delayed;
    m_queue.enqueue(std::move(*usable));
    scheduleNext();
    return true;
}

void PageMessageGate::deliverDue()
{
    QPointer<PageMessageGate> self(this);
    refill(now());
    while (!m_queue.isEmpty() && m_allowance >= 1.0) {
        m_allowance -= 1.0;
        const QJsonObject message = m_queue.dequeue();
        if (m_deliver)
            m_deliver(QJsonValue(message));
        // The reader may have let go of the page (and of this gate).
        if (!self)
            return;
    }
    scheduleNext();
}

void PageMessageGate::flush()
{
    QPointer<PageMessageGate> self(this);
    m_timer.stop();
    while (!m_queue.isEmpty()) {
        const QJsonObject message = m_queue.dequeue();
        if (m_deliver)
            m_deliver(QJsonValue(message));
        if (!self)
            return;
    }
    m_allowance = 0;
}

void PageMessageGate::discardPending()
{
    m_queue.clear();
    m_timer.stop();
}

void PageMessageGate::discardPending(const std::function<bool(const QJsonObject &message)> &stale)
{
    m_queue.removeIf(stale);
    if (m_queue.isEmpty())
        m_timer.stop();
}

void PageMessageGate::scheduleNext()
{
    if (m_queue.isEmpty()) {
        m_timer.stop();
        return;
    }
    // A running timer already stands for the next hand-over, however many messages join the queue
    // meanwhile.
    if (m_timer.isActive())
        return;
    const double rate = std::max(1, m_limits.messagesPerSecond);
    // With 0.33 left at 50 a second, 0.67 / 50 * 1000 gives 13.4 ms, rounded up to 14 so that a
    // whole message should be due when the timer fires.
    const double wait = std::max(0.0, 1.0 - m_allowance) / rate * 1000.0;
    m_timer.start(std::max(1, int(std::ceil(wait))));
}
