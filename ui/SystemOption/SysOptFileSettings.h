#pragma once
// The "File" section: the folders of recorded video, captured pictures and
// remote configuration files. A new folder the settings would refuse (too
// long), or a video or picture folder that could not hold the program's
// files, is refused before any page saves; a new video or picture folder on
// a disk without room is kept only when the operator says so.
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
    bool CheckValid() override;

private:
    static void ShowStoredPath(Widgetry::CPathComboBox *pBox, const std::string &strPath);
};

} // namespace Talvix
