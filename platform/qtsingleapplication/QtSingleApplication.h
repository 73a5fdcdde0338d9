#pragma once
// A widget application of which one process per id runs at a time. The
// first process with an id holds a lock file named after the id in the
// user's runtime folder ($XDG_RUNTIME_DIR) for as long as it lives, however
// long that is; a later one finds it held and isRunning answers true. The
// lock of a process that died (even killed) is taken over by the next start.
//
// The lock file records the program's name, which tells a live holder from a
// dead one whose process id came back: do not change the application name.
#include <memory>

#include <QApplication>
#include <QString>

class QLockFile;

namespace SharedTools {

class QtSingleApplication : public QApplication
{
public:
    QtSingleApplication(const QString &id, int &argc, char **argv);
    ~QtSingleApplication() override;

    // True when another live process holds the id; known from construction.
    bool isRunning() const { return m_bRunning; }
    QString id() const { return m_strId; }

    // The lock file of an id in the runtime folder.
    static QString LockFilePath(const QString &id);

private:
    QString m_strId;
    std::unique_ptr<QLockFile> m_pLock;
    bool m_bRunning = false;
};

} // namespace SharedTools
