#pragma once

#include "platform/NativeHostManifests.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

class ApplicationActivity;
class ChoiceDialog;
class UpdateGate;
class UserDefaults;

// The application's view of its browser extension: whether this build
// carries the extension and its native host, whether it runs from a
// temporary place (then it registers nothing with the desktop), which
// browsers are found and whether each has the host's manifest installed and
// current, installing or repairing those manifests and opening a browser's
// extensions page, the desktop entry of the share program, and a one-time
// offer to install the extension.
//
// Whether the extension is switched on inside a browser cannot be known from
// here: `installed` means that every browser found can start Mivelo's host.
//
// Lives on the main thread.
class BrowserExtension final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)

public:
    enum class State {
        // No browser was found (or nothing was looked at yet).
        unknown,
        // Every browser found has the host's manifest, current.
        installed,
        // A browser found lacks the manifest or has an outdated one.
        notInstalled,
    };
    Q_ENUM(State)

    struct BrowserStatus
    {
        NativeHostManifests::Browser browser;
        NativeHostManifests::Status status = NativeHostManifests::Status::missing;
    };

    struct Collaborators
    {
        UserDefaults &defaults;
        UpdateGate &updateGate;
        ApplicationActivity &activity;
        // Whether the add sheet is requested (the application model's
        // addSheetText holds a text).
        std::function<bool()> isAddSheetRequested;
        // Whether the window in front is the main window.
        std::function<bool()> isMainWindowInFront;
        // Starts a program detached; true when it started.
        std::function<bool(const QString &, const QStringList &)> startProgram;
    };

    // Where the application's programs lie and the user's folders.
    struct Location
    {
        // The folder of the application's program, where the host and the
        // share program lie beside it.
        QString applicationFolder;
        NativeHostManifests::Environment environment;
        // The folder of applications of the user ($XDG_DATA_HOME/applications).
        QString applicationsFolder;
        // The temporary folder of the system.
        QString temporaryFolder;
    };

    // How long after the launch or an activation the offer looks.
    static constexpr std::chrono::milliseconds defaultOfferDelay{3000};
    // The offer comes no sooner than this after the first use.
    static constexpr qint64 offerAfterFirstUseSeconds = 86'400;
    // The key set once the offer was made (or the extension was found installed).
    static constexpr QLatin1StringView offeredKey{"safariExtensionOffered"};
    static constexpr QLatin1StringView hostProgramName{"mivelo-nm-host"};
    static constexpr QLatin1StringView shareProgramName{"mivelo-share"};
    static constexpr QLatin1StringView shareDesktopFileName{"mivelo-share.desktop"};

    BrowserExtension(Collaborators collaborators, Location location, QObject *parent = nullptr);
    ~BrowserExtension() override;

    // The location of this process: the program's folder, the user's folders.
    static Location currentLocation();

    State state() const { return m_state; }
    // The host program and the extension's files are beside the application.
    bool isBundled() const { return m_isBundled; }
    // The application runs from the temporary folder or a read-only place.
    bool isInTemporaryLocation() const { return m_isInTemporaryLocation; }
    // The browsers found at the last refresh, with their manifests' status.
    const QList<BrowserStatus> &browsers() const { return m_browsers; }

    QString hostProgram() const;
    // The folder of the extension's files for the engine (to load in the
    // browser); empty when this build has none.
    QString extensionFolder(NativeHostManifests::Engine engine) const;

    // Where the offer's question is asked (none until the windows exist).
    void setChoiceDialog(ChoiceDialog &dialog) { m_choiceDialog = &dialog; }

    // Looks at the browsers and their manifests again.
    void refresh();

    // Installs or repairs the manifest of every browser found, refreshes, and
    // opens the extensions page of the first browser that lacked it (else of
    // the first found). False, with the reason in Italian, when this build
    // has no host, no browser is found, a manifest cannot be written, or the
    // browser does not start (its page is then named, to be opened by hand).
    bool installAndOpen(QString *error = nullptr);

    // Writes the share program's desktop entry for the user (shown in
    // "Apri con" for links and texts), unless the application runs from a
    // temporary place or the share program is missing. Writes only when the
    // entry differs.
    void registerWithDesktop();

    // Records the first use, and unless the offer was made already, looks
    // again after offerDelay() and makes it when the rules allow.
    void offerIfNeeded();
    // From now on, also runs offerIfNeeded() each time the application
    // becomes active (needs a GUI application).
    void offerOnEachActivation();

    std::chrono::milliseconds offerDelay() const { return m_offerDelay; }
    void setOfferDelay(std::chrono::milliseconds delay) { m_offerDelay = delay; }

signals:
    void stateChanged();
    void browsersChanged();

private:
    void applyOfferRules();

    UserDefaults &m_defaults;
    UpdateGate &m_updateGate;
    ApplicationActivity &m_activity;
    std::function<bool()> m_isAddSheetRequested;
    std::function<bool()> m_isMainWindowInFront;
    std::function<bool(const QString &, const QStringList &)> m_startProgram;
    ChoiceDialog *m_choiceDialog;
    Location m_location;

    State m_state = State::unknown;
    bool m_isBundled = false;
    bool m_isInTemporaryLocation = false;
    QList<BrowserStatus> m_browsers;
    std::chrono::milliseconds m_offerDelay = defaultOfferDelay;
};
