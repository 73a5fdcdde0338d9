#pragma once
// The database check of the start-up: the three database files must exist
// ("Entity" and "System" are made again from the shipped schemas when they
// are missing), and a database is brought up to date through the database
// update library when the check operation asks for it.
#include <string>

#include <QString>

#include "viewbroker/DBOperation.h"

namespace talvix {

class CDBCheckImpl : public ViewBroker::CBaseDBCheckImpl, public ViewBroker::CDBCheckImplHelper
{
public:
    CDBCheckImpl() = default;
    ~CDBCheckImpl() override = default;

    bool CheckDBExisted() override;
    QString GetErrorMessage() override;
    bool UpdateDB(QString &strError, const std::string &strFirst,
                  const std::string &strSecond) override;

private:
    QString m_strErrorMsg;
};

} // namespace talvix
