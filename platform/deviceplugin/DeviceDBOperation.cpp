/*
 * Imports the database through the base class first and then, only if that succeeded, the key file
 * lying in the same folder.
 */
#include "DeviceDBOperation.h"

#include <QDir>
#include <QFileInfo>

#include "DeviceStore.h"
#include "PasswordCipher.h"
#include "viewbroker/DBOperation.h"

namespace DevicePlugin {

CDeviceDBOperation::CDeviceDBOperation()
    : CPluginDBOperationImpl(CDeviceStore::kDBName, {"Device", "Channel"})
{
}

bool CDeviceDBOperation::ImportDB(const QString &strFile)
{
    if (!CPluginDBOperationImpl::ImportDB(strFile))
        return false;
    const QString keyName = QString::fromLatin1(CPasswordCipher::kKeyFileName);
    const QFileInfo key(QFileInfo(strFile).dir(), keyName);
    // exists() follows links and is false for a dangling one; isSymLink() keeps such a link from
    // passing as a missing key.
    if (!key.exists() && !key.isSymLink())
        return true;
    if (!CPasswordCipher::IsKeyFile(key.filePath().toStdString())) {
        m_strErrorMsg = QStringLiteral("The file %1 is not a key.").arg(keyName);
        ViewBroker::NoteImportRefusal(m_strErrorMsg);
        return false;
    }
    return ImportDBFile2x(m_strErrorMsg, key.filePath(), keyName);
}

} // namespace DevicePlugin
