// Pretty-printing page sources: HTMLBeautifier::format against a reference
// pass that touches every code unit once (a copy of the text folded to lower
// case), on a realistic page of 5 MB and 50 MB and on hostile pages: a
// million stray "<", an unclosed comment, 10,000 nesting levels and an
// attribute of 1 MB. Each hostile page is also measured at four times its
// size; linear work shows as a growth ratio near 1 (time per unit of input
// at 4x divided by the same at 1x). Times are CPU times of the thread.
//
// The program ends with status 1 when the 5 MB page takes 0.5 s or more, or
// when the time per unit grows more than 2.5 times from a size to four times
// that size (a quadratic step grows 4 times).
//
//   bench_pretty_print [part of a page name]

#include "browser/HTMLBeautifier.h"
#include "support/BenchTiming.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <malloc.h>

namespace {

constexpr double megabyte = 1000.0 * 1000.0;
constexpr double budgetFor5MB = 0.5;
constexpr double worstGrowth = 2.5;

const char *const words[] = {"video", "notizie", "della", "settimana", "concerto", "intervista", "il", "la", "di",
    "che", "per", "una", "sono", "con", "non", "questo", "anche", "dopo", "prima", "stagione", "episodio", "guarda"};

class PageWriter
{
public:
    explicit PageWriter(quint32 seed) : m_random(seed) {}

    QString page(qsizetype size)
    {
        QString out;
        out.reserve(size + 65536);
        out += QStringLiteral("<!DOCTYPE html>\n<html lang=\"it\">\n<head>\n  <meta charset=\"utf-8\">\n"
                              "  <title>  Pagina   di prova </title>\n</head>\n<body class=\"page\">\n");
        while (out.size() < size) {
            switch (m_random.bounded(8)) {
            case 0:
                out += QStringLiteral("<script>\n        window.state = {\n          items: [")
                       + sentence(30) + QStringLiteral("],\n          ok: a < b && c > d\n        };\n</script>\n");
                break;
            case 1:
                out += QStringLiteral("<nav><ul>");
                for (int i = 0; i < 10; ++i)
                    out += QStringLiteral("<li class=\"menu__item\"><a href=\"/") + word()
                           + QStringLiteral("\" title='") + word() + QStringLiteral("'>") + word()
                           + QStringLiteral("</a></li>");
                out += QStringLiteral("</ul></nav>\n");
                break;
            case 2:
                out += QStringLiteral("<!-- ") + sentence(8) + QStringLiteral(" -->\n<pre>  ") + sentence(12)
                       + QStringLiteral("\n    ") + sentence(6) + QStringLiteral("</pre>\n");
                break;
            default:
                out += QStringLiteral("<article class=\"card\" data-id=") + QString::number(m_random.bounded(99999))
                       + QStringLiteral("><h2>") + sentence(6) + QStringLiteral("</h2><p>") + sentence(40)
                       + QStringLiteral("<br><img src=\"/i/") + word()
                       + QStringLiteral(".jpg\" alt=\"\" loading=lazy>&nbsp;") + sentence(10)
                       + QStringLiteral("</p></article>\n");
                break;
            }
        }
        out += QStringLiteral("</body>\n</html>\n");
        return out;
    }

private:
    QString word() { return QString::fromLatin1(words[m_random.bounded(int(std::size(words)))]); }
    QString sentence(int count)
    {
        QString text;
        for (int i = 0; i < count; ++i)
            text += word() + u' ';
        return text;
    }

    QRandomGenerator m_random;
};

QString repeated(const QString &piece, qsizetype times)
{
    QString text;
    text.reserve(piece.size() * times);
    for (qsizetype i = 0; i < times; ++i)
        text += piece;
    return text;
}

struct Hostile
{
    const char *name;
    std::function<QString(qsizetype scale)> make; // scale 1 is the named size
};

double formatTime(const QString &page, int runs)
{
    return TestSupport::bestCpuTime(runs, [&] {
        const HTMLBeautifier::Result result = HTMLBeautifier::format(page);
        if (result.text.isEmpty() && !page.isEmpty())
            std::fprintf(stderr, "empty output\n");
    });
}

double referenceTime(const QString &page, int runs)
{
    return TestSupport::bestCpuTime(runs, [&] {
        const QString copy = page.toLower();
        if (copy.size() != page.size())
            std::fprintf(stderr, "size changed\n");
    });
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Buffers of tens of megabytes would otherwise be fresh mappings on
    // every run, and on a loaded machine their page faults swamp the work
    // measured here; kept in the heap they are reused from run to run.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    const QString filter = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    bool failed = false;

    PageWriter writer(27);
    for (const double size : {5.0, 50.0}) {
        const QString name = QStringLiteral("page %1 MB").arg(size);
        if (!filter.isEmpty() && !name.contains(filter))
            continue;
        const QString page = writer.page(qsizetype(size * megabyte));
        const int runs = size > 10 ? 2 : 5;
        const double reference = referenceTime(page, runs);
        const double time = formatTime(page, runs);
        std::printf("%-28s %8.3f s  %7.1f MB/s  %6.2f x reference\n", qPrintable(name), time, size / time,
            time / reference);
        if (size == 5.0 && time >= budgetFor5MB) {
            std::printf("  too slow: %.3f s, the budget is %.1f s\n", time, budgetFor5MB);
            failed = true;
        }
    }

    const QList<Hostile> hostile{
        {"a million stray <", [](qsizetype scale) { return repeated(QStringLiteral("a < "), 1'000'000 * scale); }},
        {"unclosed comment",
            [](qsizetype scale) {
                return QStringLiteral("<p>x</p><!-- ") + repeated(QStringLiteral("<b>text</b> -- "), 300'000 * scale);
            }},
        {"10,000 nesting levels",
            [](qsizetype scale) {
                return repeated(QStringLiteral("<div class=a>"), 10'000 * scale) + QStringLiteral("x")
                       + repeated(QStringLiteral("</span>"), 10'000 * scale)
                       + repeated(QStringLiteral("</div>"), 10'000 * scale);
            }},
        {"1 MB attribute",
            [](qsizetype scale) {
                return QStringLiteral("<a href=\"") + repeated(QStringLiteral("x"), 1'000'000 * scale)
                       + QStringLiteral("\" title=") + repeated(QStringLiteral("y"), 1'000'000 * scale)
                       + QStringLiteral(">z</a>");
            }},
        {"unclosed script and quotes",
            [](qsizetype scale) {
                return repeated(QStringLiteral("<script>a='<title>"), 100'000 * scale);
            }},
    };
    for (const Hostile &page : hostile) {
        if (!filter.isEmpty() && !QString::fromLatin1(page.name).contains(filter))
            continue;
        const QString small = page.make(1);
        const QString large = page.make(4);
        const double smallTime = formatTime(small, 3);
        const double largeTime = formatTime(large, 2);
        const double growth = (largeTime / large.size()) / (smallTime / small.size());
        std::printf("%-28s %8.3f s  %7.1f MB/s  growth at 4x %.2f\n", page.name, smallTime,
            small.size() * 2 / megabyte / smallTime, growth);
        if (growth > worstGrowth) {
            std::printf("  grows faster than linear\n");
            failed = true;
        }
    }
    return failed ? 1 : 0;
}
