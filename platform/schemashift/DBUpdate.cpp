#include "schemashift/DBUpdate.h"

#include "callrecorder/CallRecorder.h"
#include "callrecorder/Injection.h"
#include "viewbroker/DBOperation.h"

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
    if (!ViewBroker::IsSQLiteFile(strSource)) {
        m_strLastError = "The source of database " + BaseName(strSource) + " is not a database.";
        return false;
    }
    if (!ViewBroker::CopyFilePrivately(strSource, strTarget)) {
        m_strLastError = "Failed to write database " + BaseName(strSource) + ".";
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
