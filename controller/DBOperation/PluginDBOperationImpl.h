#pragma once
// The database operation of a component that owns one database file: it
// names the file and imports it from an unpacked configuration archive.
#include <string>
#include <vector>

#include <QString>

#include "PluginInterface.h"
#include "viewbroker/DBOperation.h"

namespace talvix {

class CPluginDBOperationImpl : public IAbstractDBOperation, public ViewBroker::CDBImportImplHelper
{
public:
    explicit CPluginDBOperationImpl(const std::string &strDBName) : m_strDBName(strDBName) {}
    ~CPluginDBOperationImpl() override = default;

    // False unless the path ends with the database name.
    bool ImportDB(const QString &strFile) override;
    void GetDBNames(std::vector<std::string> &vecNames) override;

private:
    QString m_strErrorMsg;
    std::string m_strDBName;
};

} // namespace talvix
