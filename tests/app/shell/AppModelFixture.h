#pragma once

// The collaborators of an application model on a queue of the queue tests,
// and the members the tests of the shell's models share.

#include "app/shell/AppModel.h"
#include "app/updates/UpdateGate.h"
#include "base/ChoiceDialog.h"
#include "queue/QueueFixture.h"
#include "queue/ScriptedDialog.h"
#include "support/QuietUpkeep.h"
#include "support/RecordingWindows.h"
#include "tools/ComponentCheck.h"

#include <QStringList>

#include <memory>

namespace AppTest {

// The queue's defaults, engine, analysis and downloads (make() the queue
// first), with the test's own tool upkeep, update gate and windows; no
// questions and no component check unless the test gives them.
inline AppModel::Collaborators collaborators(QueueTest::Queue &q, ToolUpkeep &tools, UpdateGate &gate,
                                             WindowActions &windows, ChoiceDialog &dialog = ChoiceDialog::none(),
                                             ComponentCheck &check = ComponentCheck::none())
{
    return {.defaults = *q.defaults,
            .engine = *q.engine,
            .extraction = *q.extraction,
            .downloads = *q.manager,
            .tools = tools,
            .updateGate = gate,
            .componentCheck = check,
            .windows = windows,
            .choiceDialog = dialog};
}

// What a test of the shell's models works on: a queue of the queue tests, an
// update gate (open until closeGate()), windows that record what they are
// asked, and the application model on them. A test class derives from it
// (after QObject) and makes the members in its init().
struct ModelFixture
{
    std::unique_ptr<QueueTest::Queue> q;
    std::unique_ptr<UpdateGate> m_gate;
    std::unique_ptr<TestSupport::RecordingWindows> m_windows;
    std::unique_ptr<AppModel> m_model;

    // A required update, which this build is too old for.
    void closeGate()
    {
        UpdateGate::Required required;
        required.latestVersion = QStringLiteral("2.0");
        required.latestBuild = 200;
        required.minimumBuild = 150;
        m_gate->setRequired(required);
    }

    // The addresses of the queue's items, as they were given.
    QStringList listed() const
    {
        QStringList texts;
        for (const DownloadItem *item : q->manager->items())
            texts << item->sourceURL().text();
        return texts;
    }
};

// The same with a tool upkeep that does nothing and a dialog that answers as
// scripted: makeQueue(), then makeModel().
struct QuietModelFixture : ModelFixture
{
    TestSupport::QuietUpkeep m_upkeep;
    std::unique_ptr<QueueTest::ScriptedDialog> m_dialog;

    // The queue (made), the gate, the windows and the dialog.
    void makeQueue()
    {
        q = std::make_unique<QueueTest::Queue>();
        q->make();
        m_gate = std::make_unique<UpdateGate>();
        m_windows = std::make_unique<TestSupport::RecordingWindows>();
        m_dialog = std::make_unique<QueueTest::ScriptedDialog>();
    }
    // The model keeps the addresses waiting for the add sheet in `store`
    // (none: in memory).
    void makeModel(const QString &store = QString())
    {
        AppModel::Collaborators made = collaborators(*q, m_upkeep, *m_gate, *m_windows, *m_dialog);
        made.waitingStore = store;
        m_model = std::make_unique<AppModel>(made);
    }
};

} // namespace AppTest
