#pragma once

#include <QObject>

class QSocketNotifier;

// Turns the process's termination signals (SIGTERM, SIGINT, SIGHUP) into a
// Qt signal on the main thread, so that `kill`, Ctrl+C in a terminal and a
// closing terminal end the application through its normal quit road. The
// handler only writes one byte to a socket pair; everything else runs in
// the event loop. One instance per process.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // Whether the handlers are installed.
    bool isActive() const { return m_notifier != nullptr; }

signals:
    // A termination signal arrived (its number).
    void received(int signalNumber);

private:
    void drain();

    QSocketNotifier *m_notifier = nullptr;
};
