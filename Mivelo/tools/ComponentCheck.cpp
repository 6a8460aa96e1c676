#include "tools/ComponentCheck.h"

namespace {

class NoComponentCheck final : public ComponentCheck
{
public:
    void runIfNeeded() override {}
};

} // namespace

ComponentCheck::~ComponentCheck() = default;

ComponentCheck &ComponentCheck::none()
{
    static NoComponentCheck check;
    return check;
}
