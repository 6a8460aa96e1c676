#pragma once

#include "base/ProcessRunner.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <optional>

// The per-download log: one entry per tool run of an item (the download
// engine, stream copy, the conversion), oldest first, in the item's own file
// in the Logs folder. The file is created with mode 0600, and secrets never
// reach it: passwords, Authorization and Cookie headers, the user part of
// every address and the values of secret query parameters ("token=",
// "sig=", …) are written as "***", in the command line as the tool reads it
// and in the tool's own (debug) output.

// Appends an entry for one tool run to the log file: the header, a `note`
// that says why the run was made (when there is one), the command line, and
// either the exit status with the error output (output present) or the error
// the run failed with before it produced an output. Does nothing without a
// log file; never fails.
void appendToLog(const std::optional<QUrl> &logFile, const QUrl &tool, const QStringList &arguments,
                 const std::optional<ProcessRunner::Output> &output, std::exception_ptr error = nullptr,
                 const std::optional<QString> &note = std::nullopt);

namespace JobLog {

// The rule by which the name of a header or of a query parameter says that
// its value is a secret, as a regular expression without anchors, read
// without regard to case (it reads the same in Python, for the engine):
// one of the name's parts (between "-" or "_") names an authorisation, a
// cookie, a token, a secret, a session or a password, ends in "key", or is
// a signature ("sig", "sign", "signature"). "X-Api-Key", "access_token",
// "Session-Id", "sig" are such names; "KeyError" and "design" are not.
QString secretNamePattern();
bool isSecretName(QStringView name);

// The text with the value of every query parameter whose name is secret
// written as "***" ("?id=7&token=***"), for texts that are logged. The
// list and the browser keep addresses as they are.
QString withoutQuerySecrets(const QString &text);

// The text of one entry (without the blank line that separates it from the
// one before); a note comes under the header, as "nota: " and its text.
QString entry(const QString &toolPath, const QStringList &arguments, const std::optional<ProcessRunner::Output> &output,
              const std::optional<QString> &errorDescription, const QDateTime &when,
              const std::optional<QString> &note = std::nullopt);

// An argument as a POSIX shell reads it back: bare when it is made only of
// letters, digits and "_@%+=:,./-", else in single quotes (a quote inside
// written as '\''); an empty argument is ''.
QString quoted(const QString &argument);

// The arguments with the values of secret-bearing options replaced by "***":
// passwords ("--password", "-p", "--video-password", …), Authorization and
// Cookie headers of "--add-header", the user part of "--proxy" addresses,
// and the user part of every address anywhere (also after "--"). Long
// options count in every form the engine reads: "--opt value", "--opt=value"
// and any prefix of the name ("--passw").
// shortOptionsAttach: the tool reads one-letter options as the engine does,
// "-pVALUE" as "-p VALUE" and "-vpX" as "-v -p X" (FFmpeg's options such as
// "-progress" are whole words).
QStringList redacted(const QStringList &arguments, bool shortOptionsAttach);

// A tool's output without secrets: the engine's debug lines that repeat its
// configuration ("[debug] Command-line config: [...]") redacted as a command
// line, its proxy map, credential headers of printed requests and the user
// part of every address.
QString redactedOutput(const QString &output);

// The Italian text of an error a run failed with.
QString describe(std::exception_ptr error);

} // namespace JobLog
