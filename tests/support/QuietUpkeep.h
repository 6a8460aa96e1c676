#pragma once

#include "tools/ToolUpkeep.h"

namespace TestSupport {

// The upkeep of the tools for a test that is not about them: every step
// does nothing and is done at once.
class QuietUpkeep final : public ToolUpkeep
{
public:
    QCoro::Task<void> refresh() override { co_return; }
    QCoro::Task<void> prepareAtLaunch() override { co_return; }
    QCoro::Task<void> autoUpdateIfDue() override { co_return; }
};

} // namespace TestSupport
