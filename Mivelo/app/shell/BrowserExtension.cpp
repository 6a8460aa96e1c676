/*
 * Tracks which of the browsers found can start the native host, repairs those that cannot, and
 * offers this to the user once. What the constructor finds out about the application's folder
 * stays fixed for the object's life, while refresh() rebuilds the browser list and the state each
 * time. installAndOpen() and applyOfferRules() both refresh before they decide, so neither acts on
 * an old list. The offer runs from offerIfNeeded() through a delay to applyOfferRules(), which may
 * end in installAndOpen(); the stored offeredKey flag stops it from being made again.
 */
#include "app/shell/BrowserExtension.h"

#include "app/shell/InterfaceTranslation.h"
#include "app/updates/UpdateGate.h"
#include "base/ChoiceDialog.h"
#include "base/StoredJson.h"
#include "model/Settings.h"
#include "platform/ApplicationActivity.h"
#include "platform/DesktopEntry.h"
#include "platform/DetachedProgram.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTimer>

namespace {

// Compares cleaned paths as text, so symbolic links are not resolved. The slash added to the
// folder keeps siblings out: for /tmp, /tmp/app is inside and /tmpfiles is not.
bool isInside(const QString &path, const QString &folder)
{
    // An empty folder would otherwise become the prefix "/" and match every absolute path.
    if (folder.isEmpty())
        return false;
    const QString cleanFolder = QDir::cleanPath(folder);
    const QString cleanPath = QDir::cleanPath(path);
    return cleanPath == cleanFolder || cleanPath.startsWith(cleanFolder + u'/');
}

} // namespace

BrowserExtension::BrowserExtension(Collaborators collaborators, Location location, QObject *parent)
    : QObject(parent)
    , m_defaults(collaborators.defaults)
    , m_updateGate(collaborators.updateGate)
    , m_activity(collaborators.activity)
    , m_isAddSheetRequested(std::move(collaborators.isAddSheetRequested))
    , m_isMainWindowInFront(std::move(collaborators.isMainWindowInFront))
    , m_startProgram(std::move(collaborators.startProgram))
    , m_choiceDialog(&ChoiceDialog::none())
    , m_location(std::move(location))
{
    // Calling an empty std::function throws, so this one gets a default. The other two callbacks
    // may stay empty, because applyOfferRules() tests them before each call.
    if (!m_startProgram)
        m_startProgram = DetachedProgram::start;

    const QFileInfo host(hostProgram());
    // Both variants must be there: with one missing, installAndOpen() refuses and no offer is
    // made, even if only the other engine's browsers are in use.
    m_isBundled = host.isFile() && host.isExecutable()
        && !extensionFolder(NativeHostManifests::Engine::chromium).isEmpty()
        && !extensionFolder(NativeHostManifests::Engine::firefox).isEmpty();

    const QString folder = m_location.applicationFolder;
    m_isInTemporaryLocation = isInside(folder, m_location.temporaryFolder);
    // A read-only file system counts as temporary too. The storage is looked up only when the path
    // has not settled the question.
    if (!m_isInTemporaryLocation && !folder.isEmpty()) {
        const QStorageInfo storage(folder);
        m_isInTemporaryLocation = storage.isValid() && storage.isReadOnly();
    }
}

BrowserExtension::~BrowserExtension() = default;

BrowserExtension::Location BrowserExtension::currentLocation()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value is treated like an unset one, as is usual for XDG variables.
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::home().filePath(QStringLiteral(".local/share"));
    return {QCoreApplication::applicationDirPath(), NativeHostManifests::Environment::current(),
            QDir(dataHome).filePath(QStringLiteral("applications")), QDir::tempPath()};
}

QString BrowserExtension::hostProgram() const
{
    return QDir(m_location.applicationFolder).filePath(hostProgramName);
}

QString BrowserExtension::extensionFolder(NativeHostManifests::Engine engine) const
{
    const QString variant = engine == NativeHostManifests::Engine::firefox ? QStringLiteral("firefox")
                                                                           : QStringLiteral("chromium");
    // Beside the program in the build folder; under share/ once installed.
    const QDir folder(m_location.applicationFolder);
    const QStringList candidates{
        folder.filePath(QStringLiteral("webextension/") + variant),
        folder.filePath(QStringLiteral("../share/mivelo/webextension/") + variant),
    };
    // The first folder holding a manifest.json wins, so files beside the program come before
    // installed ones. Cleaning removes the "..": from /usr/bin the second candidate becomes
    // /usr/share/mivelo/webextension/firefox.
    for (const QString &candidate : candidates) {
        if (QFileInfo(QDir(candidate).filePath(QStringLiteral("manifest.json"))).isFile())
            return QDir::cleanPath(candidate);
    }
    return {};
}

void BrowserExtension::refresh()
{
    QList<BrowserStatus> browsers;
    const QString host = hostProgram();
    const QList<NativeHostManifests::Browser> found = NativeHostManifests::foundBrowsers(m_location.environment);
    for (const NativeHostManifests::Browser &browser : found)
        browsers.append({browser, NativeHostManifests::status(browser, host)});

    // No browsers leaves the state unknown, not installed. One entry that is not current decides
    // for all: two current browsers and an outdated one give notInstalled.
    State state = State::unknown;
    if (!browsers.isEmpty()) {
        state = State::installed;
        for (const BrowserStatus &entry : std::as_const(browsers)) {
            if (entry.status != NativeHostManifests::Status::current)
                state = State::notInstalled;
        }
    }

    // The sizes are compared first, which keeps the index valid in both lists. Order counts as
    // well, since entries are compared by position.
    bool browsersDiffer = browsers.size() != m_browsers.size();
    for (qsizetype i = 0; !browsersDiffer && i < browsers.size(); ++i)
        browsersDiffer = browsers[i].browser.id != m_browsers[i].browser.id || browsers[i].status != m_browsers[i].status;
    // Stored before the signal, so that a handler reading browsers() gets the new list. The state
    // follows after it, with its own signal.
    m_browsers = browsers;
    if (browsersDiffer)
        emit browsersChanged();
    if (state != m_state) {
        m_state = state;
        emit stateChanged();
    }
}

// The steps go on past a failed manifest, so one browser that cannot be written to does not keep
// the others from being set up. `error` may be null; it is written only on failure.
bool BrowserExtension::installAndOpen(QString *error)
{
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!m_isBundled)
        return fail(tr("Questa build non contiene il collegamento con il browser."));
    refresh();
    if (m_browsers.isEmpty())
        return fail(tr("Non è stato trovato nessun browser compatibile."));

    const NativeHostManifests::Browser *toOpen = nullptr;
    QStringList failed;
    for (const BrowserStatus &entry : std::as_const(m_browsers)) {
        if (entry.status != NativeHostManifests::Status::current && !toOpen)
            toOpen = &entry.browser;
        if (entry.status == NativeHostManifests::Status::current)
            continue;
        QString reason;
        if (!NativeHostManifests::install(entry.browser, hostProgram(), &reason))
            failed.append(entry.browser.name);
    }
    // A copy, because toOpen points into m_browsers and the refresh() below replaces that list.
    const NativeHostManifests::Browser opened = toOpen ? *toOpen : m_browsers.constFirst().browser;
    refresh();

    const QString program = NativeHostManifests::browserProgram(opened, m_location.environment);
    const bool browserOpened = !program.isEmpty() && m_startProgram(program, {opened.extensionsPage});

    // Checked after the browser was started: the extensions page opens even when some manifests
    // failed, and the failed manifests are reported ahead of a browser that did not open.
    if (!failed.isEmpty())
        return fail(tr("Impossibile installare il collegamento per %1.").arg(failed.join(QStringLiteral(", "))));
    // The link is in place; without the browser the user finishes by hand.
    if (!browserOpened)
        return fail(tr("Il collegamento è installato, ma %1 non si è aperto: apri a mano la pagina %2.")
                        .arg(opened.name, opened.extensionsPage));
    return true;
}

void BrowserExtension::registerWithDesktop()
{
    // The entry holds the absolute path of the share program, which would lead nowhere once a
    // temporary folder is gone.
    if (m_isInTemporaryLocation || m_location.applicationsFolder.isEmpty())
        return;
    const QString share = QDir(m_location.applicationFolder).filePath(shareProgramName);
    const QFileInfo shareInfo(share);
    if (!shareInfo.isFile() || !shareInfo.isExecutable())
        return;

    // Name and comment in the interface's language, and in both languages
    // for a desktop that speaks one of them.
    static const char *const name = QT_TRANSLATE_NOOP("BrowserExtension", "Scarica con Mivelo");
    static const char *const comment =
        QT_TRANSLATE_NOOP("BrowserExtension", "Scarica con Mivelo il video della pagina indicata");
    DesktopEntry entry;
    entry.set(QStringLiteral("Type"), QStringLiteral("Application"));
    // The source texts are Italian, so the [it] keys take them as they are, while the plain keys
    // follow the interface's language.
    entry.set(QStringLiteral("Name"), tr(name));
    entry.set(QStringLiteral("Name[en]"), InterfaceTranslation::english("BrowserExtension", name));
    entry.set(QStringLiteral("Name[it]"), QString::fromUtf8(name));
    entry.set(QStringLiteral("Comment"), tr(comment));
    entry.set(QStringLiteral("Comment[en]"), InterfaceTranslation::english("BrowserExtension", comment));
    entry.set(QStringLiteral("Comment[it]"), QString::fromUtf8(comment));
    entry.setExec(shareInfo.absoluteFilePath(), {}, {QStringLiteral("%U")});
    entry.set(QStringLiteral("Icon"), QStringLiteral("mivelo"));
    entry.set(QStringLiteral("Terminal"), QStringLiteral("false"));
    entry.set(QStringLiteral("NoDisplay"), QStringLiteral("true"));
    entry.set(QStringLiteral("MimeType"),
              QStringLiteral("text/plain;text/uri-list;application/x-mswinurl;"));
    const std::optional<QByteArray> text = entry.text();
    if (!text)
        return;
    const QString path = QDir(m_location.applicationsFolder).filePath(shareDesktopFileName);
    QFile existing(path);
    // Reading one byte more than the text exposes a longer file: for a text of 400 bytes, a file
    // of 500 yields 401 and differs, even if it begins the same.
    if (existing.open(QIODevice::ReadOnly) && existing.read(text->size() + 1) == *text)
        return;
    existing.close();
    entry.write(path);
}

void BrowserExtension::offerIfNeeded()
{
    // Comes before the early return, so the first use is recorded even when no offer can follow.
    Settings::recordFirstUse(m_defaults);
    if (!m_isBundled || m_defaults.boolean(offeredKey))
        return;
    // Each call starts its own timer, so several checks may be pending at once; applyOfferRules()
    // reads the flag again for that reason. With `this` as context, a pending check is dropped
    // when the object is destroyed.
    QTimer::singleShot(m_offerDelay, this, [this] { applyOfferRules(); });
}

// Call it once: each call adds another connection, and with it another check per activation.
void BrowserExtension::offerOnEachActivation()
{
    if (!qGuiApp)
        return;
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            offerIfNeeded();
    });
}

void BrowserExtension::applyOfferRules()
{
    refresh();
    // Finding everything installed uses up the offer, so removing a manifest later does not bring
    // the question.
    if (m_state == State::installed) {
        m_defaults.setBoolean(offeredKey, true);
        return;
    }
    const double now = StoredJson::secondsSinceReferenceDate(QDateTime::currentDateTimeUtc());
    const double stored = m_defaults.real(SettingsKey::firstUse);
    // Without a usable stored time the first use counts as now, so the elapsed time is 0 and the
    // offer waits.
    const double firstUse = stored > 0 ? stored : now;
    if (m_defaults.boolean(offeredKey) || m_state != State::notInstalled)
        return;
    // With a first use at 1,000 s, the offer is possible from 87,400 s on. A missing add-sheet
    // callback does not block it, but a missing main-window callback does. A refusal here leaves
    // the flag unset, so a later activation tries again.
    const bool allowed = now - firstUse >= double(offerAfterFirstUseSeconds) && m_activity.isActive()
        && !(m_isAddSheetRequested && m_isAddSheetRequested()) && !m_updateGate.isClosed()
        && m_isMainWindowInFront && m_isMainWindowInFront();
    if (!allowed)
        return;

    // Stored before anything is shown: the question comes once, whatever
    // the answer and however many checks are under way.
    m_defaults.setBoolean(offeredKey, true);
    const int choice = m_choiceDialog->run(
        tr("Scarica i video anche dal tuo browser"),
        tr("Con l'estensione di Mivelo per Firefox, Chrome e gli altri browser della famiglia Chromium basta un "
           "clic sul pulsante nella barra del browser, o sul menu del clic destro di una pagina, un link o un "
           "video. Te lo proponiamo solo questa volta: puoi installarla quando vuoi da Impostazioni › Generale."),
        {{tr("Installa nel browser"), ChoiceDialog::Choice::Style::prominent},
         {tr("No, grazie"), ChoiceDialog::Choice::Style::secondary}});
    // 0 is the install button, the first in the list; any other result ends the offer for good.
    if (choice != 0)
        return;
    // Asked from a question of its own, the answer comes the same way.
    QString error;
    if (!installAndOpen(&error))
        m_choiceDialog->run(tr("Installa nel browser"), error, {{tr("OK"), ChoiceDialog::Choice::Style::prominent}});
}
