#pragma once
// Import of a configuration archive (also those of the older 2.x clients):
// each file goes to the client's own importers or to the plug-in that
// registered its database name. It runs within an import operation
// (ViewBroker's CDBImportOperation), whose private folder under "maintain/"
// the archive is unpacked into, and only entries of known names are taken.
// An archive is taken whole or refused before anything of it is taken: an
// entry that is a link is refused; "Entity", "Device" and the device
// plug-in's key are all there or none of them; each configuration file is
// what the program reads under its name. Each database must pass the quick
// check and hold the tables of its name (a plug-in's through the plug-in);
// a refusal names the file in the message.
#include <functional>
#include <map>
#include <string>

#include <QString>

#include "PluginInterface.h"
#include "viewbroker/DBOperation.h"

namespace talvix {

typedef std::map<std::string, IAbstractDBOperation *> DBOperationMap;
typedef std::function<void(DBOperationMap &)> DBOperationMapGetter;

// Where the import finds the plug-ins' database operations: the plug-in
// manager's map, unless a getter was set here (tests); an empty getter
// returns to the plug-in manager.
void SetDBOperationMapGetter(const DBOperationMapGetter &getter);

class CDBImportImpl : public ViewBroker::CBaseDBImportImpl,
                      public ViewBroker::CDBImportImplHelper,
                      public ViewBroker::CProfileImportImplHelper,
                      public ViewBroker::CDirFileImportImplHelper
{
public:
    CDBImportImpl() = default;
    ~CDBImportImpl() override = default;

    void SetFilePath(const QString &strFilePath) override;
    bool Import() override;
    QString GetErrorMessage() override;

    // Copies the file to "maintain/StorageSvr.db" of the program folder,
    // replacing an older copy.
    bool ReplaceStorageDB(const QString &strFile);

private:
    // 1 imported, 0 failed (why in strError, when an importer said), -1 not
    // a database this client knows.
    int ImportSingleFile(const QString &strFilePath, QString &strError);

    QString m_strFilePath;
    QString m_strErrorMsg;
};

} // namespace talvix
