// What a failed tool run tells the user: the one line of its error output
// that says what went wrong, in Italian where we know the phrase.

#include "base/ProcessRunner.h"
#include "base/TextHelpers.h"

#include <QCoreApplication>

#include <algorithm>
#include <iterator>

namespace {

// The text without the white space that is not a line end (tabs and the
// Unicode space separators) at both ends.
QString trimmedBlanks(const QString &text)
{
    return trimmedBy(text, isSpaceOrTab);
}

// Each text reduced with `reduce`, the empty results left out.
template<typename Reduce>
QStringList reducedNonEmpty(const QStringList &texts, Reduce reduce)
{
    QStringList result;
    for (const QString &text : texts) {
        QString reduced = reduce(text);
        if (!reduced.isEmpty())
            result << reduced;
    }
    return result;
}

bool isErrorLine(const QString &text)
{
    return text.startsWith(QLatin1String("ERROR"), Qt::CaseSensitive);
}

// One line of error output reduced to its message: a line that begins with
// "ERROR" keeps all its carriage-return pieces, any other line only the last
// one (the final state of a progress display). Empty when nothing is left.
QString messageLine(const QString &line)
{
    const QStringList pieces = reducedNonEmpty(line.split(QLatin1Char('\r'), Qt::SkipEmptyParts), trimmedBlanks);
    if (pieces.isEmpty())
        return {};
    if (isErrorLine(pieces.first()))
        return pieces.join(QLatin1Char(' '));
    return pieces.last();
}

// The error output cut into lines, each reduced to its message.
QStringList messageLines(const QString &text)
{
    return reducedNonEmpty(text.split(QLatin1Char('\n'), Qt::SkipEmptyParts), messageLine);
}

struct Phrases
{
    const char *phrases[7]; // unused places stay null
    const char *message;
};

// Tested in this order; the first row with a phrase in the text wins.
const Phrases phraseTable[] = {
    {{"drm protected"}, QT_TRANSLATE_NOOP("ProcessRunner", "Questo video è protetto da DRM e non può essere scaricato.")},
    {{"logged-in", "login required", "sign in to confirm", "use --cookies"},
     QT_TRANSLATE_NOOP("ProcessRunner",
                       "Il sito richiede l'accesso: effettua il login nel browser integrato di Mivelo (Maiusc+Ctrl+B) "
                       "e riprova.")},
    {{"channel's members", "members-only", "join this channel"},
     QT_TRANSLATE_NOOP("ProcessRunner", "Video riservato ai membri del canale.")},
    {{"private video"}, QT_TRANSLATE_NOOP("ProcessRunner", "Il video è privato.")},
    {{"video unavailable", "has been removed", "no longer available",
      "account associated with this video has been terminated"},
     QT_TRANSLATE_NOOP("ProcessRunner", "Il video non è più disponibile.")},
    {{"certificate verify failed", "certificate is not valid"},
     QT_TRANSLATE_NOOP("ProcessRunner",
                       "Il certificato di sicurezza del sito non è valido: la connessione è stata rifiutata.")},
    {{"unsupported url"}, QT_TRANSLATE_NOOP("ProcessRunner", "Sito non supportato.")},
    // The proxy of the settings refused its user and password, for a plain
    // request ("HTTP Error 407") or a tunnel: not the server's doing.
    {{"http error 407", "407 proxy authentication required"},
     QT_TRANSLATE_NOOP("ProcessRunner",
                       "Il proxy delle Impostazioni non accetta il nome utente e la password indicati: correggili "
                       "nelle Impostazioni › Avanzate.")},
    {{"http error 403"}, QT_TRANSLATE_NOOP("ProcessRunner", "Accesso negato dal server (HTTP 403).")},
    {{"http error 404"}, QT_TRANSLATE_NOOP("ProcessRunner", "Contenuto non trovato (HTTP 404).")},
    {{"not available in your country"}, QT_TRANSLATE_NOOP("ProcessRunner", "Il video non è disponibile nel tuo paese.")},
    {{"connection refused", "failed to establish a new connection", "timed out", "network is unreachable",
      "name resolution", "nodename nor servname", "connection reset"},
     QT_TRANSLATE_NOOP("ProcessRunner",
                       "Connessione al server del video non riuscita: rete instabile o bloccata (VPN, firewall, "
                       "filtri). Riprova tra poco.")},
};

// The Italian message of the first row whose phrase the text holds (in any
// case), else the text itself.
QString friendlyMessage(const QString &text)
{
    const QString lower = text.toLower();
    for (const Phrases &row : phraseTable) {
        for (const char *phrase : row.phrases) {
            if (phrase && lower.contains(QLatin1String(phrase)))
                return QCoreApplication::translate("ProcessRunner", row.message);
        }
    }
    return text;
}

} // namespace

QString ProcessRunner::Output::errorMessage() const
{
    QString fallback = QCoreApplication::translate("ProcessRunner", "Errore sconosciuto (codice %d)");
    fallback.replace(QLatin1String("%d"), QString::number(status));

    const QStringList lines = messageLines(stderr);
    QString chosen = fallback;
    if (!lines.isEmpty()) {
        const auto errorLine = std::find_if(lines.crbegin(), lines.crend(), isErrorLine);
        chosen = errorLine != lines.crend() ? *errorLine : lines.last();
    }
    chosen.remove(QLatin1String("ERROR:"));
    const QString message = friendlyMessage(trimmedBlanks(chosen));
    return message.isEmpty() ? fallback : message;
}
