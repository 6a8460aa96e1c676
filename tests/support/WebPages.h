#pragma once

#include <QString>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>

namespace TestSupport {

// A small page in UTF-8: its title, what else its head holds, and its body.
inline QString htmlPage(const QString &title, const QString &body, const QString &head = QString())
{
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title>%2</head>"
                          "<body>%3</body></html>")
        .arg(title, head, body);
}

// The value of a script in the page's main world, waiting up to ten seconds
// for it; without an answer an invalid value, and a warning.
inline QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qWarning("no answer from the page for %s", qPrintable(script));
    return result;
}

} // namespace TestSupport
