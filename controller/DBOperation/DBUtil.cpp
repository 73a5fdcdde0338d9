/*
 * Guards the files the client keeps on disk: it limits path lengths, tells which tables a database
 * must hold, lists configuration files unfit for an archive and removes databases for a reset. The
 * functions share no state; the table list feeds the soundness check, so both go by the same
 * database names. Answers go back to the caller, while a path too long and a failed removal are
 * logged as well.
 */
#include "DBUtil.h"

#include <QFile>
#include <QFileInfo>

#include "tablestore/SQRuda3.h"
#include "viewbroker/DBOperation.h"
#include "zezoz/Error.h"
#include "zezoz/FileUtil.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

namespace talvix {

namespace {
const char kLogger[] = "talvix.DBOperation";
#define kSource "controller/DBOperation/DBUtil"
const size_t kMaxPathBytes = 260;
} // namespace

bool IsFilePathValid(const std::string &path)
{
    // The limit counts bytes, not characters: 100 characters of three UTF-8 bytes each make 300
    // and are refused, while exactly 260 bytes pass.
    if (path.size() <= kMaxPathBytes)
        return true;
    Zezoz::Error::SetLastError(Zezoz::Error::kModuleProgram, kFilePathTooLong);
    Zezoz::CSingleton<Zezoz::CLog>::Instance()->Info(
        kLogger, Zezoz::FormatLogText("The file path is too long. The file path is [%s].", path.c_str()),
        ZEZOZ_LOCATION(kSource, "bool IsFilePathValid(const std::string &)"));
    return false;
}

std::vector<std::string> TablesOfDatabase(const std::string &name)
{
    if (name == "Entity")
        return {"Camera", "Grouping", "ViewInfo", "CustomSplit"};
    if (name == "System")
        return {"System", "Toolbar", "ClientPassword"};
    if (name == "Local")
        return {"PictureFile", "VideoFile"};
    return {};
}

bool IsSoundDatabase(const std::string &path, const std::string &name, std::string &strWhy)
{
    // For a name not listed above the table list is empty, so no table is asked for.
    return TableStore::CSQRuda3Conn::CheckDatabase(path, TablesOfDatabase(name), &strWhy);
}

std::vector<UnusableConfigurationFile> UnusableConfigurationFiles(const QString &folder)
{
    std::vector<UnusableConfigurationFile> unusable;
    for (const char *name : {"Setup.xml", "DESetup.xml", "CustomWidgetLayout.xml"}) {
        // The name is appended as it is, so folder must end with a separator: "a/b" would give
        // "a/bSetup.xml".
        const QString path = folder + QLatin1String(name);
        QString why;
        // A file that does not exist is not listed: absent is not the same as unusable.
        if (QFileInfo::exists(path) && !ViewBroker::CheckConfigurationFile(path, QLatin1String(name), why))
            unusable.push_back(UnusableConfigurationFile{QLatin1String(name), why});
    }
    return unusable;
}

bool CDBUtil::RevertDefaultDB(QString &)
{
    const QString program = QString::fromUtf8(Zezoz::FileUtil::GetCurExeDirUtf8().c_str());
    bool result = true;
    for (const char *name : {"Entity", "System"}) {
        // The journals beside a database go first: left behind, they would
        // be read as part of the database made again in its place.
        for (const char *suffix : {"-wal", "-shm", "-journal", ""}) {
            const QString path = program + QLatin1String(name) + QLatin1String(suffix);
            const QFileInfo info(path);
            // exists() follows links and is false for a link whose target is gone; isSymLink()
            // catches that one, so it is removed too.
            if (!info.exists() && !info.isSymLink())
                continue;
            if (!QFile::remove(path)) {
                Zezoz::CSingleton<Zezoz::CLog>::Instance()->Warn(
                    kLogger,
                    Zezoz::FormatLogText("RevertDefaultDB, Failed to remove file error, file: %s",
                                         path.toUtf8().constData()),
                    ZEZOZ_LOCATION(kSource,
                                   "static bool talvix::CDBUtil::RevertDefaultDB(QString &)"));
                result = false;
                // Leaves only the suffix loop. If "Entity-wal" cannot be removed, "Entity" itself,
                // last in the list, is not reached, but "System" still gets its turn.
                break;
            }
        }
    }
    return result;
}

} // namespace talvix
