/*
 * Accepts an unpacked file as the component's one database if the path ends with its name, and
 * reports that name to callers.
 */
#include "PluginDBOperationImpl.h"

namespace talvix {

bool CPluginDBOperationImpl::ImportDB(const QString &strFile)
{
    const QString name = QString::fromUtf8(m_strDBName.c_str());
    // Every path ends with an empty name, so that case is refused first.
    if (name.isEmpty() || !strFile.endsWith(name))
        return false;
    return ImportSingleDB2x(m_strErrorMsg, strFile, name, m_tables);
}

void CPluginDBOperationImpl::GetDBNames(std::vector<std::string> &vecNames)
{
    vecNames.clear();
    vecNames.push_back(m_strDBName);
}

} // namespace talvix
