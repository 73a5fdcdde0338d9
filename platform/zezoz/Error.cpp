#include "zezoz/Error.h"

namespace Zezoz {
namespace Error {

namespace {
thread_local ErrorCode t_lastError;
}

void SetLastError(const ErrorCode &error)
{
    t_lastError = error;
}

void SetLastError(int module, int code)
{
    t_lastError = ErrorCode{module, code};
}

ErrorCode GetLastError()
{
    return t_lastError;
}

} // namespace Error
} // namespace Zezoz
