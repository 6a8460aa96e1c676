#pragma once

// Qt WebEngine reports its start on the error stream: a block of some twenty
// lines under the logging category "qt.webenginecontext" (its graphics
// settings and the browser's command line), at every start of the program
// that opens a web page. The application turns that report off for itself.
// The rules are the program's own, so a QT_LOGGING_RULES (or QT_LOGGING_CONF)
// the user sets still decides: it takes precedence over them.
class WebEngineLogging
{
public:
    WebEngineLogging() = delete;

    // The logging rule that silences the report.
    static constexpr auto quietRules = "qt.webenginecontext.info=false";

    // Call early in main(), before the web engine starts.
    static void quietStartReport();
};
