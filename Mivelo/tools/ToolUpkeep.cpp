/*
 * Forwards each upkeep call to the engine manager's method of the same name through an adapter
 * private to this code, so callers hold just the interface. The adapter chooses nothing but the
 * false passed to refresh().
 */
#include "tools/ToolUpkeep.h"

#include "tools/EngineManager.h"

namespace {

class EngineUpkeep final : public ToolUpkeep
{
public:
    explicit EngineUpkeep(EngineManager &engine) : m_engine(engine) {}

    QCoro::Task<void> refresh() override { return m_engine.refresh(false); }
    QCoro::Task<void> prepareAtLaunch() override { return m_engine.prepareAtLaunch(); }
    QCoro::Task<void> autoUpdateIfDue() override { return m_engine.autoUpdateIfDue(); }

private:
    EngineManager &m_engine;
};

} // namespace

ToolUpkeep::~ToolUpkeep() = default;

std::unique_ptr<ToolUpkeep> ToolUpkeep::standard(EngineManager &engine)
{
    return std::make_unique<EngineUpkeep>(engine);
}
