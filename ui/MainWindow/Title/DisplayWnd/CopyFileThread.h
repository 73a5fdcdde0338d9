#pragma once
// The save-as worker: copies each source to its target, in order, and
// tells the result and the sources that failed (SendSaveFinish). A stop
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
    void SendSaveFinish(bool bOk, QStringList listFailedFiles);

public slots:
    void OnStopCopyFileThread();

protected:
    void run() override;

private:
    // 0 or negative, as the copy calls answer.
    int CopyOne(const QString &strSrc, const QString &strDst, bool bOverwrite) const;

    QStringList m_listSrcFiles;
    QStringList m_listDstFiles;
    bool m_bOverwrite = false;
    std::atomic<bool> m_bStop{false};
};
