#include "tools/StartupComponentCheck.h"

#include "base/AsyncTask.h"
#include "base/ChoiceDialog.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "tools/ComponentInstaller.h"
#include "tools/EngineManager.h"

#include <QPointer>

StartupComponentCheck::StartupComponentCheck(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_engine(collaborators.engine)
    , m_defaults(collaborators.defaults)
    , m_dialog(std::move(collaborators.dialog))
    , m_updateRequired(std::move(collaborators.updateRequired))
{
}

StartupComponentCheck::~StartupComponentCheck() = default;

void StartupComponentCheck::runIfNeeded()
{
    if (m_defaults.boolean(SettingsKey::componentCheckDone) || m_running)
        return;
    if (m_updateRequired && m_updateRequired())
        return;
    m_running = true;
    Async::detach(run(), "start-up component check");
}

QCoro::Task<void> StartupComponentCheck::run()
{
    QPointer<StartupComponentCheck> self(this);
    QPointer<EngineManager> engine(&m_engine);
    m_running = true;

    QCoro::Task<void> waiting = m_engine.waitUntilIdle();
    co_await std::move(waiting);
    if (!self || !engine)
        co_return;
    QCoro::Task<bool> looking = m_engine.fetchLatestVersion();
    co_await std::move(looking);
    if (!self || !engine)
        co_return;
    QCoro::Task<void> checking = m_engine.checkComponentUpdates();
    co_await std::move(checking);
    if (!self || !engine)
        co_return;

    std::optional<QString> installed[2];
    for (ManagedComponent component : allCases<ManagedComponent>()) {
        if (!m_engine.usesManagedCopy(component))
            continue;
        QCoro::Task<std::optional<QString>> reading =
            ComponentInstaller::installedVersion(ComponentInstaller::managedURL(component));
        installed[int(component)] = co_await std::move(reading);
        if (!self || !engine)
            co_return;
    }

    const QList<Issue> issues =
        makeIssues(engineProblem(m_engine), problem(m_engine, ManagedComponent::ffmpeg, installed[int(ManagedComponent::ffmpeg)]),
                   problem(m_engine, ManagedComponent::deno, installed[int(ManagedComponent::deno)]));

    if (!(m_updateRequired && m_updateRequired())) {
        m_defaults.setBoolean(SettingsKey::componentCheckDone, true);
        if (!issues.isEmpty()) {
            try {
                QCoro::Task<void> pausing = Async::sleep(m_dialogDelay);
                co_await std::move(pausing);
            } catch (const CancellationError &) {
            }
            if (!self)
                co_return;
            presentDialog(issues);
        }
    }
    if (!self)
        co_return;
    m_running = false;
    emit finished();
}

void StartupComponentCheck::presentDialog(const QList<Issue> &issues)
{
    if (issues.isEmpty() || !m_dialog)
        return;
    const int answer = m_dialog().run(dialogTitle(), message(issues), choices());
    if (answer != 0)
        return;
    if (m_showProgress)
        m_showProgress();
    Async::detach(update(issues), "component updates of the start-up check");
}

QCoro::Task<void> StartupComponentCheck::update(QList<Issue> issues)
{
    QPointer<EngineManager> engine(&m_engine);
    for (const Issue &issue : std::as_const(issues)) {
        if (!engine)
            co_return;
        switch (issue.part) {
        case Part::engine: {
            QCoro::Task<void> installing = engine->installYTDLP();
            co_await std::move(installing);
            break;
        }
        case Part::media: {
            QCoro::Task<void> installing = engine->install(ManagedComponent::ffmpeg);
            co_await std::move(installing);
            break;
        }
        case Part::youtube: {
            QCoro::Task<void> installing = engine->install(ManagedComponent::deno);
            co_await std::move(installing);
            break;
        }
        }
    }
}
