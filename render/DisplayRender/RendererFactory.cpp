/*
 * Creates renderers through a replaceable factory, falling back to the built-in Direct3D and
 * DirectDraw classes when none is installed.
 */
#include "DisplayRender/RendererFactory.h"

#include "DisplayRender/D3DRenderer.h"
#include "DisplayRender/DDrawRenderer.h"

#include <memory>
#include <mutex>
#include <new>

namespace {

CVideoRenderer *DefaultFactory(RendererKind kind, int portIndex, bool externalMode)
{
    // Every kind other than Direct3D gets the DirectDraw renderer, which takes no external mode. A
    // failed allocation gives null, not an exception.
    if (kind == RendererKind::Direct3D)
        return new (std::nothrow) CD3DRenderer(portIndex, externalMode);
    return new (std::nothrow) CDDrawRenderer(portIndex);
}

std::mutex g_mutex;
std::shared_ptr<const RendererFactory> g_factory;

} // namespace

CVideoRenderer *CreateVideoRenderer(RendererKind kind, int portIndex, bool externalMode)
{
    // The copied pointer keeps the factory alive while it runs outside the lock, even if another
    // thread replaces it meanwhile.
    std::shared_ptr<const RendererFactory> factory;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        factory = g_factory;
    }
    if (factory && *factory)
        return (*factory)(kind, portIndex, externalMode);
    return DefaultFactory(kind, portIndex, externalMode);
}

RendererFactory SetRendererFactory(RendererFactory factory)
{
    auto next = factory ? std::make_shared<const RendererFactory>(std::move(factory)) : nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    RendererFactory previous = g_factory ? *g_factory : RendererFactory();
    g_factory = std::move(next);
    return previous;
}
