#pragma once
// Export of the client's databases and configuration files into one zip
// archive (entries by base name, no folders).
#include <QString>
#include <QStringList>

#include "viewbroker/DBOperation.h"

namespace talvix {

// The export gathers its copies in a folder "maintain/<prefix>XXXXXX" of the
// program folder (mode 0700); one that a killed export left is removed at
// the next start.
const char kExportStagingPrefix[] = ".export-";

class CDBExportImpl : public ViewBroker::CBaseDBExportImpl
{
public:
    CDBExportImpl() = default;
    ~CDBExportImpl() override = default;

    void SetFilePath(const QString &strFilePath) override;
    // Replaces the archive at the path (written mode 0600) once the new one
    // is complete; a failure keeps the previous archive. Every file of the
    // list that is there must go in: a database is copied through SQLite and
    // must pass the check the import makes of it. "Entity", "Device" and
    // the device plug-in's key go all three or none (the import takes no
    // other set): when only some are there, nothing is written and the
    // message names what is missing. The files are gathered in
    // a private folder that is removed again in every case. Last error on
    // failure: module 0, 52 for a path longer than 260 bytes, 53 when a file
    // could not be read or the archive not written (the message then names
    // the file). A configuration file that the import would refuse is left
    // out of an archive that is otherwise written (GetLeftOutMessage). A
    // failure is logged with its reason.
    bool Export() override;
    QString GetErrorMessage() override;
    // What the last export left out of its archive, a sentence for each file
    // naming it and why; empty when it left nothing out.
    QString GetLeftOutMessage() const;

private:
    bool Write();

    QString m_strFilePath;
    QString m_strErrorMsg;
    QStringList m_leftOut;
};

// Copies the folder strFrom into strTo (made when missing): files replace
// files of the same name, sub-folders are copied in turn, links are not
// followed and not copied. Each copied file is added to copied. Stops at the
// first failed copy and answers false.
bool CopyFolder(const QString &strFrom, const QString &strTo, QStringList &copied);

} // namespace talvix
