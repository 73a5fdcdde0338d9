#include "DBCheckImpl.h"

#include <QFileInfo>

#include "DbSchema.h"
#include "schemashift/DBUpdate.h"
#include "tablestore/SQRuda3.h"
#include "zezoz/FileUtil.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

namespace talvix {

namespace {
const char kLogger[] = "talvix.DBOperation";
#define kSource "controller/DBOperation/DBCheckImpl"
#define kSignature "bool talvix::CDBCheckImpl::CheckDBExisted()"

// The program cannot run without these two; a reset removes them, and the
// shipped schemas make them again.
void RestoreWhenMissing(const char *name)
{
    const std::string program = Zezoz::FileUtil::GetCurExeDirUtf8();
    const std::string path = program + name;
    const QFileInfo info(QString::fromUtf8(path.c_str()));
    if (info.exists() || info.isSymLink())
        return;
    std::string error;
    Zezoz::CLog *log = Zezoz::CSingleton<Zezoz::CLog>::Instance();
    if (dbschema::CreateDatabaseFromSchema(program + "schema/" + name + ".sql", path, &error)) {
        log->Warn(kLogger,
                  Zezoz::FormatLogText("The database [%s] was missing and is made from its schema.",
                                       name),
                  ZEZOZ_LOCATION(kSource, kSignature));
    } else {
        log->Error(kLogger,
                   Zezoz::FormatLogText("Failed to make the database [%s] from its schema: %s", name,
                                        error.c_str()),
                   ZEZOZ_LOCATION(kSource, kSignature));
    }
}
} // namespace

bool CDBCheckImpl::CheckDBExisted()
{
    RestoreWhenMissing("Entity");
    RestoreWhenMissing("System");
    for (const char *name : {"Entity", "System", "Local"}) {
        if (!CheckSingleDBExisted(m_strErrorMsg, name))
            return false;
    }
    return true;
}

QString CDBCheckImpl::GetErrorMessage() { return m_strErrorMsg; }

bool CDBCheckImpl::UpdateDB(QString &strError, const std::string &strFirst,
                            const std::string &strSecond)
{
    // Each file must hold its rows on its own: the imported one is copied
    // alone, and a log left beside the one replaced would be read as part of
    // the new file.
    for (const std::string *path : {&strFirst, &strSecond}) {
        if (!TableStore::CSQRuda3Conn::SettleJournal(*path)) {
            strError = QStringLiteral("Failed to settle the journal of database %1.")
                           .arg(QFileInfo(QString::fromUtf8(path->c_str())).fileName());
            return false;
        }
    }
    SchemaShift::CDBUpdate update;
    if (!update.ImportData(strFirst, strSecond)) {
        strError = QString::fromUtf8(update.GetLastErrorMsg().c_str());
        return false;
    }
    return true;
}

} // namespace talvix
