// Scanning page code for media: the scanner against a plain QByteArray::indexOf
// pass over the same bytes, on realistic pages of 1 MB and 8 MB, on hostile
// pages that make a backtracking engine take quadratic time, and on the page
// of distinct media addresses (nothing but bare addresses, each one new, so
// that every one is resolved, checked and kept). Prints MB/s and the ratio to
// the reference; linear growth shows as a steady MB/s. The page of distinct
// media addresses is held to at least 20 MB/s: below that the program says so
// and ends with status 1.
//
//   bench_html_scanner [part of a page name]

#include "analysis/HTMLMediaScanner.h"
#include "analysis/PageCodePatterns.h"
#include "support/BenchTiming.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>

namespace {

constexpr double megabyte = 1000.0 * 1000.0;

// The shortest of several runs, in seconds.
double bestTime(int runs, const std::function<void()> &work)
{
    // bestOf reports milliseconds, so dividing by 1000 gives seconds. Callers divide megabytes by
    // this value and multiply it by 1e3 to print milliseconds.
    return TestSupport::bestOf(runs, work) / 1e3;
}

// Plain ASCII words without quotes, backslashes or angle brackets, so the writer can put them
// unescaped into attributes, addresses, CSS and JSON strings. A new word has to keep to that.
const char *const words[] = {
    "video", "notizie", "della", "settimana", "concerto", "intervista", "il", "la", "di", "che", "per",
    "una", "sono", "con", "non", "questo", "anche", "dopo", "prima", "stagione", "episodio", "guarda",
    "commenti", "condividi", "italia", "roma", "milano", "sport", "cultura", "musica",
};

// Builds a page by drawing block kinds, words and numbers from one seeded random sequence, so a
// fresh writer with the same seed repeats its page from run to run. An extra draw in any block
// shifts everything after it and changes the measured input. A second call to page() continues the
// sequence and gives a different page.
class PageWriter
{
public:
    explicit PageWriter(quint32 seed) : m_random(seed) {}

    QByteArray page(qsizetype size)
    {
        m_out.clear();
        // The size is checked only between blocks, so the last block and the closing tags go past
        // it; the extra 64 KiB leaves room for them without moving the buffer.
        m_out.reserve(size + 65536);
        head();
        while (m_out.size() < size) {
            // Values run from 0 to 9: two in ten blocks are scripts, one a menu, one a style sheet
            // and the other six articles.
            switch (m_random.bounded(10)) {
            case 0:
            case 1:
                script();
                break;
            case 2:
                navigation();
                break;
            case 3:
                style();
                break;
            default:
                article();
                break;
            }
        }
        m_out += "</body></html>\n";
        return m_out;
    }

private:
    // bounded() excludes its upper limit, so the index stays inside the array; the cast selects
    // the int overload.
    QByteArray word() { return words[m_random.bounded(int(std::size(words)))]; }
    QByteArray number() { return QByteArray::number(m_random.bounded(1000000)); }
    // Each word is followed by a space, so the text also ends with one, inside attribute values
    // too.
    QByteArray sentence(int count)
    {
        QByteArray text;
        for (int i = 0; i < count; ++i)
            text += word() + ' ';
        return text;
    }
    // Gives for instance "/roma/sport-4821", without an extension. The caller's suffix, such as
    // ".mp4" or ".jpg", makes it a media address or an ordinary one.
    QByteArray path() { return '/' + word() + '/' + word() + '-' + number(); }

    void head()
    {
        m_out += "<!DOCTYPE html><html lang=\"it\"><head><meta charset=\"utf-8\">\n<title>" + sentence(6)
                 + "| Esempio</title>\n";
        for (int i = 0; i < 20; ++i)
            m_out += "<meta name=\"" + word() + "\" content=\"" + sentence(8) + "\">\n";
        m_out += "<meta property=\"og:title\" content=\"" + sentence(5) + "\">\n"
                 "<meta property=\"og:image\" content=\"https://img.example.com" + path() + ".jpg\">\n"
                 "<meta property=\"og:video\" content=\"https://media.example.com" + path() + ".mp4\">\n";
        for (int i = 0; i < 10; ++i)
            m_out += "<link rel=\"preload\" href=\"https://static.example.com" + path() + ".js\" as=\"script\">\n";
        m_out += "</head><body class=\"page page-video\">\n";
    }

    void navigation()
    {
        m_out += "<nav class=\"menu menu--main\"><ul>";
        for (int i = 0; i < 12; ++i) {
            m_out += "<li class=\"menu__item\"><a class=\"menu__link\" href=\"" + path() + "\" title=\"" + word()
                     + "\">" + word() + "</a></li>";
        }
        m_out += "</ul></nav>\n";
    }

    void article()
    {
        m_out += "<article class=\"card card--" + word() + "\" data-id=\"" + number() + "\">"
                 "<a href=\"https://www.example.com" + path() + "\"><img src=\"https://img.example.com" + path()
                 + ".jpg\" srcset=\"https://img.example.com" + path() + "-320.jpg 320w, https://img.example.com"
                 + path() + "-640.jpg 640w\" alt=\"" + sentence(4) + "\" loading=\"lazy\"></a>"
                 "<h2 class=\"card__title\">" + sentence(7) + "</h2><p>" + sentence(40) + "</p>"
                 "<p>" + sentence(30) + "&nbsp;&amp;&nbsp;" + sentence(10) + "</p>";
        // Three of the 40 values add a player, an embed or a YouTube link, so about 7.5 % of the
        // articles carry one and the rest are plain markup to get through. The second source in
        // the player has no scheme and takes it from the page's address.
        switch (m_random.bounded(40)) {
        case 0:
            m_out += "<video controls poster=\"" + path() + ".jpg\"><source src=\"https://media.example.com"
                     + path() + ".mp4\" type=\"video/mp4\"><source src=\"//media.example.com" + path()
                     + "/master.m3u8\"></video>";
            break;
        case 1:
            m_out += "<iframe src=\"https://www.youtube.com/embed/" + number() + "\" title=\"" + sentence(5)
                     + "\" allowfullscreen></iframe>";
            break;
        case 2:
            m_out += "<a href=\"https://www.youtube.com/watch?v=" + number() + "\">YouTube</a>";
            break;
        default:
            break;
        }
        m_out += "</article>\n";
    }

    void style()
    {
        m_out += "<style>";
        for (int i = 0; i < 15; ++i) {
            m_out += ".c-" + word() + "-" + number() + "{margin:0 auto;padding:4px 8px;background:url(https://static.example.com"
                     + path() + ".png) no-repeat;font:14px/1.4 sans-serif}";
        }
        m_out += "</style>\n";
    }

    void script()
    {
        m_out += "<script>window.__STATE__={\"items\":[";
        for (int i = 0; i < 25; ++i) {
            if (i)
                m_out += ',';
            // The slashes of the scheme are written as "\/", as in JSON embedded in pages, while
            // those from path() stay bare, so one address mixes both forms.
            m_out += "{\"id\":" + number() + ",\"title\":\"" + sentence(6) + "\",\"url\":\"https:\\/\\/www.example.com"
                     + path() + "\",\"thumbnail\":{\"src\":\"https:\\/\\/img.example.com" + path()
                     + ".jpg\",\"width\":640},\"tags\":[\"" + word() + "\",\"" + word() + "\"]";
            if (m_random.bounded(30) == 0)
                m_out += ",\"hls\":\"https:\\/\\/media.example.com" + path() + "\\/index.m3u8?t=" + number()
                         + "\\u0026s=1\"";
            m_out += '}';
        }
        // The bare "<" and "&&" are script code that looks like the start of a tag or an entity.
        m_out += "]};if(a<b&&c>d){run(\"" + word() + "\")}</script>\n";
    }

    QRandomGenerator m_random;
    // The page under construction: page() clears it, and the block methods only append to it.
    QByteArray m_out;
};

// One page of the piece repeated up to the size.
QByteArray repeatedPage(const QByteArray &piece, qsizetype size)
{
    QByteArray page;
    page.reserve(size + piece.size());
    while (page.size() < size)
        page += piece;
    // The loop overshoots by less than one piece and the cut can fall inside the last one: 13-byte
    // pieces up to 1,000,000 bytes leave 76,923 whole ones and a single "h". The piece must not be
    // empty, or the loop would not end.
    page.truncate(size);
    return page;
}

QByteArray distinctAddresses(qsizetype size)
{
    QByteArray page;
    page.reserve(size + 64);
    for (int i = 0; page.size() < size; ++i)
        page += "https://media.example.com/v/" + QByteArray::number(i) + ".mp4 ";
    // The cut may shorten the last address, so the media count can differ slightly from the number
    // of addresses written.
    page.truncate(size);
    return page;
}

// With an argument, only the pages whose name contains it are measured.
QString onlyPages;

// The two figures come from separate sets of runs, not from two clocks on the same scan.
struct Speed
{
    double wall = 0; // MB/s by the wall clock
    double cpu = 0;  // MB/s by the thread's CPU time
};

// MB/s of the scan, or nothing when the page was not measured.
std::optional<Speed> measure(const char *name, const std::function<QByteArray()> &makePage)
{
    // Checked before the page is made, so a skipped page costs nothing. The match is
    // case-sensitive: "hostile" selects five measurements, "distinct" two.
    if (!onlyPages.isEmpty() && !QString::fromLatin1(name).contains(onlyPages))
        return std::nullopt;
    const QByteArray bytes = makePage();
    // Converted outside the timed runs. The pages are ASCII, so the text has one code unit per
    // byte, and the MB/s below count page bytes, not the UTF-16 memory the scanner reads.
    const QString text = QString::fromUtf8(bytes);
    const QUrl base(QStringLiteral("https://www.example.com/news/page.html"));
    const int runs = bytes.size() > 4 * megabyte ? 3 : 7;

    // The searched text is not in the pages, so each search reads to the end and adds -1. The sum
    // stays negative and never equals 42; testing it in the printf keeps the compiler from
    // dropping the searches.
    qsizetype sink = 0;
    const double reference = bestTime(runs, [&] { sink += bytes.indexOf("</never-there>"); });
    HTMLMediaScanner::Result result;
    const double scan = bestTime(runs, [&] { result = HTMLMediaScanner::scan(text, base); });
    const double megabytes = double(bytes.size()) / megabyte;
    // bestCpuTime already gives seconds, so it is not converted as bestOf is.
    const double cpu = TestSupport::bestCpuTime(runs, [&] { result = HTMLMediaScanner::scan(text, base); });
    std::printf("%-34s %6.2f MB  scan %8.1f ms %8.1f MB/s (CPU %8.1f MB/s) | indexOf %6.2f ms %8.1f MB/s | "
                "ratio %6.1f  (media %lld, embeds %lld)%s\n",
                name, megabytes, scan * 1e3, megabytes / scan, megabytes / cpu, reference * 1e3,
                megabytes / reference, scan / reference, qlonglong(result.media.size()),
                qlonglong(result.embeds.size()), sink == 42 ? " " : "");
    return Speed{megabytes / scan, megabytes / cpu};
}

// The address expression itself, in the backtracking engine, on hostile pages
// that end with one real address: how long it takes and whether it still
// finds the address.
void expressionOnHostilePages()
{
    const QRegularExpression expression(PageCodePatterns::bareMediaAddressExpression(),
                                        QRegularExpression::CaseInsensitiveOption
                                            | QRegularExpression::UseUnicodePropertiesOption);
    std::printf("\nThe bare-address expression in the regular-expression engine against the scanner's finder,\n"
                "on \"http://a.a.a.\" repeated and then one address:\n");
    // Each size is four times the one before: linear work takes about 4 times as long per step,
    // quadratic work about 16 times.
    for (const qsizetype size : {16000, 64000, 256000}) {
        const QString text = QString::fromLatin1(repeatedPage("http://a.a.a.", size))
                             + QStringLiteral(" https://cdn.example.com/a.mp4 ");
        qsizetype byExpression = 0;
        // globalMatch looks for matches as the iterator advances, so the loop belongs inside the
        // timing. The counter is increased and not reset, so more than one run would multiply the
        // count; the finder's count is assigned and can take three.
        const double engine = bestTime(1, [&] {
            auto it = expression.globalMatch(text);
            while (it.hasNext()) {
                it.next();
                ++byExpression;
            }
        });
        qsizetype byFinder = 0;
        const double finder = bestTime(3, [&] { byFinder = PageCodePatterns::bareMediaAddresses(text).size(); });
        std::printf("  %6.3f MB  expression %9.2f ms, %lld found   finder %7.3f ms, %lld found\n",
                    double(size) / megabyte, engine * 1e3, qlonglong(byExpression), finder * 1e3,
                    qlonglong(byFinder));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 1)
        onlyPages = QString::fromLocal8Bit(argv[1]);
    std::printf("Scanner against QByteArray::indexOf over the same bytes (best of several runs)\n\n");
    // Both helpers return a function, so a page is built only once measure() has accepted its
    // name. Each call starts a new writer with the same seed, so the 8 MB page begins with the
    // same blocks as the 1 MB one.
    const auto ordinary = [](qsizetype size) { return [size] { return PageWriter(2024).page(size); }; };
    // The lambda keeps only the pointer, so the piece has to be a string literal or something else
    // that outlives the measurement.
    const auto repeated = [](const char *piece, qsizetype size) { return [=] { return repeatedPage(piece, size); }; };
    const auto million = qsizetype(1 * megabyte);
    const auto eightMillion = qsizetype(8 * megabyte);
    measure("ordinary page", ordinary(million));
    measure("ordinary page", ordinary(eightMillion));
    measure("hostile: \"http://a.a.a.\" repeated", repeated("http://a.a.a.", million));
    measure("hostile: \"http://a.a.a.\" repeated", repeated("http://a.a.a.", eightMillion));
    measure("hostile: \"<meta <a \" repeated", repeated("<meta <a <iframe ", eightMillion));
    measure("hostile: '\"url\": \"' repeated", repeated("\"url\": \"", eightMillion));
    measure("hostile: \"http://x.mp4?a(\" repeated", repeated("http://x.mp4?a(", eightMillion));
    measure("page of distinct media addresses", [=] { return distinctAddresses(million); });
    const std::optional<Speed> distinct =
        measure("page of distinct media addresses", [=] { return distinctAddresses(eightMillion); });
    if (onlyPages.isEmpty())
        expressionOnHostilePages();
    // When the argument filtered this page out, there is nothing to hold to the goal and the
    // program succeeds.
    if (!distinct)
        return 0;
    // For the 8 MB page this means a best scan of at most 0.4 s.
    constexpr double goal = 20.0;
    // The wall clock decides; the CPU figure shows what a busy machine hides.
    std::printf("\nPage of distinct media addresses, 8 MB: %.1f MB/s (CPU time: %.1f MB/s; goal: at least %.0f MB/s) %s\n",
                distinct->wall, distinct->cpu, goal, distinct->wall >= goal ? "met" : "NOT MET");
    return distinct->wall >= goal ? 0 : 1;
}
