#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// One request that a start of the program hands to the instance already
// running (over D-Bus or the local socket), and that instance's answer.
//
//   activate: bring the application to the front (a plain second start)
//   open:     addresses and files to open (URIs: http(s), "mivelo:", file:)
//   action:   a named action with text parameters (see ApplicationBusService
//             for the names)
//
// A request is bounded before anybody acts on it: at most maximumURIs
// addresses, each at most maximumTextLength characters, at most
// maximumParameters parameters of that length. What exceeds the bounds is
// refused whole by the receiver (isWithinBounds()).
struct InstanceRequest
{
    enum class Kind {
        activate,
        open,
        action,
    };

    static constexpr qsizetype maximumURIs = 100;
    static constexpr qsizetype maximumTextLength = 16 * 1024;
    static constexpr qsizetype maximumParameters = 8;
    // The largest encoded request the local socket carries.
    static constexpr qsizetype maximumEncodedSize = 4 * 1024 * 1024;

    Kind kind = Kind::activate;
    QStringList uris;
    QString action;
    QStringList parameters;
    // Whether this start was made by the session at login (an autostart
    // entry); only the first instance reads it.
    bool loginStart = false;

    bool operator==(const InstanceRequest &) const = default;

    static InstanceRequest activation() { return {}; }
    static InstanceRequest opening(const QStringList &uris) { return {Kind::open, uris, {}, {}, false}; }
    static InstanceRequest actionNamed(const QString &name, const QStringList &parameters = {})
    {
        return {Kind::action, {}, name, parameters, false};
    }

    // Within the bounds above.
    bool isWithinBounds() const;

    // The form the local socket carries (compact JSON), and back; a text
    // that is no such request gives none.
    QByteArray encoded() const;
    static std::optional<InstanceRequest> decoded(const QByteArray &data);
};

// The running instance's answer. A failure carries an Italian message for
// the user (the second start prints it); success may carry one too.
struct InstanceReply
{
    bool ok = true;
    QString message;
    // The failure is an action that the running instance does not know.
    bool unknownAction = false;

    bool operator==(const InstanceReply &) const = default;

    static InstanceReply success(const QString &message = {}) { return {true, message, false}; }
    static InstanceReply failure(const QString &message) { return {false, message, false}; }
    static InstanceReply unknown(const QString &message) { return {false, message, true}; }

    QByteArray encoded() const;
    static std::optional<InstanceReply> decoded(const QByteArray &data);
};
