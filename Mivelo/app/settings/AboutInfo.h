#pragma once

#include <QString>
#include <QUrl>

// The addresses the application opens outside itself (its website and the
// donation page) and the feedback e-mail of the About pane.
class AboutInfo
{
public:
    AboutInfo() = delete;

    static constexpr auto websiteAddress = "https://mivelo.app";
    static constexpr auto supportAddress = "https://mivelo.app/caffe";
    static constexpr auto feedbackAddress = "feedback@mivelo.app";

    // Parsed once per process.
    static const QUrl &websiteURL();
    static const QUrl &supportURL();

    // The privacy card's explanation. It names Mivelo's website among the
    // places the application connects to only when the build checks for
    // updates there.
    static QString privacyText(bool checksForUpdates);

    // The notice shown beside the website link; empty when there is none.
    static QString notice();

    // The body of the feedback message: two empty lines, "---", then
    // "Mivelo <version>" and "<system> <system version>", joined by line
    // feeds.
    static QString feedbackBody(const QString &appVersion, const QString &systemVersion);
    // A "mailto:" address to the feedback mailbox with the subject "Mivelo:
    // feedback e suggerimenti" and that body, both encoded.
    static QUrl feedbackMailURL(const QString &appVersion, const QString &systemVersion);
    // The operating system's name and version as the process reports them.
    static QString systemVersion();
};
