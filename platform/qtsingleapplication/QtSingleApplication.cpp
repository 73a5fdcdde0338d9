#include "qtsingleapplication/QtSingleApplication.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

namespace SharedTools {

QString QtSingleApplication::LockFilePath(const QString &id)
{
    QString name;
    for (QChar c : id)
        name += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') ? c : QLatin1Char('_');
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QLatin1Char('/') + name + QStringLiteral(".lock");
}

QtSingleApplication::QtSingleApplication(const QString &id, int &argc, char **argv)
    : QApplication(argc, argv), m_strId(id), m_pLock(new QLockFile(LockFilePath(id)))
{
    // Never stale by age: only a dead holder's lock is taken over.
    m_pLock->setStaleLockTime(0);
    // Only a lock held by another live process counts: a runtime folder that
    // cannot take the file does not make every start look like a second one.
    m_bRunning = !m_pLock->tryLock(0) && m_pLock->error() == QLockFile::LockFailedError;
}

QtSingleApplication::~QtSingleApplication() = default;

} // namespace SharedTools
