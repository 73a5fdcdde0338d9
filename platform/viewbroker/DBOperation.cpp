#include "viewbroker/DBOperation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFileInfo>

#include "callrecorder/CallRecorder.h"
#include "callrecorder/Injection.h"
#include "viewbroker/ErrorInfo.h"
#include "vyr/vyr.h"
#include "zezoz/FileUtil.h"

namespace ViewBroker {

namespace {

const char kComponent[] = "ViewBroker";
const char kMaintainDir[] = "maintain/";
const char kPictureDir[] = "map";

std::string Utf8(const QString &text) { return text.toUtf8().toStdString(); }
QString FromUtf8(const std::string &text) { return QString::fromUtf8(text.c_str()); }

std::string ProgramDir() { return Zezoz::FileUtil::GetCurExeDirUtf8(); }

// A name that stays inside the folder it is joined to.
bool IsPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar(0));
}

bool Injected(const char *operation)
{
    return DBOperationInjections().Take(operation, nullptr);
}

void Record(const char *operation, const std::string &arguments)
{
    CallRecorder::Record(kComponent, operation, arguments);
}

bool MakeDir(const std::string &path)
{
    if (mkdir(path.c_str(), 0700) == 0)
        return true;
    struct stat st;
    return errno == EEXIST && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Copies into maintain/<sub><name>, making the folders it needs.
bool CopyToMaintain(const QString &from, const std::string &sub, const QString &name)
{
    const std::string maintain = ProgramDir() + kMaintainDir;
    if (!MakeDir(maintain) || (!sub.empty() && !MakeDir(maintain + sub)))
        return false;
    return CopyFilePrivately(Utf8(from), maintain + sub + Utf8(name));
}

} // namespace

CallRecorder::CInjections &DBOperationInjections()
{
    static auto *injections = new CallRecorder::CInjections;
    return *injections;
}

bool IsSQLiteFile(const std::string &strPath)
{
    static const char kHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                     'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    const int fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[sizeof kHeader];
    size_t got = 0;
    while (got < sizeof buffer) {
        const ssize_t n = read(fd, buffer + got, sizeof buffer - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    return got == sizeof buffer && memcmp(buffer, kHeader, sizeof kHeader) == 0;
}

bool CopyFilePrivately(const std::string &strFrom, const std::string &strTo)
{
    const int in = open(strFrom.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return false;
    }
    std::string temp = strTo + ".XXXXXX";
    const int out = mkostemp(&temp[0], O_CLOEXEC); // mode 0600
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (VYR_WriteFile(out, buffer, static_cast<unsigned int>(n), nullptr) != 0) {
            ok = false;
            break;
        }
    }
    close(in);
    if (fsync(out) != 0)
        ok = false;
    if (close(out) != 0)
        ok = false;
    if (ok && rename(temp.c_str(), strTo.c_str()) == 0)
        return true;
    unlink(temp.c_str());
    return false;
}

bool CDBCheckImplHelper::CheckSingleDBExisted(QString &strError, const std::string &strDBName)
{
    Record("CDBCheckImplHelper::CheckSingleDBExisted", CallRecorder::Quote(strDBName));
    const QString name = FromUtf8(strDBName);
    if (Injected("CheckSingleDBExisted") ||
        !QFileInfo(FromUtf8(ProgramDir() + strDBName)).isFile()) {
        strError = QStringLiteral("The database %1 does not exist.").arg(name);
        return false;
    }
    return true;
}

bool CDBImportImplHelper::ImportSingleDB2x(QString &strError, const QString &strFilePath,
                                           const QString &strDBName)
{
    Record("CDBImportImplHelper::ImportSingleDB2x",
           CallRecorder::Quote(Utf8(QFileInfo(strFilePath).fileName())) + ", " +
               CallRecorder::Quote(Utf8(strDBName)));
    if (Injected("ImportSingleDB2x") || !IsPlainName(strDBName)) {
        strError = QStringLiteral("Failed to import database %1.").arg(strDBName);
        return false;
    }
    if (!IsSQLiteFile(Utf8(strFilePath))) {
        strError = QStringLiteral("The file of database %1 is not a database.").arg(strDBName);
        return false;
    }
    if (!CopyToMaintain(strFilePath, std::string(), strDBName)) {
        strError = QStringLiteral("Failed to copy database %1.").arg(strDBName);
        return false;
    }
    return true;
}

bool CProfileImportImplHelper::ImportSingleProfile2x(QString &strError, const QString &strFilePath,
                                                     const QString &strProfileName)
{
    Record("CProfileImportImplHelper::ImportSingleProfile2x",
           CallRecorder::Quote(Utf8(QFileInfo(strFilePath).fileName())) + ", " +
               CallRecorder::Quote(Utf8(strProfileName)));
    if (Injected("ImportSingleProfile2x") || !IsPlainName(strProfileName) ||
        !CopyToMaintain(strFilePath, std::string(), strProfileName)) {
        strError = QStringLiteral("Failed to import configuration file %1.").arg(strProfileName);
        return false;
    }
    return true;
}

bool CDirFileImportImplHelper::ImportDirFile2x(QString &strError, const QString &strFilePath,
                                               const QString &strDirName)
{
    const QString fileName = QFileInfo(strFilePath).fileName();
    Record("CDirFileImportImplHelper::ImportDirFile2x",
           CallRecorder::Quote(Utf8(fileName)) + ", " + CallRecorder::Quote(Utf8(strDirName)));
    if (Injected("ImportDirFile2x") || !IsPlainName(strDirName) || !IsPlainName(fileName) ||
        !CopyToMaintain(strFilePath, Utf8(strDirName) + "/", fileName)) {
        strError = QStringLiteral("Failed to import file %1.").arg(fileName);
        return false;
    }
    return true;
}

int CDBBaseOperation::Exec()
{
    Record((std::string(Name()) + "::Exec").c_str(), std::string());
    CErrorInfo::ClearErrorInfo();
    QString error;
    if (Run(error))
        return 0;
    // An empty text leaves the last error to speak.
    CErrorInfo::SetErrorInfo(error);
    return 1;
}

bool CDBCheckOperation::Run(QString &strError)
{
    if (m_pImpl == nullptr)
        return false;
    if (!m_pImpl->CheckDBExisted()) {
        strError = m_pImpl->GetErrorMessage();
        return false;
    }
    const std::string program = ProgramDir();
    const std::string maintain = program + kMaintainDir;
    bool ok = true;

    CDBCheckImplHelper *helper = dynamic_cast<CDBCheckImplHelper *>(m_pImpl);
    if (helper != nullptr) {
        const QStringList files = QDir(FromUtf8(maintain))
                                      .entryList(QDir::Files | QDir::NoSymLinks | QDir::Hidden,
                                                 QDir::Name);
        for (const QString &file : files) {
            const std::string copy = maintain + Utf8(file);
            if (!IsSQLiteFile(copy))
                continue; // the configuration upgrade takes the other files
            QString error;
            if (!helper->UpdateDB(error, copy, program + Utf8(file))) {
                ok = false;
                if (strError.isEmpty())
                    strError = error;
            }
            // Removed either way: a copy that cannot be taken over would
            // otherwise fail every start.
            unlink(copy.c_str());
        }
    }

    const std::string pictures = maintain + kPictureDir + "/";
    const QStringList pictureFiles =
        QDir(FromUtf8(pictures)).entryList(QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
    if (!pictureFiles.isEmpty()) {
        const std::string target = program + kPictureDir + "/";
        const bool haveTarget = MakeDir(target);
        for (const QString &file : pictureFiles) {
            const std::string copy = pictures + Utf8(file);
            if (!haveTarget || !CopyFilePrivately(copy, target + Utf8(file))) {
                ok = false;
                if (strError.isEmpty())
                    strError = QStringLiteral("Failed to take over picture %1.").arg(file);
            }
            unlink(copy.c_str());
        }
    }
    return ok;
}

bool CDBExportOperation::Run(QString &strError)
{
    if (m_pImpl == nullptr)
        return false;
    m_pImpl->SetFilePath(m_strFile);
    if (m_pImpl->Export())
        return true;
    strError = m_pImpl->GetErrorMessage();
    return false;
}

bool CDBImportOperation::Run(QString &strError)
{
    if (m_pImpl == nullptr)
        return false;
    m_pImpl->SetFilePath(m_strFile);
    if (m_pImpl->Import())
        return true;
    strError = m_pImpl->GetErrorMessage();
    return false;
}

} // namespace ViewBroker
