#pragma once
// The UI data controller's error information: why the last database
// operation failed, or, when none did, the text of the calling thread's last
// error. The public controller's GetErrorInfo answers this text.
#include <QString>

namespace ViewBroker {

class CErrorInfo
{
public:
    // Keeps text as the error information (an empty text clears it).
    static void SetErrorInfo(const QString &strText);
    static void ClearErrorInfo();
    // The text kept, or the text of the calling thread's last error.
    static QString GetErrorInfo();
    // The controller's text for a last error of the program's own module.
    static QString GetErrorInfoByLastError(int iModule, int iCode);
};

} // namespace ViewBroker
