#include "LoginFrameSeam.h"

namespace Talvix {

namespace {
LoginFrameFactory &Factory()
{
    static LoginFrameFactory factory;
    return factory;
}
} // namespace

void SetLoginFrameFactory(const LoginFrameFactory &factory)
{
    Factory() = factory;
}

std::unique_ptr<ILoginFrame> CreateLoginFrame()
{
    return Factory() ? Factory()() : nullptr;
}

} // namespace Talvix
