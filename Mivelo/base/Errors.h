#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The program's own errors. Each one carries an Italian text for the user;
// cancellation (pause, cancel, quit) is a separate type and never reaches
// the user as a failure.
class MiveloError : public std::exception
{
public:
    ~MiveloError() override = default;

    // The text shown to the user, in Italian.
    virtual QString description() const = 0;

    const char *what() const noexcept override;

private:
    mutable QByteArray m_what;
};

// A plain error that only carries its message: used where a platform call
// fails and its own text is the best we can show.
class GenericError : public MiveloError
{
public:
    explicit GenericError(QString message) : m_message(std::move(message)) {}
    QString description() const override { return m_message; }

private:
    QString m_message;
};

// The waiting task was cancelled.
class CancellationError : public std::exception
{
public:
    const char *what() const noexcept override { return "operation cancelled"; }
};

// Whether the error is a CancellationError; false for none.
bool isCancellation(const std::exception_ptr &error);
