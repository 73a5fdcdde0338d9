#include "CopyFileThread.h"

#include <sys/stat.h>

#include <mutex>
#include <set>
#include <string>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include "vyr/vyr.h"
#include "widgetry/TextConvert.h"

namespace {

std::mutex g_hookMutex;
std::function<void(int)> g_beforeFileHook;

// Whether both names lead to one existing file.
bool SameFile(const std::string &a, const std::string &b)
{
    struct stat sa;
    struct stat sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace

CCopyFileThread::~CCopyFileThread()
{
    wait();
}

void CCopyFileThread::SetCopyParam(const QStringList &listSrcFiles, const QStringList &listDstFiles,
                                   bool bOverwrite)
{
    m_listSrcFiles.clear();
    m_listDstFiles.clear();
    if (listSrcFiles.size() != listDstFiles.size())
        return;
    m_listSrcFiles = listSrcFiles;
    m_listDstFiles = listDstFiles;
    m_bOverwrite = bOverwrite;
}

void CCopyFileThread::SetBeforeFileHookForTest(const std::function<void(int)> &hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_beforeFileHook = hook;
}

void CCopyFileThread::OnStopCopyFileThread()
{
    m_bStop = true;
}

int CCopyFileThread::CopyOne(const QString &strSrc, const QString &strDst, bool bOverwrite) const
{
    const std::string src = Widgetry::ConvertFromUnicode(strSrc);
    const std::string dst = Widgetry::ConvertFromUnicode(strDst);
    if (src.size() > size_t(kMaxPathBytes) || dst.size() > size_t(kMaxPathBytes))
        return -1;
    // The source itself, under this or another spelling, stays where it is.
    if (src == dst || SameFile(src, dst))
        return VYR_RenameFile(src.c_str(), src.c_str());
    if (!bOverwrite || !QFileInfo::exists(strDst))
        return VYR_CopyFile(src.c_str(), dst.c_str(), bOverwrite ? 0 : 1);
    // The old target stays whole until the new one is complete.
    QTemporaryFile part(QFileInfo(strDst).absolutePath() + QStringLiteral("/.") + QFileInfo(strDst).fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!part.open())
        return -1;
    const std::string partName = Widgetry::ConvertFromUnicode(part.fileName());
    part.close();
    if (VYR_CopyFile(src.c_str(), partName.c_str(), 0) < 0)
        return -1;
    QFile::setPermissions(part.fileName(), QFileInfo(strDst).permissions());
    if (VYR_RenameFile(partName.c_str(), dst.c_str()) < 0)
        return -1;
    part.setAutoRemove(false);
    return 0;
}

void CCopyFileThread::run()
{
    const QStringList sources = m_listSrcFiles;
    const QStringList targets = m_listDstFiles;
    QStringList failed;
    if (sources.size() != targets.size()) {
        emit SendSaveFinish(false, failed);
        return;
    }
    std::function<void(int)> hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_beforeFileHook;
    }
    bool ok = true;
    std::set<QString> written;
    for (int i = 0; i < sources.size(); ++i) {
        if (hook)
            hook(i);
        if (m_bStop) {
            failed += sources.mid(i);
            ok = false;
            break;
        }
        const QString &src = sources.at(i);
        const QString &dst = targets.at(i);
        // One file name from two folders: the first source keeps the target.
        if (!QFileInfo::exists(src) || !written.insert(dst).second || CopyOne(src, dst, m_bOverwrite) < 0) {
            failed.append(src);
            ok = false;
        }
    }
    emit SendSaveFinish(ok, failed);
}
