/*
 * Checks which message ProcessRunner::Output::errorMessage() makes from a tool's error text and
 * exit status. No process is started: both tables go through messageOf(), which fills an Output by
 * hand. knownPhrases covers the Italian sentences given for known phrases, chosenLine covers which
 * line of the text is picked, how it is tidied and what is said when nothing is left. Messages are
 * compared in full, so a change of wording has to be made here as well.
 */
#include "base/ProcessRunner.h"
#include "support/TestMain.h"

namespace {

// The status shows up in the expected text only when no usable line is left, as in "Errore
// sconosciuto (codice 7)", so most callers can leave it at 1.
QString messageOf(const QString &stderrText, int status = 1)
{
    ProcessRunner::Output output;
    output.status = status;
    output.stderr = stderrText;
    return output.errorMessage();
}

const QString login = QStringLiteral(
    "Il sito richiede l'accesso: effettua il login nel browser integrato di Mivelo (Maiusc+Ctrl+B) e riprova.");
const QString unavailable = QStringLiteral("Il video non è più disponibile.");
const QString connection = QStringLiteral("Connessione al server del video non riuscita: rete instabile o bloccata "
                                          "(VPN, firewall, filtri). Riprova tra poco.");

} // namespace

// Qt Test runs the private slots; a slot ending in _data fills the table for the slot of the same
// name, which then runs once per row.
class TestToolErrorMessages : public QObject
{
    Q_OBJECT

private slots:
    void knownPhrases_data()
    {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QString>("message");

        const QString drm = QStringLiteral("Questo video è protetto da DRM e non può essere scaricato.");
        const QString members = QStringLiteral("Video riservato ai membri del canale.");
        const QString certificate = QStringLiteral(
            "Il certificato di sicurezza del sito non è valido: la connessione è stata rifiutata.");
        const QString proxyRefused = QStringLiteral("Il proxy delle Impostazioni non accetta il nome utente e la "
                                                    "password indicati: correggili nelle Impostazioni › Avanzate.");
        // Several rows guard a neighbour: "Private video. Sign-up required" must not count as a
        // request to log in, and both 407 texts must give the proxy message although they begin
        // like any failed download.
        const struct
        {
            // A plain C string, because newRow() takes the phrase as the row's name too.
            const char *phrase;
            QString message;
        } rows[] = {
            {"This video is DRM protected", drm},
            {"only available for logged-in users", login},
            {"Login required", login},
            {"Sign in to confirm you're not a bot", login},
            {"Use --cookies-from-browser or --cookies for the authentication", login},
            {"Join this channel to get access to members-only content", members},
            {"available to this channel's members", members},
            {"Members-Only video", members},
            {"JOIN THIS CHANNEL", members},
            {"Private video. Sign-up required", QStringLiteral("Il video è privato.")},
            {"Video unavailable", unavailable},
            {"This video has been removed by the uploader", unavailable},
            {"This video is no longer available", unavailable},
            {"The account associated with this video has been terminated", unavailable},
            {"[SSL: CERTIFICATE_VERIFY_FAILED] certificate verify failed", certificate},
            {"The certificate is not valid for this host", certificate},
            {"Unsupported URL: https://example.com/", QStringLiteral("Sito non supportato.")},
            {"Unable to download webpage: HTTP Error 407: Proxy Authentication Required (caused by <HTTPError 407: "
             "'Proxy Authentication Required'>)",
             proxyRefused},
            {"Unable to download webpage: <urlopen error Tunnel connection failed: 407 Proxy Authentication Required>",
             proxyRefused},
            {"HTTP Error 403: Forbidden", QStringLiteral("Accesso negato dal server (HTTP 403).")},
            {"HTTP Error 404: Not Found", QStringLiteral("Contenuto non trovato (HTTP 404).")},
            {"The uploader has made this video not available in your country",
             QStringLiteral("Il video non è disponibile nel tuo paese.")},
            {"[Errno 111] Connection refused", connection},
            {"Failed to establish a new connection", connection},
            {"The read operation timed out", connection},
            {"[Errno 101] Network is unreachable", connection},
            {"Temporary failure in name resolution", connection},
            {"nodename nor servname provided, or not known", connection},
            {"Connection reset by peer", connection},
        };
        for (const auto &row : rows)
            QTest::newRow(row.phrase) << QString::fromUtf8(row.phrase) << row.message;
    }

    // Each phrase is tried twice: inside an ERROR line that follows a warning, then in capitals on
    // a "[download]" line. The second pass shows that matching ignores case.
    void knownPhrases()
    {
        QFETCH(QString, phrase);
        QFETCH(QString, message);
        QCOMPARE(messageOf("WARNING: something first\nERROR: [site] abc123: " + phrase + "\n"), message);
        // The same phrase on a line without "ERROR" is found as well.
        QCOMPARE(messageOf("[download] " + phrase.toUpper()), message);
    }

    void chosenLine_data()
    {
        QTest::addColumn<QString>("errorOutput");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");

        QTest::newRow("empty output") << "" << 1 << "Errore sconosciuto (codice 1)";
        // The no-break space counts as blank too, so this text is treated like an empty one.
        QTest::newRow("blank lines") << "\n \t\n\r\n\u00a0\n" << 7 << "Errore sconosciuto (codice 7)";
        // The line is picked, but once "ERROR:" is taken off nothing remains, so the status has to
        // be reported instead.
        QTest::newRow("nothing but ERROR:") << "ERROR:   \n" << 2 << "Errore sconosciuto (codice 2)";
        QTest::newRow("negative status") << "" << -1 << "Errore sconosciuto (codice -1)";
        QTest::newRow("last ERROR line wins over the last line")
            << "WARNING: falling back\nERROR: [youtube] x: Video unavailable\n[info] cleaning up\n" << 1 << unavailable;
        // Both lines hold a known phrase. Only the chosen line may be searched, or "Private video"
        // would win.
        QTest::newRow("last of two ERROR lines")
            << "ERROR: Private video\nERROR: HTTP Error 404: Not Found\n" << 1 << "Contenuto non trovato (HTTP 404).";
        QTest::newRow("no ERROR line: the last line, unchanged")
            << "ffmpeg version 5.1\n[mp4 @ 0x55d] Could not find tag for codec vp8\nConversion failed!\n" << 1
            << "Conversion failed!";
        // Picking the line depends on case: "error:" does not make the later line an ERROR line,
        // so the earlier one is used.
        QTest::newRow("lower-case error: is no ERROR line")
            << "ERROR: First Problem\nerror: Second Problem\n" << 1 << "First Problem";
        QTest::newRow("lower-case error: is not removed")
            << "WARNING: x\nerror: Second Problem\n" << 1 << "error: Second Problem";
        QTest::newRow("lower-case error: still matches phrases")
            << "error: this is a private video\n" << 1 << "Il video è privato.";
        // The order in which phrases are tried decides, not their place in the line: "Private
        // video" stands first here, yet the login message wins.
        QTest::newRow("earlier row wins") << "ERROR: Private video; use --cookies\n" << 1 << login;
        QTest::newRow("DRM before HTTP 403") << "ERROR: HTTP Error 403 (DRM protected)\n" << 1
                                             << "Questo video è protetto da DRM e non può essere scaricato.";
        // Both marks go. The space before the second one stays, which leaves exactly one between
        // the words.
        QTest::newRow("ERROR: removed everywhere")
            << "ERROR: Something ERROR:happened\n" << 1 << "Something happened";
        // A line that begins with ERROR keeps all its text: the pieces between carriage returns
        // are trimmed, the empty one is dropped and the rest are joined by single spaces.
        QTest::newRow("ERROR line keeps its CR pieces")
            << "ERROR: first\rsecond \r\r  third\n" << 1 << "first second third";
        // A progress display overwrites itself with carriage returns, so only the piece written
        // last is of use.
        QTest::newRow("other line keeps its last CR piece")
            << "[download]  10%\r[download]  50%\rdone  \n" << 1 << "done";
        // The ERROR text is the last piece of its line. That is enough to choose the line over
        // "[info] done", and the progress piece before it is dropped.
        QTest::newRow("CR pieces ending in an ERROR text")
            << "[download]  10%\rERROR: Bad Thing Happened\n[info] done\n" << 1 << "Bad Thing Happened";
        // "ERRORS:" begins with ERROR, so the line is chosen over "last", but it holds no "ERROR:"
        // that could be removed.
        QTest::newRow("ERROR without colon kept as the line")
            << "ERRORS: 3 Fragments Lost\nlast\n" << 1 << "ERRORS: 3 Fragments Lost";
        QTest::newRow("own capitals kept") << "Some Tool: Bad Input Given\n" << 4 << "Some Tool: Bad Input Given";
        QTest::newRow("Unicode spaces trimmed")
            << "\u00a0\u2003ERROR:\tOdd Spacing\u3000\n" << 1 << "Odd Spacing";
    }

    void chosenLine()
    {
        QFETCH(QString, errorOutput);
        QFETCH(int, status);
        QFETCH(QString, message);
        QCOMPARE(messageOf(errorOutput, status), message);
        // CR LF line ends give the same message as LF alone.
        QString withCrlf = errorOutput;
        // A line end must not count as an empty last piece: "\rdone  \r\n" still has to give
        // "done". The row of blank lines, which has a CR LF already, gets "\r\r\n" here and must
        // stay blank.
        withCrlf.replace(QLatin1String("\n"), QLatin1String("\r\n"));
        QCOMPARE(messageOf(withCrlf, status), message);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so moc's output has to be included after it; without
// that its meta-object code would be missing.
MIVELO_TEST_MAIN(TestToolErrorMessages)
#include "tst_ToolErrorMessages.moc"
