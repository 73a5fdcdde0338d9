#pragma once
// One open dewarp port: its renderer, its own lock, the count of its
// regions and whether its last frame was refused.
#include "DewarpRender/DewarpRenderer.h"
#include "PortSupport/CriticalSection.h"

class CDewarpPort
{
public:
    explicit CDewarpPort(int portIndex) : m_portIndex(portIndex) {}
    ~CDewarpPort() { DestroyRenderer(); }
    CDewarpPort(const CDewarpPort &) = delete;
    CDewarpPort &operator=(const CDewarpPort &) = delete;

    // Releases and deletes the renderer, under the port's lock.
    void DestroyRenderer();

    CDewarpRender *m_renderer = nullptr;
    CCriticalSection m_lock;
    int32_t m_lastInputFailed = 0;
    int32_t m_regionCount = 0;
    int m_portIndex;
};

// For tests: the renderer behind a live handle (null for none).
CDewarpRender *DewarpRendererForTests(uint32_t handle);
