#include "widgetry/TargetPath.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace Widgetry {

namespace {

QMutex g_mutex;
QString g_path; // empty: not known yet

QString ProgramFolder()
{
    // The running program itself, whether or not an application object
    // exists yet.
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const QString dir = exe.isEmpty() ? QStringLiteral(".") : QFileInfo(exe).absolutePath();
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

} // namespace

QString GetTargetPath()
{
    QMutexLocker lock(&g_mutex);
    if (g_path.isEmpty())
        g_path = ProgramFolder();
    return g_path;
}

QString GetTargetPathFile(const QString &name)
{
    return GetTargetPath() + name;
}

void SetTargetPathForTest(const QString &path)
{
    QMutexLocker lock(&g_mutex);
    g_path = path;
    if (!g_path.isEmpty() && !g_path.endsWith(QLatin1Char('/')))
        g_path += QLatin1Char('/');
}

} // namespace Widgetry
