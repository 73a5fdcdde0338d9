/*
 * Gives the option pages one way to reach the stored settings and one way to report a failed
 * write.
 */
#include "BaseSysOpt.h"

#include "ManagerSeam.h"
#include "SystemConfig.h"
#include "ToolbarConfig.h"

namespace Talvix {

talvix::CSystemConfig *CBaseSysOpt::Settings()
{
    // Null also when the object is of another type, so callers must test it.
    return dynamic_cast<talvix::CSystemConfig *>(talvix::ManagerSeam::GetSystemConfig());
}

talvix::CToolbarConfig *CBaseSysOpt::ToolbarSettings()
{
    return dynamic_cast<talvix::CToolbarConfig *>(talvix::ManagerSeam::GetToolbarConfig());
}

QString CBaseSysOpt::FailureText(const QString &strErrorText)
{
    return tr("Save failed.") + strErrorText;
}

QString CBaseSysOpt::WriteFailureText()
{
    // The leading space is needed because FailureText joins without one.
    return QLatin1Char(' ') + tr("The settings could not be written.");
}

bool CBaseSysOpt::ReportWriteFailure(SysOptSaveResult &result)
{
    result.status = -1;
    m_strErrorText = WriteFailureText();
    return false;
}

} // namespace Talvix
