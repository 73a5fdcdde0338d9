#pragma once
// Where ports get their renderers: the Direct3D and the DirectDraw
// renderer. Tests replace the factory with scripted renderers.
#include "DisplayRender/VideoRenderer.h"

#include <functional>

enum class RendererKind { Direct3D = 1, DirectDraw = 2 };

using RendererFactory = std::function<CVideoRenderer *(RendererKind kind, int portIndex, bool externalMode)>;

// A new renderer owned by the caller, or null.
CVideoRenderer *CreateVideoRenderer(RendererKind kind, int portIndex, bool externalMode);

// Installs a factory (an empty one restores the default); returns the
// previous one.
RendererFactory SetRendererFactory(RendererFactory factory);
