#pragma once
// The UI data controller's database operations: the abstract check, export
// and import that the program implements, the operation objects whose Exec
// drives them, and the importer bases whose protected operations put
// imported files in place.
//
// Where imported files go: every importer copies into "maintain/" of the
// program folder (replacing a file of the same name). Within an import
// operation (CDBImportOperation::Exec) the copies are first made in a private
// staging folder and moved into "maintain/" only when the whole import
// succeeded; a failed import leaves "maintain/" as it was. The configuration
// upgrade of the next start takes over the configuration files; the check
// operation of the next start takes over the databases (with the files that
// go with them, in "maintain/dbfiles/") as one set, and the pictures.
#include <string>
#include <vector>

#include <QString>

namespace CallRecorder {
class CInjections;
}

namespace ViewBroker {

// Scripted failures of the operations below, by operation name
// ("CheckSingleDBExisted", "ImportSingleDB2x", "ImportSingleProfile2x",
// "ImportDirFile2x", "ImportDBFile2x"): the next calls answer false; and of
// the takeover at start ("TakeOver"): the next file is not put in place.
CallRecorder::CInjections &DBOperationInjections();

class CBaseDBCheckImpl
{
public:
    virtual ~CBaseDBCheckImpl() = default;
    virtual bool CheckDBExisted() = 0;
    virtual QString GetErrorMessage() = 0;
};

class CBaseDBExportImpl
{
public:
    virtual ~CBaseDBExportImpl() = default;
    virtual void SetFilePath(const QString &strFilePath) = 0;
    virtual bool Export() = 0;
    virtual QString GetErrorMessage() = 0;
};

class CBaseDBImportImpl
{
public:
    virtual ~CBaseDBImportImpl() = default;
    virtual void SetFilePath(const QString &strFilePath) = 0;
    virtual bool Import() = 0;
    virtual QString GetErrorMessage() = 0;
};

class CDBCheckImplHelper
{
public:
    virtual ~CDBCheckImplHelper() = default;
    // Brings the database `strSecond` up to date from `strFirst` (both
    // UTF-8 paths). The check operation calls it for each database an
    // import left in "maintain/" (strFirst, named as the database), with a
    // path beside the file it replaces as strSecond.
    virtual bool UpdateDB(QString &strError, const std::string &strFirst,
                          const std::string &strSecond) = 0;

protected:
    // True when program folder + name is a file; otherwise false with a
    // message in strError.
    bool CheckSingleDBExisted(QString &strError, const std::string &strDBName);
};

class CDBImportImplHelper
{
protected:
    // Takes the database file at strFilePath as the database strDBName: it
    // must be an SQLite 3 file that passes the quick check and holds every
    // table of tables; it is copied to "maintain/" + strDBName (mode 0600).
    // strDBName must be a plain file name.
    bool ImportSingleDB2x(QString &strError, const QString &strFilePath, const QString &strDBName);
    bool ImportSingleDB2x(QString &strError, const QString &strFilePath, const QString &strDBName,
                          const std::vector<std::string> &tables);
    // Takes a file that belongs with an imported database (the key its rows
    // are sealed with) as strFileName of the program folder: it is copied to
    // "maintain/dbfiles/" + strFileName (mode 0600) and taken over in one
    // set with the databases. A link is refused.
    bool ImportDBFile2x(QString &strError, const QString &strFilePath, const QString &strFileName);
};

class CProfileImportImplHelper
{
protected:
    // Copies the configuration file to "maintain/" + strProfileName (mode 0600).
    bool ImportSingleProfile2x(QString &strError, const QString &strFilePath,
                               const QString &strProfileName);
};

class CDirFileImportImplHelper
{
protected:
    // Copies the file to "maintain/" + strDirName + "/" + its file name
    // (mode 0600). strDirName must be a plain folder name.
    bool ImportDirFile2x(QString &strError, const QString &strFilePath, const QString &strDirName);
};

class CDBBaseOperation
{
public:
    virtual ~CDBBaseOperation() = default;
    // 0 on success. Otherwise non-zero, and the controller's error
    // information (CPublicClientController::GetErrorInfo) says why.
    int Exec();

protected:
    virtual bool Run(QString &strError) = 0;
    virtual const char *Name() const = 0;
};

// The operation objects do not own the implementation they are given; it
// must outlive them.
class CDBCheckOperation : public CDBBaseOperation
{
public:
    explicit CDBCheckOperation(CBaseDBCheckImpl *pImpl) : m_pImpl(pImpl) {}

    // Why the databases an import left could not be taken over at the last
    // Exec; empty when they were, or when there were none.
    QString GetTakeOverError() const { return m_strTakeOverError; }

protected:
    // What a takeover cut off (by a crash) replaced is put back first, and
    // staging folders of an import that was cut off are removed. Then the
    // existence check; then the databases an import left in "maintain/"
    // (with the files in "maintain/dbfiles/") are taken over as one set:
    // each is copied beside the file it replaces (databases through
    // UpdateDB), and only when every copy succeeded are they all put in
    // place; the replaced files are kept until the new databases opened and
    // are put back when one does not. A set that cannot be taken over leaves
    // the files in use and "maintain/" as they were, is tried again at the
    // next start and is no failure of the check (GetTakeOverError says why).
    // The pictures are taken over after it and their copies removed.
    bool Run(QString &strError) override;
    const char *Name() const override { return "CDBCheckOperation"; }

private:
    CBaseDBCheckImpl *m_pImpl;
    QString m_strTakeOverError;
};

class CDBExportOperation : public CDBBaseOperation
{
public:
    explicit CDBExportOperation(CBaseDBExportImpl *pImpl) : m_pImpl(pImpl) {}
    void SetExportedFile(const QString &strFile) { m_strFile = strFile; }

protected:
    bool Run(QString &strError) override;
    const char *Name() const override { return "CDBExportOperation"; }

private:
    CBaseDBExportImpl *m_pImpl;
    QString m_strFile;
};

class CDBImportOperation : public CDBBaseOperation
{
public:
    explicit CDBImportOperation(CBaseDBImportImpl *pImpl) : m_pImpl(pImpl) {}
    void SetImportedFile(const QString &strFile) { m_strFile = strFile; }

protected:
    bool Run(QString &strError) override;
    const char *Name() const override { return "CDBImportOperation"; }

private:
    CBaseDBImportImpl *m_pImpl;
    QString m_strFile;
};

// True when the file begins with the SQLite 3 header.
bool IsSQLiteFile(const std::string &strPath);

// Copies strFrom to strTo through a private temporary file beside strTo
// (mode 0600) that is renamed into place: strTo is either the old file or
// the complete copy. A link at strTo is replaced, never followed.
bool CopyFilePrivately(const std::string &strFrom, const std::string &strTo);

} // namespace ViewBroker
