#pragma once
// The UI data controller's database operations: the abstract check, export
// and import that the program implements, the operation objects whose Exec
// drives them, and the importer bases whose protected operations put
// imported files in place.
//
// Where imported files go: the importers copy only within an import
// operation (CDBImportOperation::Exec), into a private staging folder under
// "maintain/" of the program folder. When the whole import succeeded the
// staged set becomes the pending import ("maintain/import/", with a list of
// its files and their checksums) in one step, replacing an earlier pending
// import whole; a failed import leaves "maintain/" as it was. Where
// "maintain" or "maintain/import" is not the program's own (a link, a file,
// a folder of someone else's) the import is refused naming it before
// anything is read or staged. The check
// operation of the next start takes the pending import over as one set (the
// databases, the files that go with them, and the configuration files and
// pictures, which go to "maintain/" for the configuration step).
#include <string>
#include <vector>

#include <QString>

#include "viewbroker/DBOperationNames.h"

namespace ViewBroker {

// An import's private staging folder in "maintain/" is this prefix and six
// characters (mkdtemp); the start's clean-up removes one a kill left.
constexpr char kImportStagingPrefix[] = ".import-";

// The folder (ending in '/') the running import operation of this thread
// unpacks its archive into; empty outside an import operation.
std::string ImportUnpackFolder();
// Why the last importer on this thread refused its file: a plug-in's
// ImportDB answers a bool only, so its refusal is told here (the importer
// bases below note theirs; a plug-in notes a refusal of its own).
QString LastImportRefusal();
void NoteImportRefusal(const QString &strWhy);
// What the running import operation of this thread has taken so far: a
// database by its name ("Entity"), a file that goes with the databases by
// its name ("DevicePlugin.key").
bool ImportHoldsDatabase(const QString &strName);
bool ImportHoldsDBFile(const QString &strName);

// Whether the file at strPath is what the program reads as the
// configuration file strName: "Setup.xml" a client configuration (root
// ClientConfig), "DESetup.xml" a whole data-encryption set-up,
// "CustomWidgetLayout.xml" well-formed XML of root Config. False, with why
// in strWhy, otherwise and for any other name.
bool CheckConfigurationFile(const QString &strPath, const QString &strName, QString &strWhy);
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
    // UTF-8 paths). The check operation calls it for each database of the
    // pending import (strFirst, named as the database), with a path beside
    // the file it replaces as strSecond.
    virtual bool UpdateDB(QString &strError, const std::string &strFirst,
                          const std::string &strSecond) = 0;

    // Why the last UpdateDB that failed could not read its database (as
    // CheckTakenDB told it), and forgets it; empty when it failed otherwise.
    // UpdateDB answers a bool and a text only: this tells the takeover that
    // nothing is known against the import, which then waits for a start
    // that can read it rather than being set aside.
    QString TakeUnreadDB();

protected:
    // True when program folder + name is a file; otherwise false with a
    // message in strError.
    bool CheckSingleDBExisted(QString &strError, const std::string &strDBName);
    // The check of the imported database at strPath (named strName) that
    // UpdateDB takes over: it opens, passes the quick check and holds every
    // table of tables. Otherwise false, with the message in strError; one
    // that could not be read is also kept for TakeUnreadDB.
    bool CheckTakenDB(QString &strError, const std::string &strPath, const std::string &strName,
                      const std::vector<std::string> &tables);
    // The database at strPath could not be read (strWhy, with the system's
    // error iError when one was told): kept for TakeUnreadDB, and what the
    // operator hears of it.
    QString NoteUnreadDB(const std::string &strPath, const std::string &strWhy, int iError);

private:
    QString m_strUnreadDB;
};

class CDBImportImplHelper
{
protected:
    // Takes the database file at strFilePath as the database strDBName: it
    // must be an SQLite 3 file that passes the quick check and holds every
    // table of tables; it is copied into the import as strDBName (mode
    // 0600). strDBName must be a plain file name.
    bool ImportSingleDB2x(QString &strError, const QString &strFilePath, const QString &strDBName);
    bool ImportSingleDB2x(QString &strError, const QString &strFilePath, const QString &strDBName,
                          const std::vector<std::string> &tables);
    // Takes a file that belongs with an imported database (the key its rows
    // are sealed with) as strFileName of the program folder: it is copied
    // into the import (mode 0600) and taken over in one set with the
    // databases. A link is refused.
    bool ImportDBFile2x(QString &strError, const QString &strFilePath, const QString &strFileName);
};

class CProfileImportImplHelper
{
protected:
    // Copies the configuration file into the import, for "maintain/" +
    // strProfileName (mode 0600). strProfileName must be one of
    // IsProfileName's, and the file must pass CheckConfigurationFile.
    bool ImportSingleProfile2x(QString &strError, const QString &strFilePath,
                               const QString &strProfileName);
};

class CDirFileImportImplHelper
{
protected:
    // Copies the file into the import, for "maintain/" + strDirName + "/" +
    // its file name (mode 0600). strDirName must be a plain folder name. A
    // file for "WidgetLayout" must pass CheckConfigurationFile as
    // "CustomWidgetLayout.xml".
    bool ImportDirFile2x(QString &strError, const QString &strFilePath, const QString &strDirName);
};

class CDBBaseOperation
{
public:
    virtual ~CDBBaseOperation() = default;
    // 0 on success. Otherwise non-zero, and the controller's error
    // information (CPublicClientController::GetErrorInfo) says why, on the
    // calling thread until its next last error.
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

    // What the operator must be told of the pending import at the last
    // Exec (set aside after a failed takeover, removed as incomplete,
    // pictures not taken over); empty when there was nothing to tell.
    QString GetTakeOverError() const { return m_strTakeOverError; }
    // True when the last Exec took an import over: its configuration files
    // are then in "maintain/" for the configuration step to take.
    bool TookOverImport() const { return m_bTookOverImport; }
    // The caller has shown GetTakeOverError to the operator. Until then an
    // import set aside stays on record, and the next start tells it again.
    void TakeOverErrorShown();

protected:
    // A takeover that a kill cut off is finished (every new file was in
    // place) or undone (every original put back) first; an original that
    // cannot be put back fails the check, naming it. Then the existence
    // check, and staging folders of an import that a kill cut off go. Then
    // the pending import, when its list matches its files, is taken over as
    // one set: each file is copied beside the one it replaces (databases
    // through UpdateDB), all are put in place, and the replaced ones are
    // kept until the new databases opened. A takeover that fails puts every
    // original back and sets the import aside ("maintain/import.failed",
    // numbered), never to be applied (one that can be neither set aside
    // nor removed is recorded as refused instead); that is no failure of
    // the check (GetTakeOverError says why). Only real folders are taken: a
    // link at "maintain" or "maintain/import" is left alone and told. The
    // pictures are taken over last: those a takeover put in "maintain/map/"
    // (by its journal), from the folder it put them in, each over the one of
    // "map/" and removed once copied; a picture that cannot be taken stays
    // for the next start and is told through GetTakeOverError.
    bool Run(QString &strError) override;
    const char *Name() const override { return "CDBCheckOperation"; }

private:
    CBaseDBCheckImpl *m_pImpl;
    QString m_strTakeOverError;
    bool m_bTookOverImport = false;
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
