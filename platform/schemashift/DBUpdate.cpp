#include "schemashift/DBUpdate.h"

#include <cerrno>
#include <cstring>

#include "callrecorder/CallRecorder.h"
#include "callrecorder/Injection.h"
#include "tablestore/SQRuda3.h"
#include "viewbroker/DBOperation.h"
#include "vyr/vyr.h"

namespace SchemaShift {

namespace {
std::string BaseName(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
} // namespace

bool CDBUpdate::ImportData(const std::string &strSource, const std::string &strTarget)
{
    CallRecorder::Record("SchemaShift", "CDBUpdate::ImportData",
                         CallRecorder::Quote(BaseName(strSource)) + ", " +
                             CallRecorder::Quote(BaseName(strTarget)));
    m_strLastError.clear();
    // The messages name the database by its own name: the target is a
    // private copy beside the file it is to replace.
    if (Injections().Take("ImportData", nullptr)) {
        m_strLastError = "Failed to update database " + BaseName(strSource) + ".";
        return false;
    }
    switch (TableStore::CSQRuda3Conn::ReadDatabaseHeader(strSource)) {
    case 1:
        break;
    case 0:
        m_strLastError = "The source of database " + BaseName(strSource) + " is not a database.";
        return false;
    default:
        m_strLastError = "The source of database " + BaseName(strSource) + " could not be read (" +
                         std::strerror(errno) + ").";
        return false;
    }
    if (VYR_CopyFilePrivately(strSource.c_str(), strTarget.c_str(), 0) != 0) {
        m_strLastError = "Failed to write database " + BaseName(strSource) + " (" +
                         std::strerror(VYR_GetLastError()) + ").";
        return false;
    }
    return true;
}

CallRecorder::CInjections &CDBUpdate::Injections()
{
    static auto *injections = new CallRecorder::CInjections;
    return *injections;
}

} // namespace SchemaShift
