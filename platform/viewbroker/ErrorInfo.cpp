#include "viewbroker/ErrorInfo.h"

#include <mutex>

#include "zezoz/Error.h"

namespace ViewBroker {

namespace {
std::mutex &Mutex()
{
    static std::mutex *mutex = new std::mutex;
    return *mutex;
}
QString &Text()
{
    static QString *text = new QString;
    return *text;
}
} // namespace

void CErrorInfo::SetErrorInfo(const QString &strText)
{
    std::lock_guard<std::mutex> lock(Mutex());
    Text() = strText;
}

void CErrorInfo::ClearErrorInfo() { SetErrorInfo(QString()); }

QString CErrorInfo::GetErrorInfo()
{
    {
        std::lock_guard<std::mutex> lock(Mutex());
        if (!Text().isEmpty())
            return Text();
    }
    const Zezoz::ErrorCode error = Zezoz::Error::GetLastError();
    return GetErrorInfoByLastError(error.module, error.code);
}

QString CErrorInfo::GetErrorInfoByLastError(int iModule, int iCode)
{
    if (iModule == Zezoz::Error::kModuleProgram) {
        switch (iCode) {
        case 0:
            return QString();
        case 52:
            return QStringLiteral("The file path is too long.");
        case 53:
            return QStringLiteral("The archive could not be read or written.");
        case 200:
            return QStringLiteral("The number of groups has reached the limit.");
        case 201:
            return QStringLiteral("The number of cameras has reached the limit.");
        case 210:
            return QStringLiteral("The group name is already used.");
        default:
            break;
        }
    }
    return QStringLiteral("Error %1/%2.").arg(iModule).arg(iCode);
}

} // namespace ViewBroker
