#include "schemashift/DBUpdate.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "callrecorder/CallRecorder.h"
#include "callrecorder/Injection.h"
#include "tablestore/SQRuda3.h"
#include "viewbroker/DBOperation.h"
#include "viewbroker/ProgramPlace.h"
#include "vyr/vyr.h"

namespace SchemaShift {

namespace {
const char kSqliteHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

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
    m_iSourceError = 0;
    // The messages name the database by its own name: the target is a
    // private copy beside the file it is to replace.
    if (Injections().Take("ImportData", nullptr)) {
        m_strLastError = "Failed to update database " + BaseName(strSource) + ".";
        return false;
    }
    // The source is read once, by the program folder's one reader: a read
    // that fails is the source's, told apart from a write of the target.
    std::string data;
    int error = 0;
    const ViewBroker::WorkingRead read = ViewBroker::ReadProgramFile(
        AT_FDCWD, strSource.c_str(), ViewBroker::FileLink::kNoLink, ViewBroker::kWholeFile,
        [&data](const char *piece, size_t size) { data.append(piece, size); }, error);
    if (read == ViewBroker::WorkingRead::kUnreadable || read == ViewBroker::WorkingRead::kMissing) {
        if (read == ViewBroker::WorkingRead::kUnreadable)
            m_iSourceError = error;
        m_strLastError = "The source of database " + BaseName(strSource) + " could not be read (" +
                         std::strerror(error) + ").";
        return false;
    }
    if (read != ViewBroker::WorkingRead::kRead || data.size() < sizeof kSqliteHeader ||
        std::memcmp(data.data(), kSqliteHeader, sizeof kSqliteHeader) != 0) {
        m_strLastError = "The source of database " + BaseName(strSource) + " is not a database.";
        return false;
    }
    if (VYR_WritePrivateFile(strTarget.c_str(), data.data(), data.size(), 0) != 0) {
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
