#pragma once
// The save-as worker: copies each source to its target, in order, and
// tells the result, the sources that failed and, for each, why, naming its
// target (SendSaveFinish). A stop
// takes effect between files. A target that is the source itself (under
// any spelling) is renamed onto itself, never copied; an existing target is
// replaced only by a complete copy (a temporary file beside it, renamed
// over it); a target already written by an earlier source of the same run,
// and a path longer than 259 bytes, count as failed.
#include <atomic>
#include <functional>

#include <QStringList>
#include <QThread>

class CCopyFileThread : public QThread
{
    Q_OBJECT

public:
    // Longest narrow path handed to the copy and rename calls.
    static constexpr int kMaxPathBytes = 259;

    CCopyFileThread() = default;
    // Waits until run has returned.
    ~CCopyFileThread() override;

    // Stores the pairs only when both lists have the same length.
    void SetCopyParam(const QStringList &listSrcFiles, const QStringList &listDstFiles, bool bOverwrite);

    // Test aid: called on the worker before each file, with its index.
    static void SetBeforeFileHookForTest(const std::function<void(int)> &hook);

signals:
    // listFailedWhy: for each failed file, why, with its target and the
    // system's error where one failed.
    void SendSaveFinish(bool bOk, QStringList listFailedFiles, QStringList listFailedWhy);

public slots:
    void OnStopCopyFileThread();

protected:
    void run() override;

private:
    // 0 or negative, as the copy calls answer; on failure strWhy says why.
    int CopyOne(const QString &strSrc, const QString &strDst, bool bOverwrite,
                QString &strWhy) const;

    QStringList m_listSrcFiles;
    QStringList m_listDstFiles;
    bool m_bOverwrite = false;
    std::atomic<bool> m_bStop{false};
};
