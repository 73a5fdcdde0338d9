#pragma once
// The crash handler: on a fatal signal the process writes what it can (the
// signal and a backtrace) to "crash-<pid>.log" in the log folder, then ends
// as the signal would have ended it.
#include <string>

namespace Zezoz {
namespace DumpUtil {

// Installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT, on a
// stack of its own. The log folder (GetLogFolder) is taken now; call it again
// after a change of the folder. Safe to call more than once.
void RunCrashHandler();

// With bWithHeap the report also holds the process's memory map, so that a
// heap address in the backtrace can be placed.
void SetDumpParam(bool bWithHeap);
bool GetDumpParam();

// The file the next crash report goes to; empty before RunCrashHandler.
std::string GetCrashReportPath();

} // namespace DumpUtil
} // namespace Zezoz
