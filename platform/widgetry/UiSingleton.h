#pragma once
// One instance per class for the whole UI, made on first use and destroyed
// at exit.

namespace Widgetry {

template <class T>
class CUiSingleton
{
public:
    static T *Instance()
    {
        static T instance; // made once, thread-safe
        return &instance;
    }

    CUiSingleton() = delete;
};

} // namespace Widgetry
