#pragma once
// Releasing the COM-shaped objects the renderers hold.

template <class T>
void ReleaseAndClear(T *&object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}
