#pragma once
// The program-wide lock state of the full-screen lock: 1 while the software
// is unlocked (the first state), 0 while it is locked; and the screen the
// lock bar was on when it locked. Locking pushes the lock cursor, any other
// state pops one override cursor, so callers pair their calls. GUI thread.
#include <cstdint>

#include "widgetry/UiSingleton.h"

namespace Talvix {

class CTalvixApplicationManager : public Widgetry::CUiSingleton<CTalvixApplicationManager>
{
    friend class Widgetry::CUiSingleton<CTalvixApplicationManager>;

public:
    void SetUnlocked(const int32_t &nUnlocked);
    int32_t IsUnlocked() const { return m_nUnlocked; }
    void SetLockScreen(int32_t nScreen) { m_nLockScreen = nScreen; }
    int32_t GetLockScreen() const { return m_nLockScreen; }

private:
    CTalvixApplicationManager() = default;

    int32_t m_nUnlocked = 1;
    int32_t m_nLockScreen = 0;
};

} // namespace Talvix
