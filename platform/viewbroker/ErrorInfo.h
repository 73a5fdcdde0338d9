#pragma once
// The UI data controller's error information: the text of the calling
// thread's last failure. A failed database operation keeps its own text for
// it; that text is told only until the thread's next last error, and never on
// another thread. The public controller's GetErrorInfo answers this text.
#include <QString>

namespace ViewBroker {

class CErrorInfo
{
public:
    // The module of the LAN discovery library's codes (BRISP_GetLastError).
    static constexpr int kModuleBrisp = 14;

    // Keeps text as the calling thread's error information, tied to its
    // last error as it stands now (an empty text clears it).
    static void SetErrorInfo(const QString &strText);
    static void ClearErrorInfo();
    // The text kept by this thread while no last error was set since, or
    // else the text of the calling thread's last error.
    static QString GetErrorInfo();
    // The controller's text for a last error of a module: the program's own
    // (0, the device plug-in's among them), the device SDK's (1), the LAN
    // discovery library's (14, "Unknown error." for a code it does not
    // know), the cloud's (20) or the local player's (21).
    static QString GetErrorInfoByLastError(int iModule, int iCode);
};

} // namespace ViewBroker
