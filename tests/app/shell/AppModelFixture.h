#pragma once

// The collaborators of an application model on a queue of the queue tests.

#include "app/shell/AppModel.h"
#include "base/ChoiceDialog.h"
#include "queue/QueueFixture.h"
#include "tools/ComponentCheck.h"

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

} // namespace AppTest
