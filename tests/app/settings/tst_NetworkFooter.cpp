/*
 * Compares NetworkFooter::text() word for word with the expected footer, first in Italian and then
 * with the English catalogue installed. Each proxy string goes into a NetworkSettings, and text()
 * receives only the proxyRoute() made from it. The expected text is a fixed paragraph, followed by
 * one more line when the application's own requests cannot be made with that proxy. The English
 * slot has to install its translator before asking for the text and takes it away after each table
 * line.
 */
#include "app/settings/NetworkFooter.h"
#include "app/shell/InterfaceTranslation.h"
#include "model/NetworkSettings.h"
#include "support/TestMain.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTranslator>

namespace {

// What the footer says whatever the proxy: what the limit and the proxy
// apply to, which kinds of proxy each part takes (yt-dlp's socks5h://
// too), and which downloads the environment's no_proxy sends around it.
const QString always = QStringLiteral(
    "Valgono per tutti i download e per le analisi fatte con yt-dlp. Formati del proxy: http://, https://, "
    "socks5://, socks5h://; senza yt-dlp i file scaricati direttamente accettano http://, socks5:// e socks5h://, i "
    "flussi HLS e DASH, che scarica FFmpeg, solo http://, e con un altro proxy non vengono scaricati. I flussi HLS e "
    "DASH scaricati da FFmpeg raggiungono senza proxy solo i siti elencati nella variabile d'ambiente no_proxy (o "
    "NO_PROXY, se no_proxy manca o è vuota); yt-dlp lo fa nelle versioni che la leggono. Dal proxy passano anche le "
    "richieste di Mivelo (pagine, playlist e file da analizzare, anteprime, icone, componenti, aggiornamenti), anche "
    "quelle verso questo computer, e quelle del browser integrato e della pagina nascosta dell'analisi, se è "
    "http://, socks5:// o socks5h://; con un altro formato queste richieste non partono. Il browser e la pagina "
    "nascosta raggiungono senza proxy, con qualunque proxy, solo gli indirizzi di loopback (localhost, 127.0.0.0/8, "
    "::1) e quelli link-local (169.254.0.0/16, fe80::/10): un indirizzo di questo computer nella rete passa dal "
    "proxy come ogni altro. Il browser non apre pagine con un proxy socks5:// che chiede nome utente e password.");

// The same in English.
const QString alwaysInEnglish = QStringLiteral(
    "They apply to every download and to the analyses made with yt-dlp. Proxy formats: http://, https://, "
    "socks5://, socks5h://; without yt-dlp, files downloaded directly take http://, socks5:// and socks5h://, "
    "HLS and DASH streams, which FFmpeg downloads, only http://, and with another proxy they are not downloaded. "
    "HLS and DASH streams downloaded by FFmpeg reach only the sites listed in the no_proxy environment variable (or "
    "NO_PROXY, when no_proxy is missing or empty) without the proxy; yt-dlp does so in the versions that read it. "
    "Mivelo's own requests (pages, playlists and files to analyse, previews, icons, components, updates), those to "
    "this computer too, and those of the built-in browser and of the analysis's hidden page also go through the "
    "proxy when it is http://, socks5:// or socks5h://; with another format these requests are not made. The "
    "browser and the hidden page reach without the proxy, whatever the proxy, only the loopback addresses "
    "(localhost, 127.0.0.0/8, ::1) and the link-local ones (169.254.0.0/16, fe80::/10): an address of this "
    "computer on the network goes through the proxy like any other. The browser opens no page through a socks5:// "
    "proxy that asks for a user name and password.");

} // namespace

// The Advanced pane's network footer says exactly what goes through the
// proxy, and while the proxy written keeps the application's own requests
// from being made, why.
class TestNetworkFooter : public QObject
{
    Q_OBJECT

private slots:
    void saysWhatGoesThroughTheProxy_data()
    {
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<QString>("footer");
        // An empty setting is a valid choice, not an error, so nothing follows the fixed
        // paragraph.
        QTest::newRow("none") << QString() << always;
        QTest::newRow("http") << QStringLiteral("http://127.0.0.1:3128") << always;
        // User name and password change nothing in the footer, and do not appear in it.
        QTest::newRow("socks5h with a password") << QStringLiteral("socks5h://u:p@127.0.0.1:1080") << always;
        // A valid proxy, but of a kind the application's own requests do not take: they are not
        // made at all, and the added line names the kind and says why.
        QTest::newRow("https") << QStringLiteral("https://proxy.lan")
                               << always + QStringLiteral("\nLe richieste di Mivelo passano solo da un proxy http:// o "
                                                          "socks5://: con un proxy https:// non vengono fatte, per "
                                                          "non aggirarlo.");
        // The scheme is fine and it is the "/x" after the host that spoils the setting. The line
        // added differs from the https one: it asks for a correction instead of explaining a
        // limit, so the route must keep the two cases apart.
        QTest::newRow("not a proxy") << QStringLiteral("http://proxy.lan/x")
                                     << always + QStringLiteral("\nL'impostazione del proxy non è valida: correggila "
                                                                "nelle Impostazioni o lasciala vuota.");
    }

    // Installs no translator, so the Italian texts are expected as they stand.
    void saysWhatGoesThroughTheProxy()
    {
        QFETCH(QString, proxy);
        QFETCH(QString, footer);
        NetworkSettings network;
        network.proxy = proxy;
        QCOMPARE(NetworkFooter::text(network.proxyRoute()), footer);
    }

    // The English footer says the same, and names each kind of proxy with
    // an article that suits it ("an https:// proxy", never "a https://").
    void saysItInEnglishToo_data()
    {
        // As in the Italian table, a line pairs a proxy with its whole footer, so a sentence left
        // untranslated in the catalogue makes the comparison fail.
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<QString>("footer");
        const QString refused = QStringLiteral("\nMivelo's own requests go only through an http:// or socks5:// proxy: "
                                               "with the %1 proxy they are not made, so as not to go around it.");
        QTest::newRow("none") << QString() << alwaysInEnglish;
        QTest::newRow("http") << QStringLiteral("http://127.0.0.1:3128") << alwaysInEnglish;
        QTest::newRow("https") << QStringLiteral("https://proxy.lan")
                               << alwaysInEnglish + refused.arg(QStringLiteral("https://"));
        QTest::newRow("socks4") << QStringLiteral("socks4://proxy.lan:1080")
                                << alwaysInEnglish + refused.arg(QStringLiteral("socks4://"));
    }

    void saysItInEnglishToo()
    {
        QFETCH(QString, proxy);
        QFETCH(QString, footer);
        QTranslator english;
        // If the catalogue cannot be loaded, the test stops here, before anything is installed,
        // instead of reporting Italian text as a wrong translation.
        QVERIFY(english.load(QString::fromLatin1(InterfaceTranslation::englishCatalogue)));
        QVERIFY(QCoreApplication::installTranslator(&english));
        // QVERIFY and QCOMPARE leave the function when they fail, and the guard removes the
        // translator then too, so later tests do not get English texts. It is declared after the
        // translator and therefore runs first, while that object still exists.
        const auto restore = qScopeGuard([&english] { QCoreApplication::removeTranslator(&english); });
        NetworkSettings network;
        network.proxy = proxy;
        // Asked for only now, with the translator in place, because the text is expected in the
        // language active at the time of the call.
        const QString text = NetworkFooter::text(network.proxyRoute());
        QCOMPARE(text, footer);
        QVERIFY(!text.contains(QRegularExpression(QStringLiteral("\\ba https?://"))));
    }
};

MIVELO_TEST_MAIN(TestNetworkFooter)
#include "tst_NetworkFooter.moc"
