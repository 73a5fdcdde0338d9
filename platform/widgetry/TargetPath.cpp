#include "widgetry/TargetPath.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTextCodec>

#include "widgetry/TextConvert.h"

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

QString EncodingThatCannotRead(const std::string &path)
{
    const QByteArray bytes = QByteArray::fromStdString(path);
    if (QString::fromUtf8(bytes).toUtf8() != bytes)
        return QStringLiteral("UTF-8");
    // The text is the toolkit's reading (GetTargetPath); it is turned back
    // both ways: into the toolkit's file names and the program's own narrow
    // paths, which are UTF-8.
    const QString text = QFile::decodeName(bytes);
    if (QFile::encodeName(text) != bytes || ConvertFromUnicode(text) != path)
        return QString::fromLatin1(QTextCodec::codecForLocale()->name());
    return QString();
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
