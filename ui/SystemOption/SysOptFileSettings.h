#pragma once
// The "File" section: the folders of recorded video, captured pictures and
// remote configuration files. A new video or picture folder on a disk
// without room is kept only when the operator says so; a folder the
// settings refuse (too long) is not taken.
#include "BaseSysOpt.h"

namespace Widgetry {
class CPathComboBox;
}

namespace Talvix {

class CSysOptFileSettings : public CBaseSysOpt
{
    Q_OBJECT

public:
    using CBaseSysOpt::CBaseSysOpt;

    bool LoadConfig() override;
    bool IsModified() override;
    bool SaveConfig(SysOptSaveResult &result) override;
    bool CheckValid() override { return true; }

private:
    static void ShowStoredPath(Widgetry::CPathComboBox *pBox, const std::string &strPath);
};

} // namespace Talvix
