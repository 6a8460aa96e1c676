#pragma once

#include <QString>
#include <QWebEngineScript>

#include <optional>

// The page script that watches a browser page's frames for logins, and the
// expression that fills a saved login into the frame that announced a login
// form.
//
// The script runs in the application's own script world of the page (the
// page's scripts cannot see its globals, call its functions or post in its
// name), at document creation, in every frame. In each frame document it
// draws a random token of its own and reports to the handler "miveloLogin":
//   {kind: "username", username, token}  a step with only a user name sent,
//   {kind: "login", username, password, token}  a filled password sent,
//   {kind: "form", token}  once, when a login form shows up,
// each with "frameOrigin" (the reporting frame's origin as the browser
// gives it) and "mainFrame" ("1" for the top frame, "0" otherwise). The top
// frame posts through the window's relay; other frames post to the top
// frame, whose copy of the script forwards only the reports that carry the
// page's secret (drawn per page, written into the script text, never shown
// to the page) together with the origin the browser gives for the sender.
//
// Filling goes to one frame only: the top frame's script hands the login to
// the frames whose origin is exactly the one the form was reported from, and
// only the frame whose document holds the reported token, served over https
// from the expected host, writes it into its fields.
class LoginCaptureScript
{
public:
    LoginCaptureScript() = delete;

    static constexpr const char *handlerName = "miveloLogin";

    // The script with a page's secret (a text of letters and digits).
    static QWebEngineScript script(const QString &secret);
    static QString source(const QString &secret);
    // A new secret for a page (32 hex digits).
    static QString newSecret();
    // Whether a text is a frame token the script draws (32 hex digits).
    static bool isToken(const QString &text);

    // The login host of a frame: the host of its origin when the origin is
    // https with a host; otherwise none.
    static std::optional<QString> secureFrameHost(const QString &origin);

    // The expression (for the application's script world of the top frame)
    // that fills the user name and password into the frame of that token,
    // origin and host. The values reach the page as JSON data. None when
    // they cannot be encoded.
    static std::optional<QString> fillExpression(const QString &token, const QString &origin, const QString &host,
                                                 const QString &username, const QString &password);
};
