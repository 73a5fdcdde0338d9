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
    // tables: those the database must hold to be taken as this database.
    explicit CPluginDBOperationImpl(const std::string &strDBName,
                                    const std::vector<std::string> &tables = std::vector<std::string>())
        : m_strDBName(strDBName), m_tables(tables)
    {
    }
    ~CPluginDBOperationImpl() override = default;

    // False unless the path ends with the database name and the file is a
    // sound database holding the tables given.
    bool ImportDB(const QString &strFile) override;
    void GetDBNames(std::vector<std::string> &vecNames) override;

protected:
    QString m_strErrorMsg;

private:
    std::string m_strDBName;
    std::vector<std::string> m_tables;
};

} // namespace talvix
