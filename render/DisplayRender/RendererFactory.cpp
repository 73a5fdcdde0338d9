#include "DisplayRender/RendererFactory.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace {

CVideoRenderer *DefaultFactory(RendererKind /*kind*/, int /*portIndex*/, bool /*externalMode*/)
{
    return nullptr; // the Direct3D and DirectDraw renderers are not built in yet
}

IDirect3DDevice9 *NoSurfaceDevice(IDirect3DSurface9 * /*surface*/)
{
    return nullptr;
}

std::mutex g_mutex;
std::shared_ptr<const RendererFactory> g_factory;
std::atomic<SurfaceDeviceQuery> g_surfaceQuery{&NoSurfaceDevice};

} // namespace

CVideoRenderer *CreateVideoRenderer(RendererKind kind, int portIndex, bool externalMode)
{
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

IDirect3DDevice9 *QuerySurfaceDevice(IDirect3DSurface9 *surface)
{
    return surface ? g_surfaceQuery.load()(surface) : nullptr;
}

SurfaceDeviceQuery SetSurfaceDeviceQuery(SurfaceDeviceQuery query)
{
    return g_surfaceQuery.exchange(query ? query : &NoSurfaceDevice);
}
