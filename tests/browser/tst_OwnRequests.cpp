#include "base/NetworkError.h"
#include "base/PictureLoader.h"
#include "browser/BrowserLibrary.h"
#include "browser/PageSourceFetch.h"
#include "model/NetworkSettings.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "support/Await.h"
#include "support/LoggingProxy.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "tools/ReleaseService.h"

#include <QImage>
#include <QBuffer>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using TestSupport::await;
using TestSupport::HttpResponse;
using TestSupport::LoggingProxy;
using TestSupport::TestHttpServer;

namespace {

QByteArray png()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One kind of the application's own requests: asks for the address and
// says whether the answer came (`answered`: whether one is expected).
using Request = std::function<bool(const QUrl &url, QTemporaryDir &dir, bool answered)>;

bool releaseLookup(const QUrl &url, QTemporaryDir &, bool)
{
    const ReleaseService service(ReleaseService::Hosts::standard(), ReleaseService::Limits());
    try {
        return await(service.fetch(url)).body == "dati";
    } catch (const NetworkError &) {
        return false;
    }
}

bool releaseDownload(const QUrl &url, QTemporaryDir &dir, bool)
{
    const ReleaseService service(ReleaseService::Hosts::standard(), ReleaseService::Limits());
    try {
        return await(service.download(url, dir.filePath(QStringLiteral("scaricato")))).status == 200;
    } catch (const NetworkError &) {
        return false;
    }
}

bool pageSource(const QUrl &url, QTemporaryDir &, bool)
{
    return await(PageSourceFetch::fetch(url, {})) == QStringLiteral("dati");
}

bool picture(const QUrl &url, QTemporaryDir &, bool answered)
{
    // One loader for the run, as the application keeps its own: a request
    // it starts is not cut short with it. Each call asks a new address.
    static PictureLoader *const pictures =
        new PictureLoader({.keptSize = QSize(8, 8)}, NetworkSettings::proxyRoutes(UserDefaults::standard()));
    static int calls = 0;
    QUrl address = url;
    address.setQuery(QStringLiteral("n=%1").arg(++calls));
    QSignalSpy loaded(pictures, &PictureLoader::loaded);
    pictures->image(address);
    if (!answered)
        QCoreApplication::processEvents(); // a refused request ends on the next turn
    else if (!QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 20000))
        return false;
    return pictures->image(address).has_value();
}

} // namespace

// The application's own requests besides the analysis (tools' releases, the
// page source, pictures of videos) go through the proxy of the settings as
// it is when each is made, and are not made at all with a proxy they cannot
// go through, with the reason where the user reads one.
class TestOwnRequests : public QObject
{
    Q_OBJECT

private:
    TestHttpServer m_site;

private slots:
    void initTestCase()
    {
        Settings::registerDefaults(UserDefaults::standard());
        m_site.route(QStringLiteral("/dati"), HttpResponse::bytes("dati", "text/plain"));
        m_site.route(QStringLiteral("/foto.png"), HttpResponse::bytes(png(), "image/png"));
        m_site.route(QStringLiteral("/sentinella"), HttpResponse::bytes("ok", "text/plain"));
    }

    void throughTheProxyOrNotAtAll_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("usable"); // the proxy is one Mivelo's requests go through
        const QList<std::tuple<const char *, Request, QString>> kinds{
            {"release lookup", &releaseLookup, QStringLiteral("/dati")},
            {"release download", &releaseDownload, QStringLiteral("/dati")},
            {"page source", &pageSource, QStringLiteral("/dati")},
            {"picture", &picture, QStringLiteral("/foto.png")},
        };
        for (const auto &[name, request, path] : kinds) {
            QTest::addRow("%s, http proxy", name) << request << path << true;
            QTest::addRow("%s, https proxy", name) << request << path << false;
        }
    }

    void throughTheProxyOrNotAtAll()
    {
        QFETCH(Request, request);
        QFETCH(QString, path);
        QFETCH(bool, usable);
        LoggingProxy proxy;
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setString(SettingsKey::proxy, usable ? proxy.address()
                                                      : QStringLiteral("https://127.0.0.1:%1").arg(proxy.port()));
        const auto restore = qScopeGuard([&] { defaults.remove(SettingsKey::proxy); });
        m_site.clearRequests();
        QTemporaryDir dir;

        QCOMPARE(request(m_site.url(path), dir, usable), usable);
        if (usable) {
            QVERIFY(!m_site.requests().isEmpty());
            QCOMPARE(int(proxy.forwardedPaths().size()), int(m_site.requests().size()));
            QVERIFY(proxy.forwardedPaths().contains(path.toUtf8()));
            return;
        }
        // A request sent after the refused one is the only one the site has.
        defaults.remove(SettingsKey::proxy);
        QVERIFY(await(PageSourceFetch::fetch(m_site.url(QStringLiteral("/sentinella")), {})));
        QCOMPARE(m_site.requests().size(), 1);
        QCOMPARE(m_site.requests().first().path(), QByteArray("/sentinella"));
        QCOMPARE(proxy.requests().size(), 0);
    }

    // Where the user reads the failure of a tool's download, it says why
    // nothing was asked.
    void theRefusalIsTold()
    {
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setString(SettingsKey::proxy, QStringLiteral("socks4://127.0.0.1:1080"));
        const auto restore = qScopeGuard([&] { defaults.remove(SettingsKey::proxy); });
        m_site.clearRequests();
        const ReleaseService service(ReleaseService::Hosts::standard(), ReleaseService::Limits());
        try {
            await(service.fetch(m_site.url(QStringLiteral("/dati"))));
            QFAIL("the request was made");
        } catch (const NetworkError &error) {
            QCOMPARE(error.description(),
                     QStringLiteral("Le richieste di Mivelo passano solo da un proxy http:// o socks5://: con un "
                                    "proxy socks4:// non vengono fatte, per non aggirarlo."));
        }
        QCOMPARE(m_site.requests().size(), 0);
    }
};

MIVELO_TEST_MAIN(TestOwnRequests)
#include "tst_OwnRequests.moc"
