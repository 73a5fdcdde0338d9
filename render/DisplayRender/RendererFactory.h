#pragma once
// Where ports get their renderers. The Direct3D and DirectDraw renderers
// plug in here; until they exist the default factory makes none, so a port
// takes the path of a renderer that cannot be created. Tests replace the
// factory with scripted renderers.
#include "DisplayRender/VideoRenderer.h"

#include <functional>

enum class RendererKind { Direct3D = 1, DirectDraw = 2 };

using RendererFactory = std::function<CVideoRenderer *(RendererKind kind, int portIndex, bool externalMode)>;

// A new renderer owned by the caller, or null.
CVideoRenderer *CreateVideoRenderer(RendererKind kind, int portIndex, bool externalMode);

// Installs a factory (an empty one restores the default); returns the
// previous one.
RendererFactory SetRendererFactory(RendererFactory factory);

// The device of a caller's Direct3D surface, without keeping a reference;
// null when it has none. Supplied by the Direct3D stand-in; until then null.
using SurfaceDeviceQuery = IDirect3DDevice9 *(*)(IDirect3DSurface9 *surface);
IDirect3DDevice9 *QuerySurfaceDevice(IDirect3DSurface9 *surface);
SurfaceDeviceQuery SetSurfaceDeviceQuery(SurfaceDeviceQuery query);
