#pragma once

#include "app/shell/BrowserExtension.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

// What the extension section of the settings shows, from the state of
// BrowserExtension: the status with its tone and symbol, the button and its
// title, one line per browser found, the description and the note. The view
// only lays it out; pressing the button calls BrowserExtension::installAndOpen.
struct BrowserExtensionSection
{
    Q_DECLARE_TR_FUNCTIONS(BrowserExtensionSection)

public:
    enum class Tone {
        secondary,
        warning,
        success,
    };

    QString title;
    QString statusText;
    Tone statusTone = Tone::secondary;
    // A symbol shown before the status, empty for none.
    QString statusSymbol;
    bool showsButton = false;
    QString buttonTitle;
    // "Firefox: collegata", one per browser found.
    QStringList browserLines;
    QString description;
    // Shown in the warning colour under the description; empty for none.
    QString note;

    static BrowserExtensionSection make(bool isBundled, bool isInTemporaryLocation, BrowserExtension::State state,
                                        const QList<BrowserExtension::BrowserStatus> &browsers);
    static BrowserExtensionSection make(const BrowserExtension &extension)
    {
        return make(extension.isBundled(), extension.isInTemporaryLocation(), extension.state(),
                    extension.browsers());
    }
};
