/*
 * Checks the ranking of address suggestions, the inline completion and the bare address of
 * BrowserLibrary. For the ranking, lists() turns short texts into favourites and history, and
 * described() turns the result back into the same "address|title" form, so a table row shows input
 * and outcome alike. The completion and bare address tables work on a single address.
 */
#include "browser/BrowserLibrary.h"
#include "support/TestMain.h"

using Site = BrowserLibrary::Site;

namespace {

// "f:" marks a favourite; "address|title".
struct Lists
{
    QList<Site> favorites;
    QList<Site> history;
};

// All sites get about the same date, so the rows rely on the order of the entries: history is
// written newest first. An entry with nothing after the bar gets an empty title.
Lists lists(const QStringList &entries)
{
    Lists result;
    for (const QString &entry : entries) {
        const bool favorite = entry.startsWith(QLatin1String("f:"));
        const QString rest = favorite ? entry.mid(2) : entry;
        const QStringList parts = rest.split(QLatin1Char('|'));
        Site site{QUrl(parts.value(0)), parts.value(1), QDateTime::currentDateTimeUtc()};
        (favorite ? result.favorites : result.history).append(site);
    }
    return result;
}

QStringList described(const QList<Site> &sites)
{
    QStringList texts;
    for (const Site &site : sites)
        texts.append(BrowserLibrary::addressText(site.url) + QLatin1Char('|') + site.title);
    return texts;
}

} // namespace

// The ranking of address suggestions and the inline completion, as tables.
class TestAddressSuggestions : public QObject
{
    Q_OBJECT

private slots:
    void suggestions_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("blank typed text") << "  \t " << QStringList{"https://a.example/|A"} << QStringList{};
        // "ne" begins the bare address "news.example/", begins the title "New York" and lies
        // inside "old.example/news". The input is in the reverse order, so keeping it unsorted
        // would fail.
        QTest::newRow("address prefix before title before substring")
            << "ne" << QStringList{"https://old.example/news|Old", "https://x.example/|New York", "https://news.example/|N"}
            << QStringList{"https://news.example/|N", "https://x.example/|New York", "https://old.example/news|Old"};
        // The typed text is trimmed, and case and accents are ignored. "Il Caffè" matches at its
        // second word, but a match at the start of an address comes first.
        QTest::newRow("title word and accents")
            << " CAFFE " << QStringList{"https://bar.example/|Il Caffè", "https://caffe.example/|Caffè"}
            << QStringList{"https://caffe.example/|Caffè", "https://bar.example/|Il Caffè"};
        QTest::newRow("typed accents fold too") << "caffè" << QStringList{"https://b.example/|caffe latte"}
                                                << QStringList{"https://b.example/|caffe latte"};
        QTest::newRow("www. and scheme are not part of the bare address")
            << "www.ex" << QStringList{"https://www.example.com/|E"} << QStringList{};
        QTest::newRow("scheme typed matches nothing at the start")
            << "https" << QStringList{"https://www.example.com/|E", "https://b.example/https|B"}
            << QStringList{"https://b.example/https|B"};
        // Being a favourite outweighs the better match: "tv" is only inside the favourite's
        // address but begins the other one.
        QTest::newRow("favourite of rank 2 before history of rank 0")
            << "tv" << QStringList{"f:https://a.example/tv|A", "https://tv.example/|T"}
            << QStringList{"https://a.example/tv|A", "https://tv.example/|T"};
        // A different case of the host and a missing final slash still mean the same page.
        QTest::newRow("favourite and history of one page listed once as favourite")
            << "site" << QStringList{"f:https://site.example/|F", "https://SITE.example|H"}
            << QStringList{"https://site.example/|F"};
        // The two differ only in the fragment and count as one page. Favourites that do not match
        // must be left out before duplicates are dropped, or the matching history entry would be
        // lost.
        QTest::newRow("unmatched favourite leaves room for its history entry")
            << "weekly" << QStringList{"f:https://p.example/|Paper", "https://p.example/#x|Weekly paper"}
            << QStringList{"https://p.example/#x|Weekly paper"};
        QTest::newRow("two history entries of one page: the newer")
            << "d" << QStringList{"https://d.example/new|N", "https://d.example/new/|O"}
            << QStringList{"https://d.example/new|N"};
        // Both match equally well, so the sorting must not change their order.
        QTest::newRow("history keeps newest-first within a rank")
            << "x" << QStringList{"https://x1.example/|", "https://x2.example/|"}
            << QStringList{"https://x1.example/|", "https://x2.example/|"};
        // All twelve match; only m0 to m7 may come back.
        QStringList many;
        QStringList firstEight;
        for (int i = 0; i < 12; ++i) {
            many.append(QStringLiteral("https://m%1.example/|").arg(i));
            if (i < 8)
                firstEight.append(QStringLiteral("https://m%1.example/|").arg(i));
        }
        QTest::newRow("at most eight") << "m" << many << firstEight;
    }

    void suggestions()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, expected);
        const Lists input = lists(entries);
        // The limit of 8 passed here is what the "at most eight" row depends on.
        QCOMPARE(described(BrowserLibrary::suggestions(typed, input.favorites, input.history, 8)), expected);
    }

    void completion_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected"); // null: none

        const QString show = QStringLiteral("https://www.Example.com/shows/1");
        // Until a slash is typed the completion stops at the end of the host, and the path is not
        // offered.
        QTest::newRow("host without www") << "exa" << show << "example.com";
        // The typed letters stay as they are and only the rest is added: "EXA" and "mple.com".
        QTest::newRow("keeps the typed case") << "EXA" << show << "EXAmple.com";
        QTest::newRow("after www") << "www.ex" << show << "www.example.com";
        QTest::newRow("with a slash to the end") << "example.com/s" << show << "example.com/shows/1";
        QTest::newRow("typed scheme with slashes") << "https://www.e" << show << "https://www.example.com/shows/1";
        // This matches the full address, and the first slash after the typed letters ends the
        // completion right behind "https:".
        QTest::newRow("scheme letters") << "ht" << show << "https:";
        QTest::newRow("only inside the path") << "shows" << show << QString();
        QTest::newRow("with a space") << "exa mple" << show << QString();
        QTest::newRow("empty") << "" << show << QString();
        // Text that is complete already still gives a value, equal to what was typed.
        QTest::newRow("whole form") << "example.com/shows/1" << show << "example.com/shows/1";
        // The port stands before the first slash, so it is part of the completion.
        QTest::newRow("local address with port") << "127" << "http://127.0.0.1:8080/a.html" << "127.0.0.1:8080";
        QTest::newRow("longer than the address") << "example.com/shows/12" << show << QString();
    }

    void completion()
    {
        QFETCH(QString, typed);
        QFETCH(QString, address);
        QFETCH(QString, expected);
        const std::optional<QString> result = BrowserLibrary::completion(typed, QUrl(address));
        // Checked first, so that a missing completion and an empty one are not confused.
        QCOMPARE(result.has_value(), !expected.isNull());
        if (result)
            QCOMPARE(*result, expected);
    }

    void bareAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("bare");
        // The path is lower-cased as well, so the result suits matching but not loading.
        QTest::newRow("https www") << "https://www.Example.com/A" << "example.com/a";
        QTest::newRow("http") << "http://example.com/" << "example.com/";
        QTest::newRow("other scheme") << "ftp://www.example.com/" << "ftp://www.example.com/";
    }

    void bareAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, bare);
        QCOMPARE(BrowserLibrary::bareAddress(QUrl(address)), bare);
    }
};

MIVELO_TEST_MAIN(TestAddressSuggestions)
#include "tst_AddressSuggestions.moc"
