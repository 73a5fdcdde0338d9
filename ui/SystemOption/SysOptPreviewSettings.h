#pragma once
// The "Preview" section's capture and download formats and live-view
// switches.
#include "BaseSysOpt.h"

namespace Talvix {

class CSysOptPreviewSettings : public CBaseSysOpt
{
    Q_OBJECT

public:
    using CBaseSysOpt::CBaseSysOpt;

    bool LoadConfig() override;
    bool IsModified() override;
    bool SaveConfig(SysOptSaveResult &result) override;
    bool CheckValid() override { return true; }
};

} // namespace Talvix
