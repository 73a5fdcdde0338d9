#pragma once
// The "Preview" section's display scale, play performance, hardware
// decoding and live-video overlays.
#include "BaseSysOpt.h"

namespace Talvix {

class CSysOptImage : public CBaseSysOpt
{
    Q_OBJECT

public:
    using CBaseSysOpt::CBaseSysOpt;

    bool LoadConfig() override;
    bool IsModified() override;
    bool SaveConfig(SysOptSaveResult &result) override;
    bool CheckValid() override { return true; }

    // Selects the display scale; nothing is saved.
    void SetDisplayScale(int nIndex);
};

} // namespace Talvix
