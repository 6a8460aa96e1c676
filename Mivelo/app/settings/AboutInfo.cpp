/*
 * Builds the texts and addresses of the About pane from the constants in the class. The feedback
 * path runs from the version strings through feedbackBody() to feedbackMailURL(), which packs the
 * translated subject and body into one mail address. Nothing is stored except the two parsed web
 * addresses.
 */
#include "app/settings/AboutInfo.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QUrlQuery>

const QUrl &AboutInfo::websiteURL()
{
    // A function-local static is built on the first call, thread-safely, so the returned reference
    // stays valid until static objects are destroyed at exit.
    static const QUrl url(QString::fromLatin1(websiteAddress));
    return url;
}

const QUrl &AboutInfo::supportURL()
{
    static const QUrl url(QString::fromLatin1(supportAddress));
    return url;
}

QString AboutInfo::privacyText(bool checksForUpdates)
{
    if (checksForUpdates)
        return QCoreApplication::translate(
            "AboutSettings",
            "Niente abbonamenti, account, pubblicità o tracciamento. Video, cronologia e impostazioni restano su questo "
            "computer: Mivelo si collega solo ai siti dei video, a quelli dei suoi componenti e al sito di Mivelo per "
            "gli aggiornamenti (solo numero di build e lingua).");
    return QCoreApplication::translate(
        "AboutSettings",
        "Niente abbonamenti, account, pubblicità o tracciamento. Video, cronologia e impostazioni restano su questo "
        "computer: Mivelo si collega solo ai siti dei video e a quelli dei suoi componenti.");
}

QString AboutInfo::notice()
{
    return QStringLiteral("© 2026 Mivelo");
}

QString AboutInfo::feedbackBody(const QString &appVersion, const QString &systemVersion)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside appVersion would stay
    // as text and not be replaced by systemVersion.
    return QCoreApplication::translate("AboutSettings", "\n\n---\nMivelo %1\n%2").arg(appVersion, systemVersion);
}

QUrl AboutInfo::feedbackMailURL(const QString &appVersion, const QString &systemVersion)
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(QString::fromLatin1(feedbackAddress));
    QUrlQuery query;
    // Encoded in full: a "&", "=" or "+" in a text must not cut the query.
    const auto encoded = [](const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    // QUrlQuery takes values that are already encoded and does not escape a "%" again. A line feed
    // of the body therefore travels as "%0A".
    query.addQueryItem(QStringLiteral("subject"),
                       encoded(QCoreApplication::translate("AboutSettings", "Mivelo: feedback e suggerimenti")));
    query.addQueryItem(QStringLiteral("body"), encoded(feedbackBody(appVersion, systemVersion)));
    url.setQuery(query);
    return url;
}

QString AboutInfo::systemVersion()
{
    return QSysInfo::prettyProductName();
}
