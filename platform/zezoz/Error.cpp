/*
 * Keeps the last error and a change counter per thread, so no lock is needed.
 */
#include "zezoz/Error.h"

namespace Zezoz {
namespace Error {

namespace {
thread_local ErrorCode t_lastError;
thread_local unsigned long long t_serial = 0;
} // namespace

void SetLastError(const ErrorCode &error)
{
    t_lastError = error;
    ++t_serial;
}

void SetLastError(int module, int code)
{
    // Goes through the form above, so the serial moves here too.
    SetLastError(ErrorCode{module, code});
}

ErrorCode GetLastError()
{
    return t_lastError;
}

unsigned long long GetLastErrorSerial()
{
    return t_serial;
}

} // namespace Error
} // namespace Zezoz
