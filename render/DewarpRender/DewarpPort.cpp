/*
 * Tears down a port's renderer; a second call finds nothing left.
 */
#include "DewarpRender/DewarpPort.h"

void CDewarpPort::DestroyRenderer()
{
    CAutoLock lock(&m_lock);
    if (!m_renderer)
        return;
    m_renderer->Release();
    delete m_renderer;
    m_renderer = nullptr;
}
