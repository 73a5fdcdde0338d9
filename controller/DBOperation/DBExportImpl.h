#pragma once
// Export of the client's databases and configuration files into one zip
// archive (entries by base name, no folders).
#include <QString>
#include <QStringList>

#include "viewbroker/DBOperation.h"

namespace talvix {

class CDBExportImpl : public ViewBroker::CBaseDBExportImpl
{
public:
    CDBExportImpl() = default;
    ~CDBExportImpl() override = default;

    void SetFilePath(const QString &strFilePath) override;
    // Replaces the archive at the path once the new one is complete; a
    // failure keeps the previous archive. The files are gathered in a private
    // temporary folder that is removed again in every case. Last error on
    // failure: module 0, 52 for a path longer than 260 bytes, 53 when a file
    // could not be read or the archive not written.
    bool Export() override;
    QString GetErrorMessage() override;

private:
    QString m_strFilePath;
    QString m_strErrorMsg;
};

// Copies the folder strFrom into strTo (made when missing): files replace
// files of the same name, sub-folders are copied in turn, links are not
// followed and not copied. Each copied file is added to copied. Stops at the
// first failed copy and answers false.
bool CopyFolder(const QString &strFrom, const QString &strTo, QStringList &copied);

} // namespace talvix
