// Address suggestions while typing: the ranking and the inline completion of
// every suggestion over 200 favourites and 500 history entries (700 sites,
// titles with accents), for each keystroke of a few typed texts. Prints the
// time per keystroke and its ratio to a reference pass that only lowercases
// every address and title once. A keystroke must stay under 1 ms: above that
// the program says so and ends with status 1.
//
//   bench_address_suggestions

#include "browser/BrowserLibrary.h"
#include "support/BenchTiming.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

const char *const words[] = {"notizie", "caffè", "città", "video", "stagione", "episodio", "perché", "musica",
                             "sport", "cultura", "Roma", "Milano", "più", "intervista", "concerto"};

QList<BrowserLibrary::Site> makeSites(int count, int seed)
{
    QList<BrowserLibrary::Site> sites;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        const int n = i * 7 + seed;
        const QString host = QStringLiteral("www.%1%2.example").arg(QString::fromUtf8(words[n % 15])).arg(n % 97);
        const QString url = QStringLiteral("https://%1/%2/%3").arg(host, QString::fromUtf8(words[(n / 3) % 15])).arg(n);
        const QString title = QStringLiteral("%1 %2 — %3").arg(QString::fromUtf8(words[(n / 5) % 15]),
                                                               QString::fromUtf8(words[(n / 11) % 15]))
                                  .arg(n);
        sites.append(BrowserLibrary::Site{QUrl(url), title, now});
    }
    return sites;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QList<BrowserLibrary::Site> favorites = makeSites(200, 1);
    const QList<BrowserLibrary::Site> history = makeSites(500, 3);
    const QStringList typedTexts{QStringLiteral("caffe"), QStringLiteral("www.musica"), QStringLiteral("citta 4"),
                                 QStringLiteral("sport12.example/"), QStringLiteral("zzzz")};

    int keystrokes = 0;
    qsizetype found = 0;
    const auto typeAll = [&] {
        keystrokes = 0;
        for (const QString &typed : typedTexts) {
            for (qsizetype length = 1; length <= typed.size(); ++length) {
                const QString prefix = typed.left(length);
                const auto sites = BrowserLibrary::suggestions(prefix, favorites, history, 8);
                for (const auto &site : sites) {
                    if (BrowserLibrary::completion(prefix, site.url))
                        break;
                }
                found += sites.size();
                ++keystrokes;
            }
        }
    };
    const auto reference = [&] {
        for (int k = 0; k < keystrokes; ++k) {
            for (const auto &site : favorites)
                found += site.url.toString().toLower().size() + site.title.toLower().size();
            for (const auto &site : history)
                found += site.url.toString().toLower().size() + site.title.toLower().size();
        }
    };

    const double suggestionMs = TestSupport::bestOf(5, typeAll) / keystrokes;
    const double referenceMs = TestSupport::bestOf(5, reference) / keystrokes;
    std::printf("suggestions and completion, 700 sites: %.3f ms a keystroke (%d keystrokes)\n", suggestionMs,
                keystrokes);
    std::printf("reference (lowercasing every address and title): %.3f ms a keystroke\n", referenceMs);
    std::printf("ratio to the reference: %.2f\n", suggestionMs / referenceMs);
    if (found < 0)
        std::printf("%lld\n", qlonglong(found));
    if (suggestionMs >= 1.0) {
        std::printf("too slow: a keystroke must take under 1 ms\n");
        return 1;
    }
    return 0;
}
