#include "app/settings/NetworkFooter.h"
#include "model/NetworkSettings.h"
#include "support/TestMain.h"

#include <QTest>

namespace {

// What the footer says whatever the proxy: what the limit and the proxy
// apply to, which kinds of proxy each part takes (yt-dlp's socks5h://
// too), and which downloads the environment's no_proxy sends around it.
const QString always = QStringLiteral(
    "Valgono per tutti i download e per le analisi fatte con yt-dlp. Formati del proxy: http://, https://, "
    "socks5://, socks5h://; senza yt-dlp i file scaricati direttamente accettano http://, socks5:// e socks5h://, i "
    "flussi HLS e DASH, che scarica FFmpeg, solo http://, e con un altro proxy non vengono scaricati. I flussi HLS e "
    "DASH scaricati da FFmpeg raggiungono senza proxy i siti elencati nella variabile d'ambiente no_proxy (o "
    "NO_PROXY, se no_proxy manca o è vuota); yt-dlp lo fa nelle versioni che la leggono. Dal proxy passano anche le "
    "richieste di Mivelo (pagine, playlist e file da analizzare, anteprime, icone, componenti, aggiornamenti), del "
    "browser integrato e della pagina nascosta dell'analisi, se è http://, socks5:// o socks5h://; con un altro "
    "formato queste richieste non partono. Il browser raggiunge direttamente gli indirizzi di questo computer e non "
    "apre pagine con un proxy socks5:// che chiede nome utente e password.");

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
        QTest::newRow("none") << QString() << always;
        QTest::newRow("http") << QStringLiteral("http://127.0.0.1:3128") << always;
        QTest::newRow("socks5h with a password") << QStringLiteral("socks5h://u:p@127.0.0.1:1080") << always;
        QTest::newRow("https") << QStringLiteral("https://proxy.lan")
                               << always + QStringLiteral("\nLe richieste di Mivelo passano solo da un proxy http:// o "
                                                          "socks5://: con un proxy https:// non vengono fatte, per "
                                                          "non aggirarlo.");
        QTest::newRow("not a proxy") << QStringLiteral("http://proxy.lan/x")
                                     << always + QStringLiteral("\nL'impostazione del proxy non è valida: correggila "
                                                                "nelle Impostazioni o lasciala vuota.");
    }

    void saysWhatGoesThroughTheProxy()
    {
        QFETCH(QString, proxy);
        QFETCH(QString, footer);
        NetworkSettings network;
        network.proxy = proxy;
        QCOMPARE(NetworkFooter::text(network.proxyRoute()), footer);
    }
};

MIVELO_TEST_MAIN(TestNetworkFooter)
#include "tst_NetworkFooter.moc"
