/*
 * Copies a batch of files on a worker thread and reports the outcome once, through SendSaveFinish.
 * SetCopyParam stores the pairs and must be called before the thread starts, since the lists have
 * no lock; run then walks them by index and hands each pair to CopyOne. A file that fails adds its
 * source and a reason at the same position of two lists, and the batch goes on with the next file.
 * The stop flag is meant to change while run works, so it is atomic.
 */
#include "CopyFileThread.h"

#include <sys/stat.h>

#include <cerrno>

#include <mutex>
#include <set>
#include <string>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include "vyr/vyr.h"
#include "widgetry/TextConvert.h"
#include "zezoz/SystemErrorText.h"

namespace {

// Guards the hook, which one thread sets while a worker may be reading it.
std::mutex g_hookMutex;
std::function<void(int)> g_beforeFileHook;

// Whether both names lead to one existing file.
bool SameFile(const std::string &a, const std::string &b)
{
    // stat follows symbolic links, so a link and its target count as one file. A name that does
    // not exist gives false.
    struct stat sa;
    struct stat sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The copy to the target failed: the system's error of the call that
// failed, named by its number too.
QString NotCopied(const QString &strDst, const QString &strError)
{
    // The two-argument arg fills both places in one pass, so a "%2" inside a path is not taken for
    // a placeholder.
    return CCopyFileThread::tr("it could not be copied to %1: %2").arg(strDst, strError);
}
QString NotCopied(const QString &strDst, int error)
{
    return NotCopied(strDst, QString::fromLocal8Bit(Zezoz::SystemErrorLogText(error).c_str()));
}

} // namespace

CCopyFileThread::~CCopyFileThread()
{
    // Destroying a running QThread aborts the program. The wait does not ask for a stop: without
    // OnStopCopyFileThread first, it lasts for the whole batch.
    wait();
}

void CCopyFileThread::SetCopyParam(const QStringList &listSrcFiles, const QStringList &listDstFiles,
                                   bool bOverwrite)
{
    // Emptied before the check, so that refused lists cannot leave the previous batch to be copied
    // again.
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

int CCopyFileThread::CopyOne(const QString &strSrc, const QString &strDst, bool bOverwrite,
                             QString &strWhy) const
{
    const std::string src = Widgetry::ConvertFromUnicode(strSrc);
    const std::string dst = Widgetry::ConvertFromUnicode(strDst);
    // The limit applies to the converted bytes, not to the characters: 259 passes, 260 fails.
    if (src.size() > size_t(kMaxPathBytes) || dst.size() > size_t(kMaxPathBytes)) {
        strWhy = tr("%1 is longer than %2 bytes")
                     .arg(src.size() > size_t(kMaxPathBytes) ? strSrc : strDst)
                     .arg(kMaxPathBytes);
        return -1;
    }
    // What each call leaves as the last error when it fails.
    const auto failed = [&](int result) {
        // The error is read straight after the failing call, before another call can replace it.
        if (result < 0)
            strWhy = NotCopied(strDst, VYR_GetLastError());
        return result;
    };
    // The source itself, under this or another spelling, stays where it is.
    if (src == dst || SameFile(src, dst))
        return failed(VYR_RenameFile(src.c_str(), src.c_str()));
    if (!bOverwrite || !QFileInfo::exists(strDst))
        return failed(VYR_CopyFile(src.c_str(), dst.c_str(), bOverwrite ? 0 : 1));
    // The old target stays whole until the new one is complete.
    QTemporaryFile part(QFileInfo(strDst).absolutePath() + QStringLiteral("/.") + QFileInfo(strDst).fileName() +
                        QStringLiteral(".XXXXXX"));
    // Cleared so that an old errno is not blamed for this open; if it is still 0 after a failure,
    // Qt's own text is used.
    errno = 0;
    if (!part.open()) {
        const int error = errno;
        strWhy = error != 0 ? NotCopied(strDst, error) : NotCopied(strDst, part.errorString());
        return -1;
    }
    const std::string partName = Widgetry::ConvertFromUnicode(part.fileName());
    part.close();
    if (failed(VYR_CopyFile(src.c_str(), partName.c_str(), 0)) < 0)
        return -1;
    // QTemporaryFile creates its file for the owner alone, so the old target's permissions are
    // carried over while that target still exists to be asked.
    QFile::setPermissions(part.fileName(), QFileInfo(strDst).permissions());
    if (failed(VYR_RenameFile(partName.c_str(), dst.c_str())) < 0)
        return -1;
    // The temporary name is used up by the rename. On the earlier returns auto-remove stays on and
    // deletes the partial file.
    part.setAutoRemove(false);
    return 0;
}

void CCopyFileThread::run()
{
    const QStringList sources = m_listSrcFiles;
    const QStringList targets = m_listDstFiles;
    QStringList failed;
    QStringList why;
    if (sources.size() != targets.size()) {
        emit SendSaveFinish(false, failed, why);
        return;
    }
    std::function<void(int)> hook;
    {
        // Copied under the lock but called outside it, so a hook may itself set another hook
        // without a deadlock.
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_beforeFileHook;
    }
    bool ok = true;
    std::set<QString> written;
    for (int i = 0; i < sources.size(); ++i) {
        if (hook)
            hook(i);
        // Stopped before index 2 of 5, files 2, 3 and 4 are reported as failed, while the copies
        // of 0 and 1 stay.
        if (m_bStop) {
            for (int rest = i; rest < sources.size(); ++rest) {
                failed.append(sources.at(rest));
                why.append(
                    tr("the save was cancelled before %1 was written").arg(targets.at(rest)));
            }
            ok = false;
            break;
        }
        const QString &src = sources.at(i);
        const QString &dst = targets.at(i);
        QString reason;
        // The order matters: a missing source fails before its target is entered in the set, so a
        // later source may still take that name.
        if (!QFileInfo::exists(src))
            reason = tr("%1 is not there").arg(src);
        else if (!written.insert(dst)
                      .second) // one file name from two folders: the first source keeps the target
            reason = tr("%1 was written by another file of this save").arg(dst);
        else if (CopyOne(src, dst, m_bOverwrite, reason) >= 0)
            continue;
        failed.append(src);
        why.append(reason);
        ok = false;
    }
    emit SendSaveFinish(ok, failed, why);
}
