#include "platform/NativeMessaging.h"
#include "support/TestMain.h"

#include <QBuffer>

#include <cstring>

namespace {

QByteArray header(std::uint32_t length)
{
    QByteArray bytes(4, Qt::Uninitialized);
    std::memcpy(bytes.data(), &length, 4);
    return bytes;
}

// A device that hands out at most a few bytes per read, as a pipe may.
class TrickleDevice : public QIODevice
{
public:
    explicit TrickleDevice(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min<qint64>({maxSize, 3, m_data.size() - m_position});
        std::memcpy(data, m_data.constData() + m_position, size_t(count));
        m_position += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_position = 0;
};

} // namespace

Q_DECLARE_METATYPE(NativeMessaging::ReadStatus)

class TestNativeMessaging : public QObject
{
    Q_OBJECT

private slots:
    void frameIsLengthThenBytes()
    {
        const QByteArray message = "{\"ok\":true}";
        const QByteArray framed = NativeMessaging::frame(message);
        QCOMPARE(framed.size(), message.size() + 4);
        QCOMPARE(framed.left(4), header(std::uint32_t(message.size())));
        QCOMPARE(framed.mid(4), message);
    }

    // What one read gives for the input, then what the next read gives.
    // (After a refused length, the bytes that follow are left unread.)
    void read_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<NativeMessaging::ReadStatus>("status");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<NativeMessaging::ReadStatus>("nextStatus");

        using S = NativeMessaging::ReadStatus;
        const QByteArray body = "{\"url\":\"http://127.0.0.1/a\"}";
        QTest::newRow("one message") << NativeMessaging::frame(body) << S::message << body << S::end;
        QTest::newRow("two messages") << NativeMessaging::frame(body) + NativeMessaging::frame("{}") << S::message
                                      << body << S::message;
        QTest::newRow("empty message") << header(0) << S::message << QByteArray() << S::end;
        QTest::newRow("no input") << QByteArray() << S::end << QByteArray() << S::end;
        QTest::newRow("header cut short") << header(10).left(3) << S::truncated << QByteArray() << S::end;
        QTest::newRow("body cut short") << header(100) + "{\"url\"" << S::truncated << QByteArray() << S::end;
        QTest::newRow("at the limit") << header(NativeMessaging::maximumMessageLength) << S::truncated << QByteArray()
                                      << S::end;
        QTest::newRow("one byte over the limit") << header(NativeMessaging::maximumMessageLength + 1) + body
                                                 << S::tooLong << QByteArray() << S::message;
        QTest::newRow("2 GiB") << header(2u * 1024 * 1024 * 1024) + body << S::tooLong << QByteArray() << S::message;
        QTest::newRow("4 GiB less one") << header(0xFFFFFFFFu) << S::tooLong << QByteArray() << S::end;
    }
    void read()
    {
        QFETCH(QByteArray, input);
        QFETCH(NativeMessaging::ReadStatus, status);
        QFETCH(QByteArray, message);
        QFETCH(NativeMessaging::ReadStatus, nextStatus);

        // Whole reads from a buffer, and reads of a few bytes at a time.
        QBuffer buffer(&input);
        buffer.open(QIODevice::ReadOnly);
        TrickleDevice trickle(input);
        for (QIODevice *device : {static_cast<QIODevice *>(&buffer), static_cast<QIODevice *>(&trickle)}) {
            const NativeMessaging::ReadResult first = NativeMessaging::readMessage(*device);
            QCOMPARE(first.status, status);
            QCOMPARE(first.message, message);
        }
        QBuffer again(&input);
        again.open(QIODevice::ReadOnly);
        NativeMessaging::readMessage(again);
        if (status == NativeMessaging::ReadStatus::tooLong) {
            // Nothing of the body was consumed: the next bytes are the body.
            QCOMPARE(again.pos(), qint64(4));
            return;
        }
        QCOMPARE(NativeMessaging::readMessage(again).status, nextStatus);
    }

    // A length over the limit is refused before anything is allocated: a
    // 2 GiB length with a small limit costs nothing.
    void smallLimit()
    {
        QByteArray input = header(64) + QByteArray(64, 'x');
        QBuffer buffer(&input);
        buffer.open(QIODevice::ReadOnly);
        QCOMPARE(NativeMessaging::readMessage(buffer, 63).status, NativeMessaging::ReadStatus::tooLong);
        buffer.seek(0);
        QCOMPARE(NativeMessaging::readMessage(buffer, 64).message, QByteArray(64, 'x'));
    }
};

MIVELO_TEST_MAIN(TestNativeMessaging)
#include "tst_NativeMessaging.moc"
