#include "app/main_window/DownloadRowText.h"
#include "model/DownloadItem.h"
#include "support/DataRows.h"
#include "support/TestMain.h"

#include <QLocale>
#include <QTest>

#include <cmath>
#include <memory>

using TestSupport::optionalText;
using Action = DownloadRowText::Action;

namespace {

// Optional numbers in data rows: NaN stands for none.
std::optional<double> number(double value)
{
    return std::isnan(value) ? std::nullopt : std::optional<double>(value);
}

std::optional<qint64> bytes(qint64 value)
{
    return value < 0 ? std::nullopt : std::optional<qint64>(value);
}

std::optional<int> side(int value)
{
    return value < 0 ? std::nullopt : std::optional<int>(value);
}

std::unique_ptr<DownloadItem> makeItem(DownloadState state, const QString &address = QStringLiteral("https://www.example.com/watch?v=1"))
{
    auto item = std::make_unique<DownloadItem>(QUrl(address), std::nullopt, DownloadOptions(), state);
    item->setTitle(QStringLiteral("Clip"));
    return item;
}

QString kb(qint64 value)
{
    return QLocale().formattedDataSize(value, 1, QLocale::DataSizeSIFormat);
}

const double none = std::nan("");

} // namespace

class TestDownloadRowText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }

    void downloadText_data()
    {
        QTest::addColumn<QString>("detail");
        QTest::addColumn<qint64>("downloaded");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("eta");
        QTest::addColumn<QString>("expected");

        QTest::newRow("nothing known") << QString() << 0LL << -1LL << none << none << none << QStringLiteral("Connessione…");
        QTest::newRow("detail and percentage") << QStringLiteral("X") << 0LL << -1LL << 0.426 << none << none
                                               << QStringLiteral("X — 42 %");
        QTest::newRow("bytes without total") << QString() << 1500LL << -1LL << 0.5 << none << none << kb(1500);
        QTest::newRow("bytes with a total below 1") << QString() << 1500LL << 0LL << none << none << none << kb(1500);
        QTest::newRow("bytes of total, speed, time") << QString() << 400000LL << 1000000LL << 0.4 << 2000.0 << 75.0
                                                     << kb(400000) + QStringLiteral(" di ") + kb(1000000) + QStringLiteral(" — ")
                                                            + kb(2000) + QStringLiteral("/s — 1:15 rimanenti");
        QTest::newRow("seconds left") << QString() << 0LL << -1LL << none << 0.0 << 9.7 << QStringLiteral("9 s rimanenti");
        QTest::newRow("zero speed and time left out") << QString() << 0LL << -1LL << 0.999 << 0.0 << 0.0
                                                      << QStringLiteral("99 %");
    }

    void downloadText()
    {
        QFETCH(QString, detail);
        QFETCH(qint64, downloaded);
        QFETCH(qint64, total);
        QFETCH(double, fraction);
        QFETCH(double, speed);
        QFETCH(double, eta);
        QFETCH(QString, expected);
        auto item = makeItem(DownloadState::downloading);
        item->setStatusDetail(optionalText(detail));
        item->setDownloadedBytes(downloaded);
        item->setTotalBytes(bytes(total));
        item->setFraction(number(fraction));
        item->setBytesPerSecond(number(speed));
        item->setEtaSeconds(number(eta));
        QCOMPARE(DownloadRowText::statusLine(*item), expected);
    }

    void pauseText_data()
    {
        QTest::addColumn<qint64>("downloaded");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("expected");
        QTest::newRow("percentage") << 0LL << -1LL << 0.5 << QStringLiteral("In pausa · 50 %");
        QTest::newRow("bytes of total") << 7000LL << 10000LL << 0.7 << QStringLiteral("In pausa · ") + kb(7000) + QStringLiteral(" di ") + kb(10000);
        QTest::newRow("bytes, no total, no fraction") << 7000LL << -1LL << none << QStringLiteral("In pausa");
    }

    void pauseText()
    {
        QFETCH(qint64, downloaded);
        QFETCH(qint64, total);
        QFETCH(double, fraction);
        QFETCH(QString, expected);
        auto item = makeItem(DownloadState::paused);
        item->setDownloadedBytes(downloaded);
        item->setTotalBytes(bytes(total));
        item->setFraction(number(fraction));
        QCOMPARE(DownloadRowText::statusLine(*item), expected);
        const DownloadRowText::Content content = DownloadRowText::content(*item, false);
        QCOMPARE(content.barVisible, !std::isnan(fraction));
        QCOMPARE(content.statusSymbol, std::optional<QString>(QStringLiteral("pause.circle.fill")));
        QCOMPARE(content.barTint, DownloadRowText::Tint::comment);
    }

    void completionText_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing") << QString() << -1LL << -1 << -1 << QString() << QStringLiteral("Completato");
        QTest::newRow("4K") << QString() << -1LL << 3840 << 2160 << QString() << QStringLiteral("4K");
        QTest::newRow("8K") << QString() << -1LL << 7680 << 4320 << QString() << QStringLiteral("8K");
        QTest::newRow("square 8K") << QString() << -1LL << 4300 << 4300 << QString() << QStringLiteral("8K");
        QTest::newRow("portrait 4K") << QString() << -1LL << 2100 << 3000 << QString() << QStringLiteral("4K");
        QTest::newRow("2099p") << QString() << -1LL << 2099 << 3000 << QString() << QStringLiteral("2099p");
        QTest::newRow("portrait 1080p") << QString() << -1LL << 1080 << 1920 << QString() << QStringLiteral("1080p");
        QTest::newRow("no width") << QString() << -1LL << 0 << 1080 << QString() << QStringLiteral("Completato");
        QTest::newRow("codec alone") << QString() << -1LL << -1 << -1 << QStringLiteral("vp9") << QStringLiteral("VP9");
        QTest::newRow("everything") << QStringLiteral("/d/clip.mp4") << 5000LL << 1920 << 1080 << QStringLiteral("h264")
                                    << QStringLiteral("MP4 · ") + kb(5000) + QStringLiteral(" · 1080p H.264");
        QTest::newRow("unknown codec in capitals") << QStringLiteral("/d/clip") << 0LL << 1280 << 720
                                                   << QStringLiteral("prores") << QStringLiteral("720p PRORES");
    }

    void completionText()
    {
        QFETCH(QString, file);
        QFETCH(qint64, total);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, codec);
        QFETCH(QString, expected);
        auto item = makeItem(DownloadState::completed);
        if (!file.isNull())
            item->setFileURL(QUrl::fromLocalFile(file));
        item->setTotalBytes(bytes(total));
        item->setVideoWidth(side(width));
        item->setVideoHeight(side(height));
        item->setVideoCodec(optionalText(codec));
        QCOMPARE(DownloadRowText::statusLine(*item), expected);
    }

    // Every state: its status line, tool tip, bar and buttons.
    void everyState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<bool>("fileMissing");
        QTest::addColumn<bool>("logExists");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<bool>("barVisible");
        QTest::addColumn<bool>("sliding");
        QTest::addColumn<QList<int>>("buttons");

        const QString web = QStringLiteral("https://www.example.com/watch?v=1");
        const QList<int> pauseCancel{int(Action::pause), int(Action::cancel)};
        QTest::newRow("analysing") << int(DownloadState::analyzing) << web << QString() << none << false << false
                                   << QStringLiteral("Analisi della pagina…") << QString() << true << false << pauseCancel;
        QTest::newRow("analysing with detail") << int(DownloadState::analyzing) << web << QStringLiteral("Analisi del codice della pagina…")
                                               << none << false << false << QStringLiteral("Analisi del codice della pagina…")
                                               << QString() << true << false << pauseCancel;
        QTest::newRow("queued") << int(DownloadState::queued) << web << QString() << 0.5 << false << false
                                << QStringLiteral("In coda · www.example.com") << QString() << false << false << pauseCancel;
        QTest::newRow("queued without host") << int(DownloadState::queued) << QStringLiteral("file:///tmp/a.html")
                                             << QString() << none << false << false
                                             << QStringLiteral("In coda · file:///tmp/a.html") << QString() << false << false
                                             << pauseCancel;
        QTest::newRow("downloading") << int(DownloadState::downloading) << web << QString() << 0.25 << false << false
                                     << QStringLiteral("25 %") << QString() << true << false << pauseCancel;
        QTest::newRow("post-processing") << int(DownloadState::postprocessing) << web << QString() << none << false
                                         << false << QStringLiteral("Elaborazione…") << QString() << true << false << pauseCancel;
        QTest::newRow("converting with fraction") << int(DownloadState::converting) << web << QString() << 0.5 << false
                                                  << false << QStringLiteral("Conversione per i lettori più comuni… 50 %") << QString()
                                                  << true << false << QList<int>{int(Action::cancelConversion)};
        QTest::newRow("converting without fraction") << int(DownloadState::converting) << web << QString() << none
                                                     << false << false << QStringLiteral("Conversione per i lettori più comuni…")
                                                     << QString() << true << true << QList<int>{int(Action::cancelConversion)};
        QTest::newRow("paused") << int(DownloadState::paused) << web << QString() << none << false << false
                                << QStringLiteral("In pausa") << QString() << false << false
                                << QList<int>{int(Action::resume), int(Action::cancel)};
        QTest::newRow("completed") << int(DownloadState::completed) << web << QString() << 1.0 << false << false
                                   << QStringLiteral("MP4") << QStringLiteral("clip.mp4") << false << false
                                   << QList<int>{int(Action::showSpecs), int(Action::reveal)};
        QTest::newRow("completed, file missing") << int(DownloadState::completed) << web << QString() << 1.0 << true
                                                 << false << QStringLiteral("File non trovato: spostato o eliminato")
                                                 << QStringLiteral("/downloads/clip.mp4") << false << false
                                                 << QList<int>{int(Action::remove)};
        QTest::newRow("failed with log") << int(DownloadState::failed) << web << QString() << 0.1 << false << true
                                         << QStringLiteral("Il video non è disponibile.")
                                         << QStringLiteral("Il video non è disponibile.") << false << false
                                         << QList<int>{int(Action::showLog), int(Action::retry)};
        QTest::newRow("failed without log") << int(DownloadState::failed) << web << QString() << none << false << false
                                            << QStringLiteral("Il video non è disponibile.")
                                            << QStringLiteral("Il video non è disponibile.") << false << false
                                            << QList<int>{int(Action::retry)};
        QTest::newRow("cancelled") << int(DownloadState::cancelled) << web << QString() << 0.3 << false << false
                                   << QStringLiteral("Annullato · www.example.com") << QString() << false << false
                                   << QList<int>{int(Action::retry)};
    }

    void everyState()
    {
        QFETCH(int, state);
        QFETCH(QString, address);
        QFETCH(QString, detail);
        QFETCH(double, fraction);
        QFETCH(bool, fileMissing);
        QFETCH(bool, logExists);
        QFETCH(QString, status);
        QFETCH(QString, tooltip);
        QFETCH(bool, barVisible);
        QFETCH(bool, sliding);
        QFETCH(QList<int>, buttons);

        const DownloadState value = state == DownloadState::failed
                                        ? DownloadState::failure(QStringLiteral("  Il video non è disponibile.\t\nRiprova."))
                                        : DownloadState(DownloadState::Case(state));
        auto item = makeItem(value, address);
        item->setStatusDetail(optionalText(detail));
        item->setFraction(number(fraction));
        if (state == DownloadState::completed)
            item->setFileURL(QUrl::fromLocalFile(QStringLiteral("/downloads/clip.mp4")));
        item->setFileMissing(fileMissing);

        const DownloadRowText::Content content = DownloadRowText::content(*item, logExists);
        QCOMPARE(content.title, QStringLiteral("Clip"));
        QCOMPARE(content.status, status);
        QCOMPARE(content.tooltip, tooltip);
        QCOMPARE(content.barVisible, barVisible);
        QCOMPARE(content.slidingBar, sliding);
        QList<int> actions;
        for (const DownloadRowText::Button &button : content.buttons) {
            actions << int(button.action);
            QVERIFY(!button.title.isEmpty());
            QVERIFY(!button.symbol.isEmpty());
        }
        QCOMPARE(actions, buttons);
        // The thumbnail shows the file's icon only for a completed item.
        QCOMPARE(content.thumbnailFile.has_value(), state == DownloadState::completed);
        QCOMPARE(content.thumbnailMissing, fileMissing);
    }

    // An address in the title, the status line or its tool tip shows no
    // user part; other "@" stay.
    void addressesShowNoUserPart_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text"); // the status detail, or the failure message
        QTest::addColumn<QString>("shownTitle");
        QTest::addColumn<QString>("status");
        const QString web = QStringLiteral("https://www.example.com/watch?v=1");
        QTest::newRow("title with user and password")
            << int(DownloadState::queued) << web << QStringLiteral("https://mario:segreto@video.example.com/a.mp4")
            << QString() << QStringLiteral("https://***@video.example.com/a.mp4")
            << QStringLiteral("In coda · www.example.com");
        QTest::newRow("title with a user only")
            << int(DownloadState::paused) << web << QStringLiteral("Clip da ftp://mario@files.example.com/clip")
            << QString() << QStringLiteral("Clip da ftp://***@files.example.com/clip") << QStringLiteral("In pausa");
        QTest::newRow("failure message")
            << int(DownloadState::failed) << web << QStringLiteral("Clip")
            << QStringLiteral("Errore nel trasferimento di http://mario:segreto@cdn.example.com/a.mp4: Not Found")
            << QStringLiteral("Clip")
            << QStringLiteral("Errore nel trasferimento di http://***@cdn.example.com/a.mp4: Not Found");
        QTest::newRow("queued address without host")
            << int(DownloadState::queued) << QStringLiteral("file://mario:segreto@/tmp/a.html") << QStringLiteral("Clip")
            << QString() << QStringLiteral("Clip") << QStringLiteral("In coda · file://***@/tmp/a.html");
        QTest::newRow("status detail")
            << int(DownloadState::downloading) << web << QStringLiteral("Clip")
            << QStringLiteral("Da https://u:p@cdn.example.com/x") << QStringLiteral("Clip")
            << QStringLiteral("Da https://***@cdn.example.com/x");
        QTest::newRow("mail address and query stay")
            << int(DownloadState::failed) << web << QStringLiteral("Video di mario@example.com")
            << QStringLiteral("Rifiutato: https://example.com/a?to=mario@example.com") << QStringLiteral("Video di mario@example.com")
            << QStringLiteral("Rifiutato: https://example.com/a?to=mario@example.com");
    }

    void addressesShowNoUserPart()
    {
        QFETCH(int, state);
        QFETCH(QString, address);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, shownTitle);
        QFETCH(QString, status);
        const bool failed = state == DownloadState::failed;
        auto item = makeItem(failed ? DownloadState::failure(text) : DownloadState(DownloadState::Case(state)), address);
        item->setTitle(title);
        if (!failed)
            item->setStatusDetail(optionalText(text));
        const DownloadRowText::Content content = DownloadRowText::content(*item, false);
        QCOMPARE(content.title, shownTitle);
        QVERIFY2(content.status.startsWith(status), qPrintable(content.status));
        if (failed)
            QCOMPARE(content.tooltip, status);
        for (const QString &shown : {content.title, content.status, content.tooltip})
            QVERIFY2(!shown.contains(QLatin1String("segreto")) && !shown.contains(QLatin1String("u:p")), qPrintable(shown));
    }

    void firstFailureLine_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        const QString generic = QStringLiteral("Download non riuscito: i dettagli sono nel registro.");
        QTest::newRow("first line") << QStringLiteral("Uno\nDue") << QStringLiteral("Uno");
        QTest::newRow("trimmed") << QStringLiteral(" \tUno \t\nDue") << QStringLiteral("Uno");
        QTest::newRow("empty") << QString() << generic;
        QTest::newRow("starts with a line break") << QStringLiteral("\nDue") << generic;
    }

    void firstFailureLine()
    {
        QFETCH(QString, message);
        QFETCH(QString, expected);
        QCOMPARE(DownloadRowText::firstFailureLine(message), expected);
    }

    void barValueIgnoresTinyChanges()
    {
        auto item = makeItem(DownloadState::downloading);
        item->setFraction(0.40001);
        const DownloadRowText::Content first = DownloadRowText::content(*item, false);
        item->setFraction(0.40003);
        QCOMPARE(DownloadRowText::content(*item, false), first);
        item->setFraction(0.402);
        QVERIFY(DownloadRowText::content(*item, false) != first);
        item->setFraction(std::nan(""));
        QVERIFY(!DownloadRowText::content(*item, false).barValue);
    }
};

MIVELO_TEST_MAIN(TestDownloadRowText)
#include "tst_DownloadRowText.moc"
