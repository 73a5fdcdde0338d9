#pragma once
// The database update of the database-update library: brings a database up
// to date from the data of another.
#include <string>

namespace CallRecorder {
class CInjections;
}

namespace SchemaShift {

class CDBUpdate
{
public:
    CDBUpdate() = default;

    // Takes the database strSource (UTF-8 path; an SQLite 3 file) in place
    // of strTarget. strTarget is replaced in one step (mode 0600): it is
    // either the old file or the complete new one.
    bool ImportData(const std::string &strSource, const std::string &strTarget);
    // Why the last ImportData failed (UTF-8); empty after a success.
    std::string GetLastErrorMsg() const { return m_strLastError; }
    // The system's error of the read of strSource that failed the last
    // ImportData; 0 when it failed otherwise (or did not). A source that
    // could not be read is not known to be bad.
    int GetSourceError() const { return m_iSourceError; }

    // Scripted failures of ImportData (operation name "ImportData").
    static CallRecorder::CInjections &Injections();

private:
    std::string m_strLastError;
    int m_iSourceError = 0;
};

} // namespace SchemaShift
